#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::crypto {

// SHA-256 of the bytes (libcrypto EVP).
std::array<uint8_t, 32> sha256(std::string_view bytes);
// Bytes from the system's secure random source; nothing when it fails, so a
// caller can refuse instead of using predictable bytes.
std::optional<std::string> secureRandomBytes(size_t count);
// Compares two byte strings in time that does not depend on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);
// Lower-case hexadecimal, two digits per byte.
std::string hex(std::string_view bytes);

}  // namespace tavrin::crypto

#pragma once

#include <optional>
#include <string>

namespace tavrin::RigAuth {

// The fixed first line of every proof: 16 ASCII bytes ending in a line feed.
// The satellites build their proofs with the same line.
inline constexpr const char kProofPrefix[] = "tavrin-rig-auth\n";
static_assert(sizeof(kProofPrefix) - 1 == 16);

// 16 secure random bytes as 32 lower-case hex digits; nothing when the random
// source fails (a rig then refuses to welcome rather than use a weak nonce).
std::optional<std::string> nonce();
// SHA-256 over prefix, nonce, line feed and passphrase, as 64 lower-case hex.
std::string proof(const std::string& nonce, const std::string& passphrase);
// Compares in constant time; upper-case hex does not match.
bool verify(const std::string& proof, const std::string& nonce, const std::string& passphrase);

}  // namespace tavrin::RigAuth

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin::deflate {

// One raw DEFLATE stream (no zlib or gzip wrapper), zlib level 6.
std::string compress(std::string_view bytes);
// Inflates a raw DEFLATE stream that must give exactly expectedSize bytes.
// Inflation stops one byte past the expected size, so a bomb never grows
// beyond it. Fails with Error "Deflate: expected N bytes, got M." (M is then
// at most N + 1) or with the stream's own fault.
std::string decompress(std::string_view stream, uint64_t expectedSize);

}  // namespace tavrin::deflate

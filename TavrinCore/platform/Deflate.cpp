#include "TavrinCore/platform/Deflate.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Texts.h"

namespace tavrin::deflate {

std::string compress(std::string_view bytes) {
  z_stream z{};
  // windowBits -15: raw DEFLATE, as every rig peer expects.
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int rc = ::deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::bad_alloc();  // the bound was sized for this
  return out;
}

std::string decompress(std::string_view stream, uint64_t expectedSize) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::bad_alloc();
  // One byte more than expected tells "too long" apart without inflating on.
  // The buffer grows with what the stream really gives, so a short stream
  // that only claims a large size never makes a large allocation.
  const uint64_t limit = expectedSize + 1;
  std::string out(size_t(std::min<uint64_t>(limit, 64 * 1024)), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = uInt(stream.size());
  int rc = Z_OK;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
    z.avail_out = uInt(out.size() - z.total_out);
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK || z.total_out < out.size()) break;
    if (out.size() >= limit) break;
    out.resize(size_t(std::min<uint64_t>(limit, uint64_t(out.size()) * 2)));
  }
  const uint64_t got = z.total_out;
  inflateEnd(&z);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  // A damaged stream stops early and reports what it gave so far.
  if (rc != Z_STREAM_END || got != expectedSize)
    throw Error(fmt::format(texts::platform::kDeflateSize, expectedSize, got));
  out.resize(size_t(got));
  return out;
}

}  // namespace tavrin::deflate

#include "TavrinCore/platform/TextEncoding.h"

#include <iconv.h>

#include <cerrno>

namespace tavrin::text {

namespace {

std::optional<std::string> convert(const char* from, std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // A single-byte character becomes at most three UTF-8 bytes.
  std::string out(bytes.size() * 3, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* dst = out.data();
  size_t outLeft = out.size();
  size_t result = iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::optional<std::string> fromWindows1252(std::string_view bytes) {
  return convert("CP1252", bytes);
}

std::optional<std::string> fromLatin1(std::string_view bytes) {
  return convert("ISO-8859-1", bytes);
}

}  // namespace tavrin::text

#pragma once

// Shared by the fuzz targets. A target returns normally for every input its
// parser refuses with a tavrin::Error; anything else that escapes (another
// exception, a sanitizer report, a broken property) is a finding, and
// libFuzzer keeps the input that caused it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// A property every accepted input must keep (a document written and read back
// is the same document, say). Aborts with the failed condition.
#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

namespace tavrin::fuzz {

inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tavrin::fuzz

#include "TavrinCore/osc/OSCAddress.h"

namespace tavrin::OSCAddress {

namespace {

// "*" and "{" recurse; each level consumes at least one pattern byte, so the
// depth is bounded by the pattern's length (an address of a datagram).
bool match(std::string_view p, size_t i, std::string_view a, size_t j) {
  while (i < p.size()) {
    const char c = p[i];
    if (c == '?') {
      if (j >= a.size() || a[j] == '/') return false;
      ++i;
      ++j;
    } else if (c == '*') {
      if (match(p, i + 1, a, j)) return true;
      for (size_t k = j;; ++k) {
        if (k >= a.size() || a[k] == '/') return false;
        if (match(p, i + 1, a, k + 1)) return true;
      }
    } else if (c == '[') {
      const size_t close = p.find(']', i + 1);
      if (close == std::string_view::npos) return false;
      std::string_view set = p.substr(i + 1, close - i - 1);
      if (j >= a.size() || set.empty()) return false;
      bool negated = false;
      if (set[0] == '!') {
        negated = true;
        set.remove_prefix(1);
      }
      const unsigned char b = static_cast<unsigned char>(a[j]);
      bool hit = false;
      for (size_t k = 0; k < set.size();) {
        if (k + 2 < set.size() && set[k + 1] == '-') {
          const unsigned char lo = static_cast<unsigned char>(set[k]);
          const unsigned char hi = static_cast<unsigned char>(set[k + 2]);
          if (lo <= b && b <= hi) hit = true;
          k += 3;
        } else {
          if (static_cast<unsigned char>(set[k]) == b) hit = true;
          k += 1;
        }
      }
      if (hit == negated || b == '/') return false;
      i = close + 1;
      ++j;
    } else if (c == '{') {
      const size_t close = p.find('}', i + 1);
      if (close == std::string_view::npos) return false;
      const std::string_view body = p.substr(i + 1, close - i - 1);
      size_t start = 0;
      for (;;) {
        const size_t comma = body.find(',', start);
        const std::string_view alt = body.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (a.substr(j, alt.size()) == alt && match(p, close + 1, a, j + alt.size())) return true;
        if (comma == std::string_view::npos) return false;
        start = comma + 1;
      }
    } else {
      if (j >= a.size() || a[j] != c) return false;
      ++i;
      ++j;
    }
  }
  return j == a.size();
}

}  // namespace

bool matches(std::string_view pattern, std::string_view address) {
  return match(pattern, 0, address, 0);
}

}  // namespace tavrin::OSCAddress

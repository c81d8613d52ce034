#include "TavrinCore/platform/HostName.h"

#include <arpa/inet.h>

#include <cctype>
#include <string>

namespace tavrin {

bool isHostLiteralOrName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  const std::string text(host);
  unsigned char buffer[16];
  if (inet_pton(AF_INET, text.c_str(), buffer) == 1) return true;
  if (inet_pton(AF_INET6, text.c_str(), buffer) == 1) return true;
  // Host name: dot-separated labels of letters, digits and hyphens, 1-63
  // characters, not beginning or ending with a hyphen; one trailing dot allowed.
  std::string_view rest = host;
  if (rest.back() == '.') rest.remove_suffix(1);
  if (rest.empty()) return false;
  bool allDigitsAndDots = true;
  while (true) {
    const size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    for (char c : label) {
      const auto u = static_cast<unsigned char>(c);
      if (!std::isalnum(u) && c != '-') return false;
      if (!std::isdigit(u)) allDigitsAndDots = false;
    }
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // "300.1.2.3" is neither a valid address nor a name.
  return !allDigitsAndDots;
}

}  // namespace tavrin

#include "TavrinCore/rig/RehearsalArguments.h"

#include <algorithm>
#include <cctype>

namespace tavrin::RehearsalArguments {

namespace {

std::string trim(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return std::string(s.substr(a, b - a + 1));
}

std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string field(const Player& p, const char* key) {
  auto it = p.fields.find(key);
  return it != p.fields.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::string> value(const std::string& option, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == option) {
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) return nonEmpty(trim(args[i + 1]));
      return std::nullopt;
    }
    if (args[i].starts_with(option + "="))
      return nonEmpty(trim(std::string_view(args[i]).substr(option.size() + 1)));
  }
  return std::nullopt;
}

std::optional<Player> player(const std::string& text, const std::vector<Player>& players) {
  const std::string key = lower(trim(text));
  if (key.empty()) return std::nullopt;
  for (const auto& p : players)
    if (lower(field(p, "name")) == key) return p;
  for (const auto& p : players)
    if (lower(field(p, "instrument")) == key) return p;
  return std::nullopt;
}

}  // namespace tavrin::RehearsalArguments

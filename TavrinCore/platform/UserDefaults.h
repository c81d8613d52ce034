#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// The settings of this computer: one JSON file, "settings.json", in
// $TAVRIN_CONFIG_HOME, else $XDG_CONFIG_HOME/Tavrin, else ~/.config/Tavrin.
// Keys are exactly the documented setting names. Every change is written
// through at once, atomically. Main thread only.
class UserDefaults {
 public:
  // Reads the file in folder; a missing or unreadable file starts empty (an
  // unreadable one is kept aside as "settings.json.unreadable" so it is not lost).
  explicit UserDefaults(std::filesystem::path folder);
  // The standard folder for this user.
  static std::filesystem::path standardFolder();
  static UserDefaults& standard();

  bool has(std::string_view key) const;
  std::optional<json::Value> value(std::string_view key) const;
  std::optional<std::string> string(std::string_view key) const;
  std::optional<int64_t> integer(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;

  // Stores and writes through. A value holding a number that is not finite
  // is refused with an Error naming it; nothing changes then.
  void set(std::string_view key, json::Value value);
  void remove(std::string_view key);

  const std::filesystem::path& file() const { return file_; }

 private:
  void save() const;

  std::filesystem::path file_;
  json::Value values_ = json::Value::object();
};

}  // namespace tavrin

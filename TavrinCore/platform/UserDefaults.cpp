#include "TavrinCore/platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/SystemLog.h"

namespace tavrin {

namespace fs = std::filesystem;

UserDefaults::UserDefaults(fs::path folder) : file_(std::move(folder) / "settings.json") {
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;
  try {
    json::Value read = json::parse(readWholeFile(file_, kMaxSettingsBytes));
    if (read.is_object()) {
      values_ = std::move(read);
      return;
    }
  } catch (const Error&) {
  }
  // Keep a damaged settings file aside rather than overwrite it silently.
  fs::rename(file_, fs::path(file_.string() + ".unreadable"), ec);
  systemLog("settings file unreadable; starting with defaults");
}

fs::path UserDefaults::standardFolder() {
  if (const char* own = std::getenv("TAVRIN_CONFIG_HOME"); own && *own) return own;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return fs::path(xdg) / "Tavrin";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : ".") / ".config" / "Tavrin";
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults defaults(standardFolder());
  return defaults;
}

bool UserDefaults::has(std::string_view key) const {
  return values_.contains(key);
}

std::optional<json::Value> UserDefaults::value(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<int64_t> UserDefaults::integer(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_number()) return std::nullopt;
  // A stored number beyond the range of an integer (1e300) would make the
  // conversion undefined: it reads as the nearest integer that exists.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (v->is_number_unsigned())
    return static_cast<int64_t>(std::min<uint64_t>(v->get<uint64_t>(), kMax));
  if (v->is_number_integer()) return v->get<int64_t>();
  const double d = v->get<double>();
  if (std::isnan(d)) return std::nullopt;
  // 2^63 is the first double past the largest integer.
  if (d >= 9223372036854775808.0) return kMax;
  if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

std::optional<double> UserDefaults::number(std::string_view key) const {
  auto v = value(key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  return std::nullopt;
}

void UserDefaults::set(std::string_view key, json::Value value) {
  // A value the settings file could not hold (NaN, infinity) is refused
  // before it replaces anything, so neither memory nor the file ever has it.
  json::Value one = json::Value::object();
  one[std::string(key)] = std::move(value);
  json::requireFinite(one);
  values_[std::string(key)] = std::move(one[std::string(key)]);
  save();
}

void UserDefaults::remove(std::string_view key) {
  if (values_.erase(std::string(key)) > 0) save();
}

void UserDefaults::save() const {
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  try {
    json::writeFile(file_, values_);
  } catch (const Error& e) {
    systemLog("could not save settings: " + e.message());
  }
}

}  // namespace tavrin

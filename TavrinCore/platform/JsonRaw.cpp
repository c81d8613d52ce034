#include "TavrinCore/platform/JsonRaw.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tavrin::json {

namespace {

bool namesPassphrase(const std::string& key) {
  std::string lower(key);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("passphrase") != std::string::npos ||
         lower.find("password") != std::string::npos;
}

}  // namespace

Value keptValue(const Value& value) {
  if (value.is_object()) {
    Value out = Value::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      if (!namesPassphrase(it.key())) out[it.key()] = keptValue(it.value());
    return out;
  }
  if (value.is_array()) {
    Value out = Value::array();
    for (const auto& item : value) out.push_back(keptValue(item));
    return out;
  }
  return value;
}

Value keptObject(const Reader& reader) {
  reader.expectObject();
  return keptValue(reader.raw());
}

}  // namespace tavrin::json

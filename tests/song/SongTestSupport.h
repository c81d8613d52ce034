#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"

namespace tavrin::test {

// Decodes a record from JSON text.
template <class T>
T decodeText(std::string_view text) {
  const json::Value value = json::parse(text);
  return T::decode(json::Reader(value));
}

// The message of the Error a call throws, or "no error".
inline std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.message();
  }
  return "no error";
}

// Keys of a JSON object, in their (sorted) order, joined with commas.
inline std::string keysOf(const json::Value& object) {
  std::string out;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!out.empty()) out += ",";
    out += it.key();
  }
  return out;
}

}  // namespace tavrin::test

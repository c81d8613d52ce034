#pragma once

#include <filesystem>
#include <string>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/setlist/Setlist.h"

namespace tavrin::test {

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(TAVRIN_TEST_SOURCE_DIR) / "setlist" / "fixtures" / name;
}

// A setlist read from JSON text, the way a show file is read.
inline Setlist setlistFrom(const std::string& text) {
  const json::Value value = json::parse(text);
  return Setlist::decode(json::Reader(value));
}

inline std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace tavrin::test

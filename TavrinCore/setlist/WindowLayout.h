#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// One named arrangement of the main window, kept with a show so that it
// reopens the way it was prepared.
struct WindowLayout {
  enum class Strip { compact, full };
  enum class StagePage { show, dj };

  std::string name;
  bool inspectors = true;
  std::vector<std::string> sections;
  std::vector<std::string> folds;
  bool lists = true;
  std::string list;
  bool bottom = false;
  std::string bottomPane;
  std::string bar;
  Strip strip = Strip::full;
  StagePage stage = StagePage::show;

  bool operator==(const WindowLayout&) const = default;

  static constexpr const char* defaultName = "Show";
  static const std::vector<std::string>& shippedNames();
  static bool isShipped(std::string_view name);

  static const char* text(Strip strip);
  static const char* text(StagePage page);
  static std::optional<Strip> stripFrom(std::string_view text);
  static std::optional<StagePage> stagePageFrom(std::string_view text);

  // Lenient: only a missing or non-string "name" fails.
  static WindowLayout decode(const json::Reader& reader);
  json::Value encode() const;
};

}  // namespace tavrin

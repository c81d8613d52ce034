#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TavrinCore/platform/Lv2Host.h"
#include "TavrinCore/song/PluginComponent.h"

namespace tavrin {

// The stereo effects installed on this computer, as the mixer's plug-in menus
// list them. A song names a plug-in by three codes derived from its LV2 URI
// (one stable hash), so the same plug-in is found on any machine that has it.
struct PluginCatalog {
  struct Entry {
    PluginComponent component;
    bool hasCustomView = false;  // the plug-in brings its own editor
    // "manufacturer/subtype/type".
    std::string id() const;
    bool operator==(const Entry&) const = default;
  };

  std::vector<Entry> entries;

  // Asks the plug-in host now: every effect with exactly two audio inputs and
  // two outputs that is not an instrument ("aufx", or "aumf" when it also
  // takes events), in the host's order. Nothing is cached.
  static PluginCatalog installed();

  // Vendors sorted without regard to case, entries of each by name (stable).
  std::vector<std::pair<std::string, std::vector<Entry>>> byVendor() const;
  bool contains(const PluginComponent& component) const;

  // The component under which a plug-in appears here.
  static PluginComponent component(const lv2::PluginInfo& info);
  // The LV2 plug-in a component names, when it is installed: the built-in
  // effects through their packaged stand-ins, every other component by its
  // codes.
  static std::optional<lv2::PluginInfo> find(const PluginComponent& component);
  // Reverbs and delays ring on after their input stops; other effects do not
  // say, and count as having no tail.
  static double tailSeconds(const lv2::PluginInfo& info);
};

}  // namespace tavrin

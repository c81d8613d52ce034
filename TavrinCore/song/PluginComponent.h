#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// Names one plug-in effect inside a song file: three four-character codes
// that find it on the machine, plus the name and vendor the user saw when
// choosing it (for display only, so a song still names a plug-in that is not
// installed here).
struct PluginComponent {
  std::string type;
  std::string subtype;
  std::string manufacturer;
  std::string name;
  std::string vendor;

  uint32_t typeCode() const { return code(type); }
  uint32_t subtypeCode() const { return code(subtype); }
  uint32_t manufacturerCode() const { return code(manufacturer); }

  // The first four UTF-8 bytes, padded with spaces, first byte most
  // significant.
  static uint32_t code(std::string_view text);
  // Four characters; a byte outside 32...126 prints as "?".
  static std::string string(uint32_t code);

  // "Vendor Name", or the name alone without a vendor. Every message about a
  // plug-in names it this way.
  std::string displayName() const;
  // The same plug-in: name and vendor do not matter.
  bool sameUnit(const PluginComponent& other) const {
    return type == other.type && subtype == other.subtype && manufacturer == other.manufacturer;
  }

  // An effect of the system's own set ("aufx", "appl", vendor "Apple").
  static PluginComponent apple(std::string subtype, std::string name);
  static const PluginComponent& delay();
  static const PluginComponent& peakLimiter();
  static const PluginComponent& reverb2();
  static const PluginComponent& sampleDelay();

  // All five keys are required texts.
  static PluginComponent decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const PluginComponent&) const = default;
};

}  // namespace tavrin

#include "TavrinCore/commands/CommandVocabulary.h"

#include <array>
#include <cmath>
#include <cstring>

#include "TavrinCore/commands/CommandStateTypes.h"
#include "TavrinCore/platform/Text.h"

namespace tavrin {

const CommandID CommandID::togglePlay = "transport.toggle-play";
const CommandID CommandID::panic = "transport.panic";
const CommandID CommandID::applyText = "edit.apply-text";
const CommandID CommandID::rename = "edit.rename";
const CommandID CommandID::setColour = "edit.set-colour";
const CommandID CommandID::setLyricColour = "edit.set-lyric-colour";
const CommandID CommandID::tapPlace = "edit.tap-place";
const CommandID CommandID::tapMode = "edit.tap-mode";
const CommandID CommandID::performance = "view.performance";
const CommandID CommandID::customLayout = "view.layout-custom";
const CommandID CommandID::helpPane = "view.help-pane";
const CommandID CommandID::masterRow = "view.master-row";
const CommandID CommandID::hideEmptyMasterRows = "view.hide-empty-master-rows";
const CommandID CommandID::showAllMasterRows = "view.master-rows-show-all";
const CommandID CommandID::syncInToggle = "mode.sync-in";
const CommandID CommandID::openRecent = "app.open-recent";
const CommandID CommandID::clearRecent = "app.clear-recent";
const CommandID CommandID::trackKeySlot = "song.track-key-slot";

CommandID CommandID::partKey(int64_t n) {
  return "part.key-" + std::to_string(n);
}
CommandID CommandID::muteSlot(int64_t n) {
  return "track.mute-slot-" + std::to_string(n);
}
CommandID CommandID::soloSlot(int64_t n) {
  return "track.solo-slot-" + std::to_string(n);
}
CommandID CommandID::layout(std::string_view name) {
  return "view.layout-" + text::lower(name);
}
CommandID CommandID::syncIn(ChaseSource source) {
  return std::string("mode.sync-in-") + ChaseSources::rawValue(source);
}

namespace {

struct CategoryInfo {
  CommandCategory category;
  const char* raw;
  const char* title;
};
constexpr std::array<CategoryInfo, 10> kCategories{{
    {CommandCategory::transport, "transport", "Transport"},
    {CommandCategory::setlist, "setlist", "Setlist"},
    {CommandCategory::song, "song", "Song"},
    {CommandCategory::edit, "edit", "Edit"},
    {CommandCategory::selection, "selection", "Selection"},
    {CommandCategory::view, "view", "View"},
    {CommandCategory::mode, "mode", "Modes"},
    {CommandCategory::slots, "slots", "Key Slots"},
    {CommandCategory::app, "app", "Application"},
    {CommandCategory::retired, "retired", "Retired"},
}};

constexpr std::array<const char*, 8> kArgumentKinds{"int",  "double",  "string",     "bool",
                                                    "uuid", "uuidInt", "uuidString", "intDouble"};

constexpr std::array<const char*, 17> kTargets{
    "audioRegion", "textRegion", "part",      "actionMarker", "tempoPoint", "laneHeader",
    "trackHeader", "ruler",      "emptyLane", "setlistBlock", "lcdCell",    "controlBar",
    "setlistRow",  "mixerStrip", "playerRow", "score",        "libraryRow"};

size_t mix(size_t seed, size_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}
size_t hashDouble(double d) {
  // 0.0 and -0.0 are equal, so they must hash alike.
  if (d == 0.0) d = 0.0;
  return std::hash<double>{}(d);
}

}  // namespace

namespace CommandCategories {
const std::vector<CommandCategory>& allCases() {
  static const std::vector<CommandCategory> all = [] {
    std::vector<CommandCategory> out;
    for (const auto& c : kCategories) out.push_back(c.category);
    return out;
  }();
  return all;
}
const char* rawValue(CommandCategory c) {
  return kCategories[static_cast<size_t>(c)].raw;
}
const char* title(CommandCategory c) {
  return kCategories[static_cast<size_t>(c)].title;
}
std::optional<CommandCategory> fromRawValue(std::string_view raw) {
  for (const auto& c : kCategories) {
    if (raw == c.raw) return c.category;
  }
  return std::nullopt;
}
}  // namespace CommandCategories

namespace ArgumentKinds {
const char* name(ArgumentKind k) {
  return kArgumentKinds[static_cast<size_t>(k)];
}
std::optional<ArgumentKind> fromName(std::string_view name) {
  for (size_t i = 0; i < kArgumentKinds.size(); ++i) {
    if (name == kArgumentKinds[i]) return static_cast<ArgumentKind>(i);
  }
  return std::nullopt;
}
}  // namespace ArgumentKinds

namespace ContextTargets {
const std::vector<ContextTarget>& allCases() {
  static const std::vector<ContextTarget> all = [] {
    std::vector<ContextTarget> out;
    for (size_t i = 0; i < kTargets.size(); ++i) out.push_back(static_cast<ContextTarget>(i));
    return out;
  }();
  return all;
}
const char* rawValue(ContextTarget t) {
  return kTargets[static_cast<size_t>(t)];
}
std::optional<ContextTarget> fromRawValue(std::string_view raw) {
  for (size_t i = 0; i < kTargets.size(); ++i) {
    if (raw == kTargets[i]) return static_cast<ContextTarget>(i);
  }
  return std::nullopt;
}
}  // namespace ContextTargets

CommandArgument CommandArgument::ofInt(int64_t v) {
  CommandArgument a;
  a.kind = ArgumentKind::int_;
  a.integer = v;
  return a;
}
CommandArgument CommandArgument::ofDouble(double v) {
  CommandArgument a;
  a.kind = ArgumentKind::double_;
  a.number = v;
  return a;
}
CommandArgument CommandArgument::ofString(std::string v) {
  CommandArgument a;
  a.kind = ArgumentKind::string;
  a.text = std::move(v);
  return a;
}
CommandArgument CommandArgument::ofBool(bool v) {
  CommandArgument a;
  a.kind = ArgumentKind::bool_;
  a.flag = v;
  return a;
}
CommandArgument CommandArgument::ofUuid(Uuid v) {
  CommandArgument a;
  a.kind = ArgumentKind::uuid;
  a.uuid = v;
  return a;
}
CommandArgument CommandArgument::ofUuidInt(Uuid u, int64_t v) {
  CommandArgument a;
  a.kind = ArgumentKind::uuidInt;
  a.uuid = u;
  a.integer = v;
  return a;
}
CommandArgument CommandArgument::ofUuidString(Uuid u, std::string v) {
  CommandArgument a;
  a.kind = ArgumentKind::uuidString;
  a.uuid = u;
  a.text = std::move(v);
  return a;
}
CommandArgument CommandArgument::ofIntDouble(int64_t v, double d) {
  CommandArgument a;
  a.kind = ArgumentKind::intDouble;
  a.integer = v;
  a.number = d;
  return a;
}

std::optional<int64_t> CommandArgument::intValue() const {
  return kind == ArgumentKind::int_ ? std::optional(integer) : std::nullopt;
}
std::optional<double> CommandArgument::doubleValue() const {
  return kind == ArgumentKind::double_ ? std::optional(number) : std::nullopt;
}
std::optional<std::string> CommandArgument::stringValue() const {
  return kind == ArgumentKind::string ? std::optional(text) : std::nullopt;
}
std::optional<bool> CommandArgument::boolValue() const {
  return kind == ArgumentKind::bool_ ? std::optional(flag) : std::nullopt;
}
std::optional<Uuid> CommandArgument::uuidValue() const {
  return kind == ArgumentKind::uuid ? std::optional(uuid) : std::nullopt;
}

bool CommandArgument::operator==(const CommandArgument& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case ArgumentKind::int_:
      return integer == o.integer;
    case ArgumentKind::double_:
      return number == o.number;
    case ArgumentKind::string:
      return text == o.text;
    case ArgumentKind::bool_:
      return flag == o.flag;
    case ArgumentKind::uuid:
      return uuid == o.uuid;
    case ArgumentKind::uuidInt:
      return uuid == o.uuid && integer == o.integer;
    case ArgumentKind::uuidString:
      return uuid == o.uuid && text == o.text;
    case ArgumentKind::intDouble:
      return integer == o.integer && number == o.number;
  }
  return false;
}

size_t CommandArgument::hash() const {
  size_t h = static_cast<size_t>(kind);
  switch (kind) {
    case ArgumentKind::int_:
      return mix(h, std::hash<int64_t>{}(integer));
    case ArgumentKind::double_:
      return mix(h, hashDouble(number));
    case ArgumentKind::string:
      return mix(h, std::hash<std::string>{}(text));
    case ArgumentKind::bool_:
      return mix(h, flag ? 1 : 0);
    case ArgumentKind::uuid:
      return mix(h, std::hash<Uuid>{}(uuid));
    case ArgumentKind::uuidInt:
      return mix(mix(h, std::hash<Uuid>{}(uuid)), std::hash<int64_t>{}(integer));
    case ArgumentKind::uuidString:
      return mix(mix(h, std::hash<Uuid>{}(uuid)), std::hash<std::string>{}(text));
    case ArgumentKind::intDouble:
      return mix(mix(h, std::hash<int64_t>{}(integer)), hashDouble(number));
  }
  return h;
}

size_t CommandInvocation::hash() const {
  size_t h = std::hash<CommandID>{}(id);
  h = mix(h, argument.has_value() ? 1 : 0);
  if (argument) h = mix(h, argument->hash());
  return h;
}

}  // namespace tavrin

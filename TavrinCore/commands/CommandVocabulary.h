#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

enum class ChaseSource;

// The identifier of a command: dotted lower-case words, the first naming the
// family ("transport.toggle-play"). Any text is a valid identifier; one the
// table does not hold is simply not found there.
struct CommandID {
  std::string rawValue;

  CommandID() = default;
  CommandID(std::string raw) : rawValue(std::move(raw)) {}
  CommandID(const char* raw) : rawValue(raw) {}

  const std::string& description() const { return rawValue; }
  bool operator==(const CommandID&) const = default;

  static const CommandID togglePlay, panic, applyText, rename, setColour, setLyricColour, tapPlace,
      tapMode, performance, customLayout, helpPane, masterRow, hideEmptyMasterRows,
      showAllMasterRows, syncInToggle, openRecent, clearRecent, trackKeySlot;
  static constexpr int partKeyCount = 20;

  // Identifiers that carry their value in the text; the value is no argument.
  static CommandID partKey(int64_t n);
  static CommandID muteSlot(int64_t n);
  static CommandID soloSlot(int64_t n);
  // The whole name in lower case, spaces and other characters kept.
  static CommandID layout(std::string_view name);
  static CommandID syncIn(ChaseSource source);
};

enum class CommandCategory {
  transport,
  setlist,
  song,
  edit,
  selection,
  view,
  mode,
  slots,
  app,
  retired
};
namespace CommandCategories {
const std::vector<CommandCategory>& allCases();
const char* rawValue(CommandCategory c);
const char* title(CommandCategory c);
// Exact and case-sensitive: "Transport" is no category.
std::optional<CommandCategory> fromRawValue(std::string_view raw);
}  // namespace CommandCategories

enum class ArgumentKind { int_, double_, string, bool_, uuid, uuidInt, uuidString, intDouble };
namespace ArgumentKinds {
const char* name(ArgumentKind k);
std::optional<ArgumentKind> fromName(std::string_view name);
}  // namespace ArgumentKinds

// An argument value of an invocation; lives only in memory.
struct CommandArgument {
  ArgumentKind kind = ArgumentKind::int_;
  int64_t integer = 0;
  double number = 0.0;
  std::string text;
  bool flag = false;
  Uuid uuid;

  static CommandArgument ofInt(int64_t v);
  static CommandArgument ofDouble(double v);
  static CommandArgument ofString(std::string v);
  static CommandArgument ofBool(bool v);
  static CommandArgument ofUuid(Uuid v);
  static CommandArgument ofUuidInt(Uuid u, int64_t v);
  static CommandArgument ofUuidString(Uuid u, std::string v);
  static CommandArgument ofIntDouble(int64_t v, double d);

  // Each yields its payload only for its own case.
  std::optional<int64_t> intValue() const;
  std::optional<double> doubleValue() const;
  std::optional<std::string> stringValue() const;
  std::optional<bool> boolValue() const;
  std::optional<Uuid> uuidValue() const;

  // Same case and equal payloads; numbers compare numerically, so 0.0 equals
  // -0.0 and a NaN equals nothing.
  bool operator==(const CommandArgument& other) const;
  size_t hash() const;
};

// One request to carry a command out.
struct CommandInvocation {
  CommandID id;
  std::optional<CommandArgument> argument;

  CommandInvocation() = default;
  CommandInvocation(CommandID id, std::optional<CommandArgument> argument = std::nullopt)
      : id(std::move(id)), argument(std::move(argument)) {}
  bool operator==(const CommandInvocation&) const = default;
  size_t hash() const;
};

enum class ContextTarget {
  audioRegion,
  textRegion,
  part,
  actionMarker,
  tempoPoint,
  laneHeader,
  trackHeader,
  ruler,
  emptyLane,
  setlistBlock,
  lcdCell,
  controlBar,
  setlistRow,
  mixerStrip,
  playerRow,
  score,
  libraryRow
};
namespace ContextTargets {
const std::vector<ContextTarget>& allCases();
const char* rawValue(ContextTarget t);
std::optional<ContextTarget> fromRawValue(std::string_view raw);
}  // namespace ContextTargets

enum class SelectionKind { audio, implicitAudio, text, part, marker, tempo, meter };

}  // namespace tavrin

template <>
struct std::hash<tavrin::CommandID> {
  size_t operator()(const tavrin::CommandID& id) const noexcept {
    return std::hash<std::string>{}(id.rawValue);
  }
};
template <>
struct std::hash<tavrin::CommandArgument> {
  size_t operator()(const tavrin::CommandArgument& a) const noexcept { return a.hash(); }
};
template <>
struct std::hash<tavrin::CommandInvocation> {
  size_t operator()(const tavrin::CommandInvocation& i) const noexcept { return i.hash(); }
};

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TavrinCore/commands/CommandRules.h"
#include "TavrinCore/commands/CommandState.h"
#include "TavrinCore/commands/CommandVocabulary.h"
#include "TavrinCore/midi/KeyBinding.h"

namespace tavrin {

enum class MenuID { app, file, edit, setlist, song, transport, band, view, window, help };
namespace MenuIDs {
const std::vector<MenuID>& allCases();
const char* rawValue(MenuID m);
std::string title(MenuID m);
std::optional<MenuID> fromRawValue(std::string_view raw);
}  // namespace MenuIDs

// A command's place in the menu bar.
struct MenuPlacement {
  // Joins the levels of a submenu path.
  static constexpr const char* separator = " \u25B8 ";

  MenuID menu = MenuID::app;
  int64_t section = 0;
  int64_t order = 0;
  std::optional<std::string> submenu;
  int64_t subsection = 0;
  int64_t outerSubsection = 0;

  // The submenu titles from the section down; empty when directly in it.
  std::vector<std::string> path() const;
  bool operator==(const MenuPlacement&) const = default;
};

// Menu lists whose rows come from the command state when the menu opens.
enum class DynamicList {
  setlist,
  parts,
  recent,
  masterLanes,
  songEnd,
  songCrossfade,
  songBackToTempo,
  layouts
};
namespace DynamicLists {
const std::vector<DynamicList>& allCases();
const char* rawValue(DynamicList l);
std::optional<DynamicList> fromRawValue(std::string_view raw);
const char* title(DynamicList l);
CommandID command(DynamicList l);
bool isInline(DynamicList l);
bool isContextBuilt(DynamicList l);
std::vector<std::string> titles(DynamicList l, const CommandState& state);
CommandArgument argument(DynamicList l, int64_t index, const CommandState& state);
}  // namespace DynamicLists

// One command record.
struct Command {
  CommandID id;
  std::string title;
  CommandCategory category = CommandCategory::app;
  std::optional<KeyBinding> defaultKey;
  std::optional<KeyBinding> key;
  std::optional<MenuPlacement> menu;
  std::optional<std::string> menuTitle;
  std::optional<std::string> menuOnTitle;
  std::set<ContextTarget> contexts;
  std::optional<ArgumentKind> argument;
  StateRule isAvailable;
  std::optional<StateRule> isOn;
  bool isRadio = false;
  bool firesWhileEditing = false;
  bool repeats = true;
  std::optional<std::string> responderSelector;
  std::optional<std::string> standardSelector;
  RemoteRule remoteAction;
  std::optional<std::string> symbol;
  std::optional<ArgumentRule> isAvailableWithArgument;
  // Rule names as the row gives them, for listings.
  std::string availableRuleName;
  std::string onRuleName;
  std::string argumentRuleName;
};

struct MenuNode {
  enum class Kind { item, submenu, dynamic, header, separator };
  Kind kind = Kind::separator;
  Command command;                          // item
  std::string title;                        // submenu, header
  std::vector<MenuNode> children;           // submenu
  DynamicList list = DynamicList::setlist;  // dynamic
};

// A key event as the table matches it, free of any toolkit.
struct KeyEvent {
  bool isKeyDown = true;
  std::optional<KeyBinding::Key> key;  // none: the event carries no usable key
  uint8_t modifiers = 0;
  bool isRepeat = false;
  double timestamp = 0.0;
};

class CommandTable {
 public:
  CommandTable() = default;
  explicit CommandTable(std::vector<Command> commands);

  const std::vector<Command>& commands() const { return commands_; }
  const std::unordered_map<CommandID, size_t>& byID() const { return byID_; }

  // The first record with this identifier.
  const Command* operator[](const CommandID& id) const;
  std::map<MenuID, std::vector<MenuNode>> menuTree() const;
  // The first command, in table order, whose key matches the event exactly.
  const Command* commandMatching(const KeyEvent& event) const;

  static bool isOnStage(const Command& command);

  static const CommandTable& all();
  static const CommandTable& current();
  static void setCurrent(CommandTable table);
  static std::vector<Command> defaultCommands();
  static std::vector<Command> applyingMenuSymbols(std::vector<Command> commands);
  static const std::unordered_map<CommandID, std::string>& menuSymbols();
  static const std::vector<std::string>& layoutSymbols();
  static const std::map<MenuID, std::map<int64_t, std::string>>& menuSectionHeaders();
  static constexpr const char* gainLinesSymbol = "waveform.path.badge.minus";
  static constexpr const char* tapPlaceSymbol = "arrow.down.to.line";
  static constexpr const char* recordChordsSymbol = "pianokeys.inverse";

 private:
  std::vector<Command> commands_;
  std::unordered_map<CommandID, size_t> byID_;
};

bool keyMatches(const KeyBinding& binding, const KeyEvent& event);

}  // namespace tavrin

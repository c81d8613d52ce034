#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "TavrinCore/commands/CommandGroup.h"
#include "TavrinCore/commands/CommandTable.h"
#include "TavrinCore/commands/PerformanceLock.h"

namespace tavrin {
namespace {

const CommandTable& table() {
  return CommandTable::all();
}

TEST(CommandTable, StatedTotals) {
  const auto& rows = table().commands();
  ASSERT_EQ(rows.size(), 368u);
  EXPECT_EQ(table().byID().size(), 368u);
  std::map<CommandCategory, int> perCategory;
  int placed = 0, unplacedLive = 0, retired = 0, on = 0, argumentRules = 0, radio = 0, editing = 0,
      withContexts = 0;
  std::map<ContextTarget, int> perTarget;
  for (const auto& c : rows) {
    ++perCategory[c.category];
    if (c.menu) ++placed;
    if (c.category == CommandCategory::retired)
      ++retired;
    else if (!c.menu)
      ++unplacedLive;
    if (c.isOn) ++on;
    if (c.isAvailableWithArgument) ++argumentRules;
    if (c.isRadio) ++radio;
    if (c.firesWhileEditing) ++editing;
    if (!c.contexts.empty()) ++withContexts;
    for (auto t : c.contexts) ++perTarget[t];
  }
  const std::pair<CommandCategory, int> categories[] = {
      {CommandCategory::transport, 53}, {CommandCategory::setlist, 38},
      {CommandCategory::song, 33},      {CommandCategory::edit, 43},
      {CommandCategory::selection, 12}, {CommandCategory::view, 62},
      {CommandCategory::mode, 39},      {CommandCategory::slots, 18},
      {CommandCategory::app, 44},       {CommandCategory::retired, 26}};
  for (auto [category, count] : categories) {
    SCOPED_TRACE(CommandCategories::rawValue(category));
    EXPECT_EQ(perCategory[category], count);
  }
  EXPECT_EQ(placed, 260);
  EXPECT_EQ(unplacedLive, 82);
  EXPECT_EQ(retired, 26);
  EXPECT_EQ(on, 80);
  EXPECT_EQ(argumentRules, 11);
  EXPECT_EQ(radio, 57);
  EXPECT_EQ(editing, 62);
  EXPECT_EQ(withContexts, 148);
  const std::pair<ContextTarget, int> targets[] = {
      {ContextTarget::audioRegion, 25}, {ContextTarget::textRegion, 16},
      {ContextTarget::part, 22},        {ContextTarget::actionMarker, 13},
      {ContextTarget::tempoPoint, 10},  {ContextTarget::laneHeader, 13},
      {ContextTarget::trackHeader, 20}, {ContextTarget::ruler, 18},
      {ContextTarget::emptyLane, 26},   {ContextTarget::setlistBlock, 25},
      {ContextTarget::lcdCell, 20},     {ContextTarget::controlBar, 15},
      {ContextTarget::setlistRow, 24},  {ContextTarget::mixerStrip, 18},
      {ContextTarget::playerRow, 4},    {ContextTarget::score, 6},
      {ContextTarget::libraryRow, 4}};
  for (auto [target, count] : targets) {
    SCOPED_TRACE(ContextTargets::rawValue(target));
    EXPECT_EQ(perTarget[target], count);
  }
  EXPECT_EQ(CommandTable::menuSymbols().size(), 37u);
  EXPECT_EQ(table().byID().at("transport.toggle-play"), 0u);
  EXPECT_EQ(table().byID().at("view.list-network"), 367u);
  EXPECT_EQ(PerformanceLock::allowed().size(), 82u);
}

TEST(CommandTable, RowsAsWritten) {
  struct Case {
    const char* id;
    const char* key;  // "" for none
    bool repeats;
    const char* symbol;
  };
  const Case cases[] = {
      {"part.key-10", "0", false, ""},
      {"part.key-11", "Opt+1", false, ""},
      {"part.key-20", "Opt+0", false, ""},
      {"transport.toggle-play", "Space", false, ""},
      {"setlist.next", "PageDown", false, ""},
      {"mode.click", "k", false, "metronome"},
      {"track.mute-slot-1", "Ctrl+1", false, ""},
      {"track.solo-slot-9", "Ctrl+Opt+9", false, ""},
      {"edit.tap-place", "Tab", false, ""},
      {"edit.tap-mode", "Shift+Tab", false, "arrow.down.to.line"},
      {"edit.nudge-left", "Opt+Left", true, ""},
      {"view.zoom-in", "Cmd+\"=\"", true, ""},
      {"selection.next", "Right", true, ""},
      {"transport.panic", "Cmd+\".\"", false, "stop.circle"},
      {"band.note", "", true, "note.text"},
      {"view.help-pane", "Shift+\"?\"", true, "questionmark.circle"},
      {"view.layout-dj", "Opt+Cmd+2", true, "opticaldisc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const Command* command = table()[c.id];
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->key ? command->key->notation() : "", c.key);
    EXPECT_EQ(command->key, command->defaultKey);
    EXPECT_EQ(command->repeats, c.repeats);
    EXPECT_EQ(command->symbol.value_or(""), c.symbol);
  }
  EXPECT_NE(table()["view.snap-thirty-second"], nullptr);
  EXPECT_EQ(table()["library.show-in-finder"]->title, "Show in File Manager");
  EXPECT_EQ(table()["tool.command-pointer"]->title, "Ctrl-click Pointer");
  EXPECT_TRUE(table()["view.help-pane"]->key->isShiftedSymbol());
}

TEST(CommandTable, RetiredRowsAreInert) {
  CommandState busy;
  busy.hasSong = busy.hasSetlist = busy.editorPresent = true;
  for (const auto& c : table().commands()) {
    if (c.category != CommandCategory::retired) continue;
    SCOPED_TRACE(c.id.rawValue);
    EXPECT_FALSE(c.key);
    EXPECT_FALSE(c.menu);
    EXPECT_TRUE(c.contexts.empty());
    EXPECT_FALSE(c.isAvailable(CommandState()));
    EXPECT_FALSE(c.isAvailable(busy));
  }
}

TEST(CommandTable, DuplicateIdsKeepBothRowsAndFindTheFirst) {
  auto rows = table().commands();
  Command first = rows[0];
  Command second = rows[1];
  second.id = first.id;
  second.title = "Second";
  CommandTable doubled({first, second});
  EXPECT_EQ(doubled.commands().size(), 2u);
  EXPECT_EQ(doubled[first.id]->title, first.title);
  EXPECT_EQ(doubled.menuTree().at(MenuID::transport).size(), 2u);

  CommandTable empty;
  EXPECT_EQ(empty["transport.toggle-play"], nullptr);
  EXPECT_TRUE(empty.menuTree().empty());
}

TEST(CommandTable, UnknownIdentifiersAreFoundNowhere) {
  EXPECT_EQ(CommandID::muteSlot(-1).rawValue, "track.mute-slot--1");
  EXPECT_EQ(CommandID::muteSlot(0).rawValue, "track.mute-slot-0");
  EXPECT_EQ(table()[CommandID::muteSlot(-1)], nullptr);
  EXPECT_FALSE(PerformanceLock::allows(CommandID::muteSlot(-1), PerformanceKeys::all));
  EXPECT_FALSE(PerformanceLock::allows(CommandID::partKey(21), PerformanceKeys::all));
  EXPECT_TRUE(PerformanceLock::allows(CommandID::partKey(20), PerformanceKeys::transportOnly));
  EXPECT_FALSE(PerformanceLock::allows(CommandID::muteSlot(1), PerformanceKeys::transportOnly));
  EXPECT_TRUE(PerformanceLock::allows(CommandID::muteSlot(1), PerformanceKeys::all));
  EXPECT_FALSE(PerformanceLock::allows("mode.cycle", PerformanceKeys::transportOnly));
  EXPECT_TRUE(PerformanceLock::allows("mode.cycle", PerformanceKeys::all));
  EXPECT_FALSE(PerformanceLock::allows("edit.cut", PerformanceKeys::all));
}

const MenuNode* findSubmenu(const std::vector<MenuNode>& nodes, const std::string& title) {
  for (const auto& n : nodes) {
    if (n.kind == MenuNode::Kind::submenu && n.title == title) return &n;
  }
  return nullptr;
}

std::vector<std::string> describe(const std::vector<MenuNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) {
    switch (n.kind) {
      case MenuNode::Kind::item:
        out.push_back(n.command.id.rawValue);
        break;
      case MenuNode::Kind::submenu:
        out.push_back("> " + n.title);
        break;
      case MenuNode::Kind::dynamic:
        out.push_back(std::string("* ") + DynamicLists::rawValue(n.list));
        break;
      case MenuNode::Kind::header:
        out.push_back("# " + n.title);
        break;
      case MenuNode::Kind::separator:
        out.push_back("---");
        break;
    }
  }
  return out;
}

TEST(CommandTable, MenuTreeTiesNestingAndHeaders) {
  auto tree = table().menuTree();
  auto file = describe(tree.at(MenuID::file));
  // File: headers follow their separators; the Export submenu (order 7)
  // stands before the item of order 9.
  auto showHeader = std::find(file.begin(), file.end(), "# Show");
  ASSERT_NE(showHeader, file.end());
  EXPECT_EQ(*(showHeader - 1), "---");
  EXPECT_EQ(file.back(), "app.show-in-finder");
  EXPECT_EQ(*(file.end() - 2), "> Export");

  // View section 2: the gain lines item and the Time Display submenu share
  // order 1; the item comes first.
  auto view = describe(tree.at(MenuID::view));
  auto gain = std::find(view.begin(), view.end(), "view.gain-lines");
  ASSERT_NE(gain, view.end());
  EXPECT_EQ(*(gain + 1), "> Time Display");

  // Transport ▸ Part: the dynamic list and "Part by Number" in the outer
  // subsection 1, after a separator.
  const MenuNode* part = findSubmenu(tree.at(MenuID::transport), "Part");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(describe(part->children), (std::vector<std::string>{"part.previous", "part.next", "---",
                                                                "* parts", "> Part by Number"}));
  const MenuNode* byNumber = findSubmenu(part->children, "Part by Number");
  ASSERT_NE(byNumber, nullptr);
  auto numbers = describe(byNumber->children);
  ASSERT_EQ(numbers.size(), 21u);
  EXPECT_EQ(numbers[10], "---");

  MenuPlacement p{MenuID::transport, 1, 21, "Part \u25B8 Part by Number", 0, 1};
  EXPECT_EQ(p.path(), (std::vector<std::string>{"Part", "Part by Number"}));
  MenuPlacement q = p;
  q.outerSubsection = 0;
  EXPECT_FALSE(p == q);
}

TEST(CommandTable, KeyMatching) {
  struct Case {
    const char* name;
    KeyEvent event;
    const char* expected;  // "" for none
  };
  const Case cases[] = {
      {"space",
       {true, KeyBinding::Key::named_(KeyBinding::Key::Named::space), 0, false, 0},
       "transport.toggle-play"},
      {"digit 3", {true, KeyBinding::Key::of("3"), 0, false, 0}, "part.key-3"},
      {"opt 0", {true, KeyBinding::Key::of("0"), KeyBinding::option, false, 0}, "part.key-20"},
      {"ctrl opt 4",
       {true, KeyBinding::Key::of("4"), KeyBinding::control | KeyBinding::option, false, 0},
       "track.solo-slot-4"},
      {"extra modifier", {true, KeyBinding::Key::of("k"), KeyBinding::command, false, 0}, ""},
      {"capital letter", {true, KeyBinding::Key::of("K"), 0, false, 0}, "mode.click"},
      {"key up", {false, KeyBinding::Key::of("k"), 0, false, 0}, ""},
      {"no key", {true, std::nullopt, 0, false, 0}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Command* command = table().commandMatching(c.event);
    EXPECT_EQ(command ? command->id.rawValue : "", c.expected);
  }
}

TEST(CommandGroups, SectionsFollowTheMenus) {
  struct Case {
    const char* id;
    CommandGroup group;
  };
  const Case cases[] = {{"app.settings", CommandGroup::app},
                        {"window.diagnostics", CommandGroup::app},
                        {"track.mute-slot-1", CommandGroup::slots},
                        {"tool.pointer", CommandGroup::retired},
                        {"player.show-on-stage", CommandGroup::band},
                        {"library.add-to-setlist", CommandGroup::setlist},
                        {"mode.crossfade-fader", CommandGroup::transport},
                        {"selection.show-in-list", CommandGroup::edit},
                        {"score.remove-barline", CommandGroup::app},
                        {"app.new-song", CommandGroup::file}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(CommandGroups::of(*table()[c.id]), c.group);
  }
  auto sections = CommandGroups::ordered(table());
  ASSERT_FALSE(sections.empty());
  EXPECT_EQ(sections.front().group, CommandGroup::file);
  size_t total = 0;
  for (const auto& s : sections) total += s.commands.size();
  EXPECT_EQ(total, 368u);
  for (const auto& s : sections) {
    if (s.group != CommandGroup::setlist) continue;
    EXPECT_EQ(s.commands.front().id.rawValue, "setlist.select");
  }
  EXPECT_TRUE(CommandGroups::ordered(CommandTable()).empty());
  EXPECT_FALSE(CommandGroups::fromRawValue("File"));
  EXPECT_TRUE(CommandTable::isOnStage(*table()["transport.toggle-play"]));
  EXPECT_FALSE(CommandTable::isOnStage(*table()["app.save"]));
  EXPECT_FALSE(CommandTable::isOnStage(*table()["view.theme-dark"]));
}

TEST(CommandVocabulary, ValuesAndEquality) {
  EXPECT_EQ(CommandID::layout("Stage"), CommandID::layout("stage"));
  EXPECT_EQ(CommandID::layout("My Set").rawValue, "view.layout-my set");
  EXPECT_EQ(CommandID::syncIn(ChaseSource::ltc).rawValue, "mode.sync-in-ltc");
  EXPECT_EQ(CommandID(""), CommandID(""));
  EXPECT_FALSE(CommandCategories::fromRawValue("Transport"));
  EXPECT_STREQ(CommandCategories::title(*CommandCategories::fromRawValue("mode")), "Modes");

  Uuid u = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  auto zero = CommandArgument::ofDouble(0.0);
  auto negativeZero = CommandArgument::ofDouble(-0.0);
  EXPECT_EQ(zero, negativeZero);
  EXPECT_EQ(zero.hash(), negativeZero.hash());
  auto nan = CommandArgument::ofDouble(std::nan(""));
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(CommandArgument::ofInt(3) == CommandArgument::ofIntDouble(3, 0.0));
  EXPECT_FALSE(CommandArgument::ofUuid(u) == CommandArgument::ofUuidInt(u, 0));
  EXPECT_FALSE(CommandInvocation("x") == CommandInvocation("x", CommandArgument::ofInt(0)));
  EXPECT_FALSE(CommandArgument::ofBool(true).intValue());
  EXPECT_EQ(CommandArgument::ofBool(false).boolValue(), std::optional<bool>(false));
  EXPECT_FALSE(CommandArgument::ofIntDouble(1, 2.0).intValue());
}

}  // namespace
}  // namespace tavrin

#include "TavrinCore/commands/CommandListing.h"

#include <fmt/format.h>

#include <array>
#include <map>
#include <memory>

#include "TavrinCore/commands/CommandDispatcher.h"
#include "TavrinCore/commands/CommandGroup.h"
#include "TavrinCore/commands/Texts.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"

namespace tavrin::CommandListing {

namespace {

std::string keyText(const Command& c) {
  return c.key ? c.key->notation() : "-";
}

std::string placementText(const std::optional<MenuPlacement>& p) {
  if (!p) return "-";
  std::string out = fmt::format("{} {} {}", MenuIDs::rawValue(p->menu), p->section, p->order);
  if (p->submenu) out += fmt::format(" [{}] {} {}", *p->submenu, p->subsection, p->outerSubsection);
  return out;
}

// Carries out the platform's own actions; stands in for the windows in listings.
class PlatformChain : public ResponderChain {
 public:
  bool canPerform(const std::string& action) const override {
    return platformImplementsAction(action);
  }
  void perform(const std::string&) override {}
};

void writeNodes(std::string& out, const std::vector<MenuNode>& nodes, int depth,
                const CommandDispatcher& dispatcher, const CommandState& state) {
  std::string indent(static_cast<size_t>(depth) * 2, ' ');
  for (const auto& node : nodes) {
    switch (node.kind) {
      case MenuNode::Kind::separator:
        out += indent + "---\n";
        break;
      case MenuNode::Kind::header:
        out += indent + "# " + node.title + "\n";
        break;
      case MenuNode::Kind::dynamic:
        out += indent + "* " + DynamicLists::title(node.list) + " <" +
               DynamicLists::rawValue(node.list) + ">\n";
        break;
      case MenuNode::Kind::submenu:
        out += indent + "> " + node.title + "\n";
        writeNodes(out, node.children, depth + 1, dispatcher, state);
        break;
      case MenuNode::Kind::item: {
        const Command& c = node.command;
        bool on = c.isOn && (*c.isOn)(state);
        std::string mark = "   ";
        std::string title = c.menuTitle.value_or(c.title);
        if (c.menuOnTitle) {
          if (on) title = *c.menuOnTitle;
        } else if (c.isOn) {
          mark = c.isRadio ? (on ? "(*)" : "( )") : (on ? "[x]" : "[ ]");
        }
        std::string line = indent + mark + " " + title;
        if (c.key) line += "  " + c.key->notation();
        if (!dispatcher.isAvailable(CommandInvocation(c.id), CommandDispatcher::Route::key)) {
          line += "  (disabled)";
        }
        out += line + "\n";
        break;
      }
    }
  }
}

struct BoolField {
  const char* name;
  bool CommandState::*member;
};
struct IntField {
  const char* name;
  int64_t CommandState::*member;
};

#define TAVRIN_BOOL(f) \
  { #f, &CommandState::f }
constexpr BoolField kBoolFields[] = {TAVRIN_BOOL(hasSong),
                                     TAVRIN_BOOL(hasSetlist),
                                     TAVRIN_BOOL(hasParts),
                                     TAVRIN_BOOL(isPlaying),
                                     TAVRIN_BOOL(clickOn),
                                     TAVRIN_BOOL(guideOn),
                                     TAVRIN_BOOL(vampOn),
                                     TAVRIN_BOOL(cycleOn),
                                     TAVRIN_BOOL(cycleRangeSet),
                                     TAVRIN_BOOL(liveCrossfadeOn),
                                     TAVRIN_BOOL(songQuantize),
                                     TAVRIN_BOOL(jumpWaiting),
                                     TAVRIN_BOOL(gestureInProgress),
                                     TAVRIN_BOOL(editorPresent),
                                     TAVRIN_BOOL(selectionLocked),
                                     TAVRIN_BOOL(performanceOn),
                                     TAVRIN_BOOL(stageMaximised),
                                     TAVRIN_BOOL(mixerMaximised),
                                     TAVRIN_BOOL(stageShown),
                                     TAVRIN_BOOL(bottomShown),
                                     TAVRIN_BOOL(inspectorsShown),
                                     TAVRIN_BOOL(listsShown),
                                     TAVRIN_BOOL(autosaveOn),
                                     TAVRIN_BOOL(helpPaneShown),
                                     TAVRIN_BOOL(keyboardSoundOn),
                                     TAVRIN_BOOL(canUndo),
                                     TAVRIN_BOOL(canRedo),
                                     TAVRIN_BOOL(clipboardEmpty),
                                     TAVRIN_BOOL(soundCheckRunning),
                                     TAVRIN_BOOL(stageMessageActive),
                                     TAVRIN_BOOL(setClockRunning),
                                     TAVRIN_BOOL(setlistMenuTarget),
                                     TAVRIN_BOOL(playerSelected),
                                     TAVRIN_BOOL(followOn),
                                     TAVRIN_BOOL(gainLinesOn),
                                     TAVRIN_BOOL(timecodeRuler),
                                     TAVRIN_BOOL(scoreBarsOn),
                                     TAVRIN_BOOL(scoreFollowsPlayer),
                                     TAVRIN_BOOL(textApplyAvailable),
                                     TAVRIN_BOOL(canRevertLastSaved),
                                     TAVRIN_BOOL(canRevertLastOpened),
                                     TAVRIN_BOOL(tapMode),
                                     TAVRIN_BOOL(recordingChords)};
#undef TAVRIN_BOOL
constexpr IntField kIntFields[] = {{"countInBars", &CommandState::countInBars},
                                   {"liveCrossfadeBars", &CommandState::liveCrossfadeBars},
                                   {"librarySelectionCount", &CommandState::librarySelectionCount}};

}  // namespace

bool platformImplementsAction(std::string_view action) {
  // Hiding other applications and showing them again have no receiver on
  // this system; everything else has one.
  static constexpr std::array<std::string_view, 13> implemented{"undo:",
                                                                "redo:",
                                                                "cut:",
                                                                "copy:",
                                                                "paste:",
                                                                "selectAll:",
                                                                "performClose:",
                                                                "orderFrontStandardAboutPanel:",
                                                                "hide:",
                                                                "terminate:",
                                                                "performMiniaturize:",
                                                                "performZoom:",
                                                                "arrangeInFront:"};
  for (auto a : implemented) {
    if (a == action) return true;
  }
  return false;
}

std::string table(const CommandTable& table) {
  std::string out;
  for (const auto& c : table.commands()) {
    std::string contexts;
    for (auto t : c.contexts) {
      if (!contexts.empty()) contexts += ",";
      contexts += ContextTargets::rawValue(t);
    }
    std::string flags;
    if (c.isRadio) flags += "radio ";
    if (c.firesWhileEditing) flags += "editing ";
    if (c.repeats) flags += "repeats ";
    if (!flags.empty()) flags.pop_back();
    out += fmt::format(
        "{} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {}\n", c.id.rawValue,
        c.title, CommandCategories::rawValue(c.category), keyText(c), placementText(c.menu),
        c.menuTitle.value_or("-"), c.menuOnTitle.value_or("-"),
        c.argument ? ArgumentKinds::name(*c.argument) : "-", contexts.empty() ? "-" : contexts,
        c.availableRuleName, c.onRuleName.empty() ? "-" : c.onRuleName,
        c.argumentRuleName.empty() ? "-" : c.argumentRuleName, flags.empty() ? "-" : flags,
        c.responderSelector.value_or(c.standardSelector.value_or("-")), c.symbol.value_or("-"));
  }
  return out;
}

std::string menus(const CommandTable& table, const CommandState& state) {
  CommandDispatcher dispatcher(table);
  PlatformChain chain;
  dispatcher.responderChain = &chain;
  auto shared = std::make_shared<const CommandState>(state);
  dispatcher.state = [shared] { return shared; };
  // Every command the application binds a handler for; those that only name
  // a standard action depend on the platform carrying it out.
  for (const auto& c : table.commands()) {
    if (!c.standardSelector) dispatcher.bind(c.id, [](const std::optional<CommandArgument>&) {});
  }
  std::string out;
  auto tree = table.menuTree();
  for (auto menu : MenuIDs::allCases()) {
    out += "== " + MenuIDs::title(menu) + "\n";
    auto it = tree.find(menu);
    if (it != tree.end()) writeNodes(out, it->second, 1, dispatcher, state);
  }
  return out;
}

std::string keyCommands(const CommandTable& table) {
  std::string out;
  for (const auto& section : CommandGroups::ordered(table)) {
    out += "== " + CommandGroups::title(section.group) + "\n";
    for (const auto& c : section.commands) {
      out += "  " + c.title + "  " + keyText(c) + "\n";
    }
  }
  return out;
}

CommandState stateFromJson(std::string_view text) {
  json::Value value = json::Value::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) throw Error(texts::commands::kStateNotObject);
  CommandState state;
  for (const auto& [key, field] : value.items()) {
    bool known = false;
    for (const auto& f : kBoolFields) {
      if (key == f.name) {
        if (!field.is_boolean()) throw Error(fmt::format(texts::commands::kStateNotBoolean, key));
        state.*(f.member) = field.get<bool>();
        known = true;
      }
    }
    for (const auto& f : kIntFields) {
      if (key == f.name) {
        if (!field.is_number_integer())
          throw Error(fmt::format(texts::commands::kStateNotInteger, key));
        state.*(f.member) = field.get<int64_t>();
        known = true;
      }
    }
    if (key == "layoutName") {
      if (!field.is_string()) throw Error(fmt::format(texts::commands::kStateNotText, key));
      state.layoutName = field.get<std::string>();
      known = true;
    }
    if (!known) throw Error(fmt::format(texts::commands::kStateUnknownField, key));
  }
  return state;
}

}  // namespace tavrin::CommandListing

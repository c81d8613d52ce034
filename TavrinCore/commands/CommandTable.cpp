#include "TavrinCore/commands/CommandTable.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "TavrinCore/commands/PerformanceLock.h"
#include "TavrinCore/commands/Texts.h"
#include "TavrinCore/platform/AppName.h"

namespace tavrin {

namespace {

constexpr std::array<const char*, 10> kMenuRaw{"app",       "file", "edit", "setlist", "song",
                                               "transport", "band", "view", "window",  "help"};
constexpr std::array<const char*, 8> kListRaw{"setlist",         "parts",   "recent",
                                              "masterLanes",     "songEnd", "songCrossfade",
                                              "songBackToTempo", "layouts"};

}  // namespace

namespace MenuIDs {
const std::vector<MenuID>& allCases() {
  static const std::vector<MenuID> all = [] {
    std::vector<MenuID> out;
    for (size_t i = 0; i < kMenuRaw.size(); ++i) out.push_back(static_cast<MenuID>(i));
    return out;
  }();
  return all;
}
const char* rawValue(MenuID m) {
  return kMenuRaw[static_cast<size_t>(m)];
}
std::string title(MenuID m) {
  using namespace texts::commands;
  switch (m) {
    case MenuID::app:
      return AppName::mac;
    case MenuID::file:
      return kFileMenu;
    case MenuID::edit:
      return kEditMenu;
    case MenuID::setlist:
      return kSetlistMenu;
    case MenuID::song:
      return kSongMenu;
    case MenuID::transport:
      return kTransportMenu;
    case MenuID::band:
      return AppWords::band;
    case MenuID::view:
      return kViewMenu;
    case MenuID::window:
      return kWindowMenu;
    case MenuID::help:
      return kHelpMenu;
  }
  return "";
}
std::optional<MenuID> fromRawValue(std::string_view raw) {
  for (size_t i = 0; i < kMenuRaw.size(); ++i) {
    if (raw == kMenuRaw[i]) return static_cast<MenuID>(i);
  }
  return std::nullopt;
}
}  // namespace MenuIDs

std::vector<std::string> MenuPlacement::path() const {
  std::vector<std::string> out;
  if (!submenu) return out;
  std::string_view rest = *submenu;
  std::string_view sep = separator;
  while (true) {
    auto at = rest.find(sep);
    if (at == std::string_view::npos) {
      out.emplace_back(rest);
      break;
    }
    out.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + sep.size());
  }
  return out;
}

namespace DynamicLists {
const std::vector<DynamicList>& allCases() {
  static const std::vector<DynamicList> all = [] {
    std::vector<DynamicList> out;
    for (size_t i = 0; i < kListRaw.size(); ++i) out.push_back(static_cast<DynamicList>(i));
    return out;
  }();
  return all;
}
const char* rawValue(DynamicList l) {
  return kListRaw[static_cast<size_t>(l)];
}
std::optional<DynamicList> fromRawValue(std::string_view raw) {
  for (size_t i = 0; i < kListRaw.size(); ++i) {
    if (raw == kListRaw[i]) return static_cast<DynamicList>(i);
  }
  return std::nullopt;
}
const char* title(DynamicList l) {
  using namespace texts::commands;
  static constexpr std::array<const char*, 8> titles{kGoToSong,        kGoToPart,   kOpenRecent,
                                                     kMasterLanes,     kAtEnd,      kCrossfade,
                                                     kBackToSongTempo, kYourLayouts};
  return titles[static_cast<size_t>(l)];
}
CommandID command(DynamicList l) {
  switch (l) {
    case DynamicList::setlist:
      return "setlist.select";
    case DynamicList::parts:
      return "part.jump";
    case DynamicList::recent:
      return CommandID::openRecent;
    case DynamicList::masterLanes:
      return CommandID::masterRow;
    case DynamicList::songEnd:
      return "setlist.at-end-stop";
    case DynamicList::songCrossfade:
      return "setlist.crossfade";
    case DynamicList::songBackToTempo:
      return "setlist.back-to-song-tempo";
    case DynamicList::layouts:
      return CommandID::customLayout;
  }
  return {};
}
bool isInline(DynamicList l) {
  return l == DynamicList::layouts;
}
bool isContextBuilt(DynamicList l) {
  return l == DynamicList::songEnd || l == DynamicList::songCrossfade ||
         l == DynamicList::songBackToTempo;
}
std::vector<std::string> titles(DynamicList l, const CommandState& state) {
  switch (l) {
    case DynamicList::setlist:
      return state.setlistTitles;
    case DynamicList::parts:
      return state.partNames;
    case DynamicList::recent: {
      // The file name of each recent document, as the recent list shows it.
      std::vector<std::string> out;
      for (const auto& path : state.recentDocuments) {
        auto slash = path.find_last_of('/');
        out.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
      }
      return out;
    }
    case DynamicList::masterLanes: {
      std::vector<std::string> out;
      for (const auto& row : state.masterRows) out.push_back(row.title);
      return out;
    }
    case DynamicList::layouts:
      return state.customLayoutNames;
    default:
      return {};
  }
}
CommandArgument argument(DynamicList l, int64_t index, const CommandState& state) {
  if (index >= 0) {
    auto i = static_cast<size_t>(index);
    if (l == DynamicList::masterLanes && i < state.masterRows.size()) {
      return CommandArgument::ofString(state.masterRows[i].key);
    }
    if (l == DynamicList::layouts && i < state.customLayoutNames.size()) {
      return CommandArgument::ofString(state.customLayoutNames[i]);
    }
  }
  return CommandArgument::ofInt(index);
}
}  // namespace DynamicLists

CommandTable::CommandTable(std::vector<Command> commands) : commands_(std::move(commands)) {
  byID_.reserve(commands_.size());
  for (size_t i = 0; i < commands_.size(); ++i) byID_.try_emplace(commands_[i].id, i);
}

const Command* CommandTable::operator[](const CommandID& id) const {
  auto it = byID_.find(id);
  return it == byID_.end() ? nullptr : &commands_[it->second];
}

namespace {

struct Entry {
  int64_t group;
  int64_t order;
  MenuNode node;
};

std::vector<MenuNode> nodesAt(const std::vector<const Command*>& records, size_t depth) {
  std::vector<const Command*> sorted = records;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Command* a, const Command* b) {
    return a->menu->order < b->menu->order;
  });
  struct Group {
    std::string title;
    int64_t key;
    int64_t order;
    std::vector<const Command*> records;
  };
  std::vector<Entry> here;
  std::vector<Group> groups;
  for (const Command* c : sorted) {
    auto path = c->menu->path();
    if (path.size() > depth) {
      const std::string& title = path[depth];
      auto it = std::find_if(groups.begin(), groups.end(),
                             [&](const Group& g) { return g.title == title; });
      if (it == groups.end()) {
        groups.push_back({title, depth == 0 ? 0 : c->menu->outerSubsection, c->menu->order, {}});
        it = groups.end() - 1;
      }
      it->records.push_back(c);
      continue;
    }
    MenuNode node;
    node.kind = MenuNode::Kind::item;
    for (auto list : DynamicLists::allCases()) {
      if (DynamicLists::command(list) == c->id) {
        node.kind = MenuNode::Kind::dynamic;
        node.list = list;
        break;
      }
    }
    if (node.kind == MenuNode::Kind::item) node.command = *c;
    here.push_back({depth == 0 ? 0 : c->menu->subsection, c->menu->order, std::move(node)});
  }
  for (auto& g : groups) {
    MenuNode node;
    node.kind = MenuNode::Kind::submenu;
    node.title = g.title;
    node.children = nodesAt(g.records, depth + 1);
    here.push_back({g.key, g.order, std::move(node)});
  }
  std::stable_sort(here.begin(), here.end(), [](const Entry& a, const Entry& b) {
    return a.group != b.group ? a.group < b.group : a.order < b.order;
  });
  std::vector<MenuNode> out;
  for (size_t i = 0; i < here.size(); ++i) {
    if (i > 0 && here[i].group != here[i - 1].group) out.push_back(MenuNode{});
    out.push_back(std::move(here[i].node));
  }
  return out;
}

}  // namespace

std::map<MenuID, std::vector<MenuNode>> CommandTable::menuTree() const {
  std::map<MenuID, std::vector<MenuNode>> tree;
  const auto& headers = menuSectionHeaders();
  for (auto menu : MenuIDs::allCases()) {
    std::vector<const Command*> records;
    for (const auto& c : commands_) {
      if (c.menu && c.menu->menu == menu) records.push_back(&c);
    }
    if (records.empty()) continue;
    std::vector<int64_t> sections;
    for (const Command* c : records) sections.push_back(c->menu->section);
    std::sort(sections.begin(), sections.end());
    sections.erase(std::unique(sections.begin(), sections.end()), sections.end());
    std::vector<MenuNode> nodes;
    auto menuHeaders = headers.find(menu);
    for (size_t k = 0; k < sections.size(); ++k) {
      if (k > 0) nodes.push_back(MenuNode{});
      if (menuHeaders != headers.end()) {
        auto h = menuHeaders->second.find(sections[k]);
        if (h != menuHeaders->second.end()) {
          MenuNode header;
          header.kind = MenuNode::Kind::header;
          header.title = h->second;
          nodes.push_back(std::move(header));
        }
      }
      std::vector<const Command*> inSection;
      for (const Command* c : records) {
        if (c->menu->section == sections[k]) inSection.push_back(c);
      }
      for (auto& n : nodesAt(inSection, 0)) nodes.push_back(std::move(n));
    }
    tree.emplace(menu, std::move(nodes));
  }
  return tree;
}

bool keyMatches(const KeyBinding& binding, const KeyEvent& event) {
  return event.isKeyDown && event.key && event.modifiers == binding.modifiers &&
         *event.key == binding.key;
}

const Command* CommandTable::commandMatching(const KeyEvent& event) const {
  if (!event.isKeyDown || !event.key) return nullptr;
  for (const auto& c : commands_) {
    if (c.key && keyMatches(*c.key, event)) return &c;
  }
  return nullptr;
}

bool CommandTable::isOnStage(const Command& command) {
  return PerformanceLock::allows(command.id, PerformanceKeys::all) &&
         command.category != CommandCategory::app &&
         command.id.rawValue.rfind("view.theme-", 0) != 0;
}

const CommandTable& CommandTable::all() {
  static const CommandTable table(defaultCommands());
  return table;
}

namespace {
std::optional<CommandTable>& currentSlot() {
  static std::optional<CommandTable> slot;
  return slot;
}
}  // namespace

const CommandTable& CommandTable::current() {
  auto& slot = currentSlot();
  if (!slot) slot = all();
  return *slot;
}

void CommandTable::setCurrent(CommandTable table) {
  currentSlot() = std::move(table);
}

std::vector<Command> CommandTable::applyingMenuSymbols(std::vector<Command> commands) {
  const auto& symbols = menuSymbols();
  for (auto& c : commands) {
    if (c.symbol) continue;
    auto it = symbols.find(c.id);
    if (it != symbols.end()) c.symbol = it->second;
  }
  return commands;
}

const std::unordered_map<CommandID, std::string>& CommandTable::menuSymbols() {
  static const std::unordered_map<CommandID, std::string> symbols{
      {"transport.panic", "stop.circle"},
      {"transport.midi-panic", "pianokeys"},
      {"transport.cancel-jump", "xmark.circle"},
      {"transport.tap-tempo", "hand.tap.fill"},
      {"transport.back-to-song-tempo", "arrow.uturn.backward"},
      {"transport.tempo-up", "plus.circle"},
      {"transport.tempo-down", "minus.circle"},
      {"transport.key-up", "chevron.up.circle"},
      {"transport.key-down", "chevron.down.circle"},
      {"transport.go-to-position", "location"},
      {"mode.click", "metronome"},
      {"mode.guide", "person.wave.2"},
      {"mode.live-crossfade", "arrow.left.arrow.right"},
      {"mode.crossfade-fader", "slider.horizontal.3"},
      {"mode.cycle", "repeat"},
      {"mode.vamp", "arrow.triangle.2.circlepath"},
      {"song.detect-tempo", "waveform.badge.magnifyingglass"},
      {"app.key-commands", "keyboard"},
      {"app.print-key-commands", "printer"},
      {"app.check-for-updates", "arrow.down.circle"},
      {"app.send-feedback", "envelope"},
      {"app.collect-show", "shippingbox"},
      {"app.preflight", "checklist"},
      {"app.archive-show", "archivebox"},
      {"app.clean-up-show", "trash"},
      {"app.prepare-show", "gearshape.2"},
      {"app.export-set-sheet", "doc.text"},
      {"band.message", "text.bubble"},
      {"band.clear-message", "xmark.circle"},
      {"transport.reset-set-clock", "clock.arrow.circlepath"},
      {"app.export-song", "square.and.arrow.up"},
      {"app.export-lyrics", "square.and.arrow.up"},
      {"app.export-ltc", "waveform"},
      {"app.import-audio", "square.and.arrow.down"},
      {"app.import-lyrics", "square.and.arrow.down"},
      {"app.import-parts", "square.and.arrow.down"},
      {"app.import-midi", "square.and.arrow.down"},
  };
  return symbols;
}

const std::vector<std::string>& CommandTable::layoutSymbols() {
  static const std::vector<std::string> symbols{"music.mic", "opticaldisc", "square.and.pencil"};
  return symbols;
}

const std::map<MenuID, std::map<int64_t, std::string>>& CommandTable::menuSectionHeaders() {
  static const std::map<MenuID, std::map<int64_t, std::string>> headers{
      {MenuID::file, {{2, AppWords::show}, {3, texts::commands::kSongHeader}}}};
  return headers;
}

}  // namespace tavrin

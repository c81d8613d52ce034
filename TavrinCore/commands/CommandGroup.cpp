#include "TavrinCore/commands/CommandGroup.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "TavrinCore/platform/AppName.h"

namespace tavrin::CommandGroups {

namespace {

constexpr std::array<const char*, 10> kRaw{"file", "edit", "setlist", "song", "transport",
                                           "band", "view", "slots",   "app",  "retired"};
constexpr std::array<const char*, 10> kTitles{"File",        "Edit",   "Setlist", "Song",
                                              "Transport",   "",       "View",    "Key Slots",
                                              "Application", "Retired"};

// Places commands that stand in no menu after every placed one.
constexpr int64_t kUnplaced = (int64_t{1} << 62) - 1;

void number(const std::vector<MenuNode>& nodes, int64_t& counter,
            std::unordered_map<CommandID, int64_t>& numbers) {
  for (const auto& node : nodes) {
    switch (node.kind) {
      case MenuNode::Kind::item:
        numbers[node.command.id] = counter++;
        break;
      case MenuNode::Kind::dynamic:
        numbers[DynamicLists::command(node.list)] = counter++;
        break;
      case MenuNode::Kind::submenu:
        number(node.children, counter, numbers);
        break;
      default:
        break;
    }
  }
}

}  // namespace

const std::vector<CommandGroup>& allCases() {
  static const std::vector<CommandGroup> all = [] {
    std::vector<CommandGroup> out;
    for (size_t i = 0; i < kRaw.size(); ++i) out.push_back(static_cast<CommandGroup>(i));
    return out;
  }();
  return all;
}
const char* rawValue(CommandGroup g) {
  return kRaw[static_cast<size_t>(g)];
}
std::string title(CommandGroup g) {
  if (g == CommandGroup::band) return AppWords::band;
  return kTitles[static_cast<size_t>(g)];
}
std::optional<CommandGroup> fromRawValue(std::string_view raw) {
  for (size_t i = 0; i < kRaw.size(); ++i) {
    if (raw == kRaw[i]) return static_cast<CommandGroup>(i);
  }
  return std::nullopt;
}

CommandGroup of(const Command& command) {
  if (command.category == CommandCategory::slots) return CommandGroup::slots;
  if (command.category == CommandCategory::retired) return CommandGroup::retired;
  if (command.menu) {
    switch (command.menu->menu) {
      case MenuID::app:
        return CommandGroup::app;
      case MenuID::file:
        return CommandGroup::file;
      case MenuID::edit:
        return CommandGroup::edit;
      case MenuID::setlist:
        return CommandGroup::setlist;
      case MenuID::song:
        return CommandGroup::song;
      case MenuID::transport:
        return CommandGroup::transport;
      case MenuID::band:
        return CommandGroup::band;
      case MenuID::view:
        return CommandGroup::view;
      case MenuID::window:
        return CommandGroup::app;
      case MenuID::help:
        return CommandGroup::app;
    }
  }
  // The first non-empty dot-separated word names the family.
  std::string_view raw = command.id.rawValue;
  std::string_view word;
  size_t start = 0;
  while (start <= raw.size()) {
    size_t end = raw.find('.', start);
    if (end == std::string_view::npos) end = raw.size();
    if (end > start) {
      word = raw.substr(start, end - start);
      break;
    }
    start = end + 1;
  }
  if (word == "band" || word == "player") return CommandGroup::band;
  if (word == "setlist" || word == "library") return CommandGroup::setlist;
  if (word == "transport" || word == "part" || word == "mode") return CommandGroup::transport;
  if (word == "edit" || word == "selection") return CommandGroup::edit;
  if (word == "song" || word == "track") return CommandGroup::song;
  if (word == "view") return CommandGroup::view;
  return CommandGroup::app;
}

std::vector<Section> ordered(const CommandTable& table) {
  std::unordered_map<CommandID, int64_t> numbers;
  int64_t counter = 0;
  auto tree = table.menuTree();
  for (auto menu : MenuIDs::allCases()) {
    auto it = tree.find(menu);
    if (it != tree.end()) number(it->second, counter, numbers);
  }
  std::vector<Section> sections;
  const auto& commands = table.commands();
  for (auto group : allCases()) {
    std::vector<std::pair<int64_t, size_t>> keyed;
    for (size_t i = 0; i < commands.size(); ++i) {
      if (of(commands[i]) != group) continue;
      auto n = numbers.find(commands[i].id);
      int64_t key = n != numbers.end() ? n->second : static_cast<int64_t>(i) + kUnplaced;
      keyed.emplace_back(key, i);
    }
    if (keyed.empty()) continue;
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Section section{group, {}};
    for (const auto& [key, index] : keyed) section.commands.push_back(commands[index]);
    sections.push_back(std::move(section));
  }
  return sections;
}

}  // namespace tavrin::CommandGroups

// The command road against plain containers, in one run: the key verdict
// over the whole table against a plain walk over its (key, modifiers) pairs,
// and a perform with an empty handler against two hash-map probes. The menu
// tree and the validation of a whole menu are measured against a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "TavrinCore/commands/CommandDispatcher.h"
#include "TavrinCore/commands/CommandTable.h"

namespace {

using namespace tavrin;

std::vector<KeyEvent> keyEvents() {
  using K = KeyBinding::Key;
  return {
      {true, K::named_(K::Named::space), 0, false, 0},  // bound, early in the table
      {true, K::of("4"), KeyBinding::control | KeyBinding::option, false, 0},  // bound, late
      {true, K::of("q"), KeyBinding::shift, false, 0},  // unbound: walks every row
      {true, K::of("k"), 0, true, 0},                   // a repeat of a bound key
  };
}

CommandDispatcher& dispatcher() {
  static CommandDispatcher* d = [] {
    auto* out = new CommandDispatcher(CommandTable::all());
    auto state = std::make_shared<CommandState>();
    state->hasSong = true;
    state->editorPresent = true;
    state->hasParts = true;
    state->partNames = {"A", "B", "C", "D"};
    state->keySlotsUsed = {4};
    std::shared_ptr<const CommandState> shared = state;
    out->state = [shared] { return shared; };
    for (const auto& c : CommandTable::all().commands()) {
      out->bind(c.id, [](const std::optional<CommandArgument>&) {});
    }
    return out;
  }();
  return *d;
}

void BM_KeyVerdict(benchmark::State& state) {
  auto& d = dispatcher();
  auto events = keyEvents();
  for (auto _ : state) {
    for (const auto& e : events) benchmark::DoNotOptimize(d.verdict(e));
  }
}
BENCHMARK(BM_KeyVerdict);

void BM_PlainKeyWalk(benchmark::State& state) {
  std::vector<std::pair<KeyBinding::Key, uint8_t>> pairs;
  for (const auto& c : CommandTable::all().commands()) {
    if (c.key)
      pairs.emplace_back(c.key->key, c.key->modifiers);
    else
      pairs.emplace_back(KeyBinding::Key::named_(KeyBinding::Key::Named::home), 0xFF);
  }
  auto events = keyEvents();
  for (auto _ : state) {
    for (const auto& e : events) {
      size_t found = pairs.size();
      for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].second == e.modifiers && pairs[i].first == *e.key) {
          found = i;
          break;
        }
      }
      benchmark::DoNotOptimize(found);
    }
  }
}
BENCHMARK(BM_PlainKeyWalk);

void BM_PerformEmptyHandler(benchmark::State& state) {
  auto& d = dispatcher();
  CommandInvocation invocation("transport.toggle-play");
  for (auto _ : state) {
    benchmark::DoNotOptimize(d.perform(invocation, CommandDispatcher::Route::button));
  }
}
BENCHMARK(BM_PerformEmptyHandler);

void BM_TwoMapProbes(benchmark::State& state) {
  std::unordered_map<std::string, size_t> index;
  std::unordered_map<std::string, int> handlers;
  size_t i = 0;
  for (const auto& c : CommandTable::all().commands()) {
    index[c.id.rawValue] = i++;
    handlers[c.id.rawValue] = 1;
  }
  std::string id = "transport.toggle-play";
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.find(id));
    benchmark::DoNotOptimize(handlers.find(id));
  }
}
BENCHMARK(BM_TwoMapProbes);

// Share of a 16.7 ms frame: menuTree() must stay under 5 %.
void BM_MenuTree(benchmark::State& state) {
  const auto& table = CommandTable::all();
  for (auto _ : state) benchmark::DoNotOptimize(table.menuTree());
}
BENCHMARK(BM_MenuTree)->Unit(benchmark::kMicrosecond);

void collect(const std::vector<MenuNode>& nodes, std::vector<CommandInvocation>& out) {
  for (const auto& n : nodes) {
    if (n.kind == MenuNode::Kind::item) out.emplace_back(n.command.id);
    if (n.kind == MenuNode::Kind::submenu) collect(n.children, out);
  }
}

// Share of a 16.7 ms frame: validating every item of the Song menu from one
// cached state must stay under 2 %.
void BM_ValidateSongMenu(benchmark::State& state) {
  auto& d = dispatcher();
  std::vector<CommandInvocation> items;
  collect(CommandTable::all().menuTree().at(MenuID::song), items);
  for (auto _ : state) {
    for (const auto& item : items) {
      benchmark::DoNotOptimize(d.isAvailable(item, CommandDispatcher::Route::key));
    }
  }
  state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_ValidateSongMenu)->Unit(benchmark::kMicrosecond);

}  // namespace

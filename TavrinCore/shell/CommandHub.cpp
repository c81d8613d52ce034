#include "TavrinCore/shell/CommandHub.h"

#include <fmt/format.h>

#include <system_error>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/platform/AppName.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/shell/Texts.h"
#include "TavrinCore/showfiles/ShowFiles.h"

namespace tavrin::app {

namespace {

std::vector<std::optional<KeyBinding>> keysOf(const CommandTable& table) {
  std::vector<std::optional<KeyBinding>> keys;
  for (const auto& command : table.commands()) keys.push_back(command.key);
  return keys;
}

}  // namespace

CommandHub::CommandHub(MainQueue& queue, HubPrompts& prompts, ShowFileCommands& showFiles)
    : queue_(queue), prompts_(prompts), showFiles_(showFiles) {
  commands = std::make_shared<CommandDispatcher>(CommandTable::current());
  stateCache = std::make_unique<CommandStateCache>([this] { return makeCommandState(); }, queue);
  std::weak_ptr<CommandDispatcher> weak = commands;
  CommandStateCache* cache = stateCache.get();
  commands->state = [weak, cache] {
    auto dispatcher = weak.lock();
    return cache->state(dispatcher ? dispatcher->performCount() : 0);
  };
}

CommandHub::~CommandHub() {
  *alive_ = false;
  // The dispatcher may outlive the hub in a menu's bridge: its state must not
  // reach the cache that goes now.
  commands->state = nullptr;
}

CommandState CommandHub::makeCommandState() const {
  CommandState state;
  if (auto engine = engine_.lock()) {
    state.hasSong = engine->songs().hasSong();
    state.isPlaying = engine->state().isPlaying;
    state.countInBars = engine->state().song.countInBars;
  }
  state.performanceOn = performance.on;
  return state;
}

void CommandHub::start(MenuHost& menus) {
  menus_ = &menus;
  menus.installBar(commands->table(), commands);
}

void CommandHub::installTable(CommandTable table) {
  const bool keysChanged = keysOf(table) != keysOf(commands->table());
  CommandTable::setCurrent(table);
  commands->setTable(std::move(table));
  stateCache->invalidate();
  if (!keysChanged || menus_ == nullptr) return;
  std::weak_ptr<bool> alive = alive_;
  queue_.post([this, alive] {
    if (alive.expired() || menus_ == nullptr) return;
    menus_->installBar(commands->table(), commands);
  });
}

void CommandHub::noteBecameActive(const std::string& reason) {
  (void)reason;  // The bar is checked the same whatever brought the application forward.
  if (menus_ == nullptr || menus_->barIntact()) return;
  menus_->installBar(commands->table(), commands);
}

void CommandHub::openFiles(const std::vector<std::filesystem::path>& files) {
  if (!isLaunched) {
    pendingDocuments.insert(pendingDocuments.end(), files.begin(), files.end());
    return;
  }
  open(files);
}

std::optional<std::filesystem::path> CommandHub::takePendingShow() {
  for (auto it = pendingDocuments.begin(); it != pendingDocuments.end(); ++it) {
    if (!ShowFiles::isSetlistFile(*it)) continue;
    std::filesystem::path show = *it;
    pendingDocuments.erase(it);
    return show;
  }
  return std::nullopt;
}

void CommandHub::openQueuedFiles() {
  isLaunched = true;
  std::vector<std::filesystem::path> files;
  files.swap(pendingDocuments);
  if (files.empty()) return;
  drainingLaunchDocuments = true;
  open(files);
  drainingLaunchDocuments = false;
}

void CommandHub::open(const std::vector<std::filesystem::path>& files) {
  if (files.empty()) return;
  size_t chosen = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (ShowFiles::isSetlistFile(files[i])) {
      chosen = i;
      break;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (i != chosen && log) log(fmt::format(texts::shell::kLeftOut, files[i].string()));
  }
  const auto& file = files[chosen];
  std::error_code error;
  if (!std::filesystem::exists(file, error)) {
    showNotice(fmt::format(texts::shell::kNoLongerThere, file.filename().string()),
               texts::shell::kCannotOpen);
    return;
  }
  if (!showFiles_.settleUnsavedChanges()) return;
  try {
    showFiles_.open(file);
  } catch (const Error& failure) {
    showNotice(failure.what(), texts::shell::kCannotOpen);
  }
}

void CommandHub::showNotice(const std::string& informative, const std::string& message) {
  prompts_.notice(message, informative);
}

void CommandHub::attach(const std::shared_ptr<MultitrackEngine>& engine) {
  engine_ = engine;
  std::weak_ptr<MultitrackEngine> weak = engine;
  commands->bind(CommandID("transport.toggle-play"), [weak](const auto&) {
    if (auto e = weak.lock()) e->transport().togglePlay();
  });
  // No count-in forced or forbidden: the song decides at its start.
  commands->bind(CommandID("transport.play"), [weak](const auto&) {
    if (auto e = weak.lock()) e->transport().play(std::nullopt);
  });
  commands->bind(CommandID("transport.stop"), [weak](const auto&) {
    if (auto e = weak.lock()) e->transport().stop();
  });
  log = [weak](const std::string& line) {
    if (auto e = weak.lock()) e->appendLog(line);
  };
  stateCache->invalidate();
}

bool CommandHub::confirmQuitOnStage() {
  if (performance.on) {
    auto engine = engine_.lock();
    const bool running =
        engine && (engine->state().isPlaying || engine->transport().isCountingIn());
    const bool quit =
        prompts_.ask(fmt::format(texts::shell::kQuitOnStageTitle, AppName::mac),
                     running ? texts::shell::kQuitWhilePlaying : texts::shell::kQuitWhileStopped,
                     texts::shell::kQuit, texts::shell::kCancel);
    if (!quit) return false;
  }
  return showFiles_.settleUnsavedChanges();
}

}  // namespace tavrin::app

#include "TavrinCore/platform/ProcessTempFolder.h"

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Process.h"
#include "TavrinCore/platform/SerialQueue.h"
#include "TavrinCore/platform/SystemLog.h"
#include "TavrinCore/platform/TempBase.h"
#include "TavrinCore/platform/Texts.h"

namespace tavrin {

namespace fs = std::filesystem;
namespace T = texts::platform;

using State = ProcessTempFolder::State;

State::State(bool installsExitHook, Log log)
    : installsExitHook_(installsExitHook), log_(std::move(log)) {
  if (!log_) log_ = [](const std::string& sentence) { systemLog(sentence); };
}

State::~State() = default;

State& State::shared() {
  static State state(true);
  return state;
}

bool State::registerFolder(const std::string& prefix, const fs::path& folder) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!registered_) {
    registered_ = true;
    // The shared registry outlives the hook: it was made before the hook was
    // registered, so it is destroyed after the hook has run.
    if (installsExitHook_) std::atexit([] { State::shared().removeAll(); });
  }
  const bool isNew = prefixes_.insert(prefix).second;
  if (isNew) folders_.push_back(folder);
  return isNew;
}

void State::removeAll() {
  std::vector<fs::path> folders;
  {
    std::lock_guard<std::mutex> guard(lock_);
    folders.swap(folders_);
  }
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::remove_all(folder, ec);  // at exit nobody is left to tell
  }
}

void State::sweepInBackground(const std::string& prefix, const fs::path& in, int32_t except) {
  SerialQueue* queue;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!sweeper_) sweeper_ = std::make_unique<SerialQueue>("tavrin.tempfolders.sweep");
    ++sweepsStarted_;
    queue = sweeper_.get();
  }
  Log log = log_;
  queue->async(
      [prefix, in, except, log] { ProcessTempFolder::sweepAndLog(prefix, in, except, log); });
}

void State::waitForSweeps() {
  SerialQueue* queue;
  {
    std::lock_guard<std::mutex> guard(lock_);
    queue = sweeper_.get();
  }
  if (queue) queue->waitUntilIdle();
}

std::vector<fs::path> State::folders() const {
  std::lock_guard<std::mutex> guard(lock_);
  return folders_;
}

bool State::registered() const {
  std::lock_guard<std::mutex> guard(lock_);
  return registered_;
}

int State::sweepsStarted() const {
  std::lock_guard<std::mutex> guard(lock_);
  return sweepsStarted_;
}

fs::path ProcessTempFolder::make(const std::string& prefix) {
  return make(prefix, privateTempBase(), State::shared());
}

fs::path ProcessTempFolder::make(const std::string& prefix, const fs::path& base, State& state) {
  const int32_t pid = process::currentId();
  const fs::path folder = base / (prefix + std::to_string(pid));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder))
    throw Error(fmt::format(fmt::runtime(T::kTempFolderFailed), folder.string(),
                            ec ? ec.message() : std::string("not a folder")));
  if (state.registerFolder(prefix, folder)) state.sweepInBackground(prefix, base, pid);
  return folder;
}

namespace {

// The process id in a folder name: plain ASCII digits that fit 32 bits.
std::optional<int32_t> pidInName(std::string_view rest) {
  if (rest.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

std::vector<fs::path> ProcessTempFolder::sweep(const std::string& prefix, const fs::path& folder,
                                               int32_t except,
                                               const std::function<bool(int32_t)>& isGone) {
  std::vector<fs::path> removed;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return removed;  // an unlistable folder holds nothing to sweep
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path entry = it->path();
    const std::string name = entry.filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::optional<int32_t> pid = pidInName(std::string_view(name).substr(prefix.size()));
    if (!pid || *pid < 1 || *pid == except || !isGone(*pid)) continue;
    // Only real folders: a plain file or a link of that name is left alone.
    std::error_code statError;
    if (!fs::is_directory(fs::symlink_status(entry, statError))) continue;
    std::error_code removeError;
    fs::remove_all(entry, removeError);
    if (!removeError) removed.push_back(entry);  // a folder that will not go is skipped
  }
  return removed;
}

bool ProcessTempFolder::processIsGone(int32_t pid) {
  return process::isGone(pid);
}

void ProcessTempFolder::sweepAndLog(const std::string& prefix, const fs::path& folder,
                                    int32_t except, const State::Log& log) {
  const auto removed = sweep(prefix, folder, except, processIsGone);
  if (!removed.empty() && log)
    log(fmt::format(fmt::runtime(T::kSweptStaleFolders), removed.size(), prefix));
}

}  // namespace tavrin

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tavrin {

class SerialQueue;

// Scratch folders of this process (audio converted on import, warp renders):
// one per prefix, named by the prefix and the process id, inside the private
// per-user temporary base (never directly in the shared /tmp, whose names
// anyone can predict). Removed at normal exit; the first use of a prefix in a
// process sweeps away the folders of that prefix that crashed or killed
// processes left behind.
struct ProcessTempFolder {
  static constexpr const char* converted = "Tavrin-converted-";
  static constexpr const char* warp = "Tavrin-warp-";

  // The registry of the process's folders.
  class State {
   public:
    using Log = std::function<void(const std::string&)>;

    // Only the shared registry installs the exit hook; others (tests) keep to
    // themselves. `log` takes the system-log sentence of a sweep.
    explicit State(bool installsExitHook = false, Log log = {});
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    static State& shared();

    // Notes a made folder: true when the prefix is new to this process (the
    // folder is then removed at exit). Installs the exit hook once.
    bool registerFolder(const std::string& prefix, const std::filesystem::path& folder);
    // Removes every registered folder with its contents, ignoring failures.
    void removeAll();

    // Runs the sweep of a prefix on the background queue.
    void sweepInBackground(const std::string& prefix, const std::filesystem::path& in,
                           int32_t except);
    // Blocks until every background sweep started so far has run.
    void waitForSweeps();

    std::vector<std::filesystem::path> folders() const;
    bool registered() const;
    int sweepsStarted() const;

   private:
    mutable std::mutex lock_;
    std::set<std::string> prefixes_;
    std::vector<std::filesystem::path> folders_;
    bool registered_ = false;
    int sweepsStarted_ = 0;
    const bool installsExitHook_;
    Log log_;
    std::unique_ptr<SerialQueue> sweeper_;
  };

  // The folder of a prefix for this process, created when missing, inside
  // privateTempBase(). Throws Error when it cannot be created (nothing is then
  // registered and nothing swept).
  static std::filesystem::path make(const std::string& prefix);
  // The same inside a given base folder, with a given registry.
  static std::filesystem::path make(const std::string& prefix, const std::filesystem::path& base,
                                    State& state);

  // Removes the folders "<prefix><pid>" in `folder` whose process is gone,
  // sparing `except`; returns them in listing order. Plain files, links,
  // malformed names and unlistable folders are left alone.
  static std::vector<std::filesystem::path> sweep(const std::string& prefix,
                                                  const std::filesystem::path& folder,
                                                  int32_t except,
                                                  const std::function<bool(int32_t)>& isGone);
  // True when no process with the id exists (a process of another user, which
  // may not be signalled, counts as existing).
  static bool processIsGone(int32_t pid);
  // sweep with processIsGone, and one system-log line when it removed any.
  static void sweepAndLog(const std::string& prefix, const std::filesystem::path& folder,
                          int32_t except, const State::Log& log);
};

}  // namespace tavrin

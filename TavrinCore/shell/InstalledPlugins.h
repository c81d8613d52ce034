#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/plugins/PluginCatalog.h"

namespace tavrin::app {

// The installed plug-ins, asked of the plug-in host once and kept until the
// plug-in folders change. Installing a bundle touches a folder many times in
// a row: the changes are gathered, and only when the folders have been quiet
// for `quietSeconds` does the cache empty and "registrations changed" go out.
// Main thread only.
class InstalledPlugins {
 public:
  static constexpr double quietSeconds = 1.0;
  using Source = std::function<std::vector<PluginCatalog::Entry>()>;

  // source: the host's catalogue (PluginCatalog::installed() when not given).
  explicit InstalledPlugins(MainQueue& queue, Source source = {});
  ~InstalledPlugins();
  InstalledPlugins(const InstalledPlugins&) = delete;
  InstalledPlugins& operator=(const InstalledPlugins&) = delete;

  // The cached entries, asked of the source when the cache is empty. The
  // first call starts watching the folders.
  const std::vector<PluginCatalog::Entry>& entries();
  // A plug-in folder changed (the folder watcher).
  void folderChanged();

  // The folders to watch: the LV2 search path's entries, in order.
  static std::vector<std::string> folders(const std::string& searchPath);

  // Starts the folder watcher; called once, on the first use.
  std::function<void()> startWatching;
  // The registrations-changed notice, after the cache was emptied.
  std::function<void()> registrationsChanged;

  int64_t sourceCalls() const { return sourceCalls_; }

 private:
  MainQueue& queue_;
  Source source_;
  std::optional<std::vector<PluginCatalog::Entry>> cache_;
  bool watching_ = false;
  std::optional<MainQueue::TimerId> pending_;
  int64_t sourceCalls_ = 0;
};

}  // namespace tavrin::app

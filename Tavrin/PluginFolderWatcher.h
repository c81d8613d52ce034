#pragma once

#include <QFileSystemWatcher>
#include <string>
#include <vector>

namespace tavrin::app {

class InstalledPlugins;

// Watches the LV2 folders that exist (a plug-in bundle installed or removed
// changes its folder) and tells the installed plug-ins, which gather the
// changes. Main thread only.
class PluginFolderWatcher {
 public:
  PluginFolderWatcher(InstalledPlugins& plugins, const std::vector<std::string>& folders);

  QStringList watched() const { return watcher_.directories(); }

 private:
  QFileSystemWatcher watcher_;
};

}  // namespace tavrin::app

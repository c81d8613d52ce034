#include "Tavrin/PluginFolderWatcher.h"

#include <QDir>

#include "TavrinCore/shell/InstalledPlugins.h"

namespace tavrin::app {

PluginFolderWatcher::PluginFolderWatcher(InstalledPlugins& plugins,
                                         const std::vector<std::string>& folders) {
  for (const auto& folder : folders) {
    const QString path = QString::fromStdString(folder);
    if (QDir(path).exists()) watcher_.addPath(path);
  }
  QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_,
                   [&plugins](const QString&) { plugins.folderChanged(); });
}

}  // namespace tavrin::app

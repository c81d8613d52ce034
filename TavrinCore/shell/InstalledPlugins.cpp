#include "TavrinCore/shell/InstalledPlugins.h"

namespace tavrin::app {

InstalledPlugins::InstalledPlugins(MainQueue& queue, Source source)
    : queue_(queue), source_(std::move(source)) {
  if (!source_) source_ = [] { return PluginCatalog::installed().entries; };
}

InstalledPlugins::~InstalledPlugins() {
  if (pending_) queue_.cancel(*pending_);
}

const std::vector<PluginCatalog::Entry>& InstalledPlugins::entries() {
  if (!cache_) {
    ++sourceCalls_;
    cache_ = source_();
  }
  if (!watching_) {
    watching_ = true;
    if (startWatching) startWatching();
  }
  return *cache_;
}

void InstalledPlugins::folderChanged() {
  if (pending_) queue_.cancel(*pending_);
  pending_ = queue_.after(quietSeconds, [this] {
    pending_.reset();
    cache_.reset();
    if (registrationsChanged) registrationsChanged();
  });
}

std::vector<std::string> InstalledPlugins::folders(const std::string& searchPath) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= searchPath.size()) {
    const size_t end = std::min(searchPath.find(':', start), searchPath.size());
    std::string folder = searchPath.substr(start, end - start);
    if (!folder.empty()) out.push_back(std::move(folder));
    start = end + 1;
  }
  return out;
}

}  // namespace tavrin::app

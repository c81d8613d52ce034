#include "TavrinCore/shell/InstalledPlugins.h"

#include <gtest/gtest.h>

#include "Tavrin/PluginFolderWatcher.h"
#include "shell/QtApp.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

PluginCatalog::Entry entry(const std::string& name) {
  PluginCatalog::Entry e;
  e.component.name = name;
  return e;
}

// The host is asked once; a burst of folder changes empties the cache and
// sends one notice only after the folders were quiet for a second.
TEST(InstalledPlugins, ABurstOfFolderChangesRefreshesOnceWhenQuiet) {
  ManualHostClock clock(1'000);
  MainQueue queue(clock);
  std::vector<PluginCatalog::Entry> onDisk = {entry("Verb")};
  app::InstalledPlugins plugins(queue, [&] { return onDisk; });
  int watchers = 0, notices = 0;
  plugins.startWatching = [&] { ++watchers; };
  plugins.registrationsChanged = [&] { ++notices; };

  EXPECT_EQ(plugins.entries(), onDisk);
  EXPECT_EQ(plugins.entries(), onDisk);
  EXPECT_EQ(plugins.sourceCalls(), 1);
  EXPECT_EQ(watchers, 1);

  onDisk.push_back(entry("Delay"));
  for (int i = 0; i < 3; ++i) {
    plugins.folderChanged();
    queue.advance(clock, 0.5);
  }
  EXPECT_EQ(notices, 0) << "still changing";
  EXPECT_EQ(plugins.entries().size(), 1u);
  queue.advance(clock, 0.5);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(plugins.entries(), onDisk);
  EXPECT_EQ(plugins.sourceCalls(), 2);
  EXPECT_EQ(watchers, 1);
  queue.advance(clock, 5.0);
  EXPECT_EQ(notices, 1);
}

TEST(InstalledPlugins, WatchesTheSearchPathsFoldersThatExist) {
  struct Case {
    const char* path;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {"", {}},
      {"/usr/lib/lv2", {"/usr/lib/lv2"}},
      {"/a::/b:", {"/a", "/b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(app::InstalledPlugins::folders(c.path), c.folders);
  }

  test::qtApp();
  test::TempDir dir;
  ManualHostClock clock(1'000);
  MainQueue queue(clock);
  app::InstalledPlugins plugins(queue, [] { return std::vector<PluginCatalog::Entry>{}; });
  app::PluginFolderWatcher watcher(plugins, {dir.path().string(), (dir / "missing").string()});
  EXPECT_EQ(watcher.watched(), QStringList{QString::fromStdString(dir.path().string())});
}

}  // namespace
}  // namespace tavrin

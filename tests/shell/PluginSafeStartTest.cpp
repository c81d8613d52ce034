#include <fstream>

#include <gtest/gtest.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/UserDefaults.h"
#include "TavrinCore/shell/PluginSafeStart.h"
#include "TavrinCore/song/Song.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

PluginInsert insert(const char* subtype, const char* name, bool bypassed = false) {
  PluginInsert i;
  i.id = Uuid::random();
  i.component = {"aufx", subtype, "Tvrn", name, "Acme"};
  i.isBypassed = bypassed;
  return i;
}

Song songWith(std::vector<PluginInsert> inserts) {
  Song song;
  Track track;
  track.inserts = std::move(inserts);
  song.tracks.push_back(TrackNode::track(track));
  return song;
}

}  // namespace

TEST(PluginSafeStart, MarkerNamesRenderingPluginsSortedOnce) {
  const PluginInsert verb = insert("rvb1", "Verb"), comp = insert("cmp1", "Comp"),
                     again = insert("rvb1", "Verb"), off = insert("dly1", "Delay", true),
                     broken = insert("bad1", "Broken");
  const Song song = songWith({verb, comp, again, off, broken});
  const std::map<Uuid, std::string> issues{{broken.id, "not installed"}};
  EXPECT_EQ(PluginSafeStart::markerText(song, false, issues), "Acme Comp\nAcme Delay\nAcme Verb");
  EXPECT_EQ(PluginSafeStart::markerText(song, true, issues), "");
  EXPECT_EQ(PluginSafeStart::markerText(Song{}, false, {}), "");
}

TEST(PluginSafeStart, MarkerIsWrittenOnlyWhenTheSetChanges) {
  test::TempDir dir;
  const auto file = dir / PluginSafeStart::markerName;
  PluginSafeStart start(file);
  EXPECT_EQ(start.lastRun(std::nullopt), std::nullopt);
  start.refresh("");  // nothing renders yet: the disk is not touched
  EXPECT_EQ(start.diskWrites(), 0);
  start.refresh("Acme Verb");
  for (int tick = 0; tick < 1000; ++tick) start.refresh("Acme Verb");  // steady play
  EXPECT_EQ(start.diskWrites(), 1);
  EXPECT_EQ(readWholeFile(file), "Acme Verb");
  EXPECT_EQ(PluginSafeStart(file).lastRun(std::nullopt), "Acme Verb");
  start.refresh("");  // plug-ins suspended
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(start.diskWrites(), 2);
  start.refresh("Acme Comp");
  start.clearMarker();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(PluginSafeStart, LastRunReadsTheMarkerUnlessSelfTesting) {
  test::TempDir dir;
  const auto file = dir / PluginSafeStart::markerName;
  std::ofstream(file) << "";
  const PluginSafeStart start(file);
  EXPECT_EQ(start.lastRun(std::nullopt), "(unknown)");
  EXPECT_EQ(start.lastRun(std::string("1")), std::nullopt);
  EXPECT_EQ(start.lastRun(std::string("true")), "(unknown)");
  EXPECT_EQ(PluginSafeStart(std::nullopt).lastRun(std::nullopt), std::nullopt);
  PluginSafeStart nowhere(std::nullopt);
  nowhere.refresh("Acme Verb");
  EXPECT_EQ(nowhere.diskWrites(), 0);
}

TEST(PluginSafeStart, QuestionTexts) {
  const auto crash = PluginSafeStart::question(std::string("Acme Comp\nAcme Verb"));
  EXPECT_EQ(crash.title, "Pellion quit unexpectedly last time");
  EXPECT_EQ(crash.informative,
            "It quit while these plug-ins were running:\n\nAcme Comp, Acme Verb\n\nIf one of them "
            "made it quit, start without plug-ins: every insert plays dry — the song files keep "
            "them — until you load them from the Mixer's header.");
  EXPECT_EQ(crash.loadButton, "Load Plug-ins");
  EXPECT_EQ(crash.dryButton, "Start Without Plug-ins");
  const auto shift = PluginSafeStart::question(std::nullopt);
  EXPECT_EQ(shift.title, "Start without plug-ins?");
  EXPECT_EQ(shift.informative,
            "Shift was held while Pellion started. Without plug-ins every insert plays dry — the "
            "song files keep them — until you load them from the Mixer's header.");
  EXPECT_EQ(PluginSafeStart::startedDryLine(std::string("A\nB")),
            "Started without plug-ins (the last run ended while these rendered: A, B) — load them "
            "from the Mixer's header");
  EXPECT_EQ(PluginSafeStart::startedDryLine(std::nullopt),
            "Started without plug-ins — load them from the Mixer's header");
}

TEST(PluginSafeStart, RecentPluginsNewestFirstWithoutDuplicates) {
  test::TempDir dir;
  UserDefaults defaults(dir.path());
  EXPECT_TRUE(PluginSafeStart::recentPlugins(defaults).empty());
  for (int i = 0; i < 9; ++i) {
    PluginComponent c{"aufx", "p00" + std::to_string(i), "Tvrn", "P" + std::to_string(i), "V"};
    PluginSafeStart::noteRecentPlugin(defaults, c);
  }
  auto list = PluginSafeStart::recentPlugins(defaults);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list.front().subtype, "p008");
  EXPECT_EQ(list.back().subtype, "p001");
  PluginSafeStart::noteRecentPlugin(defaults, {"aufx", "p003", "Tvrn", "Renamed", "Other"});
  list = PluginSafeStart::recentPlugins(defaults);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list.front().name, "Renamed");
  EXPECT_EQ(std::count_if(list.begin(), list.end(),
                          [](const PluginComponent& p) { return p.subtype == "p003"; }),
            1);
  ASSERT_TRUE(defaults.value("recentPlugins")->is_array());  // nested, not a text blob

  defaults.set("recentPlugins", json::Value::array({json::Value{{"type", 3}}}));
  EXPECT_TRUE(PluginSafeStart::recentPlugins(defaults).empty());
  defaults.set("recentPlugins", "[]");
  EXPECT_TRUE(PluginSafeStart::recentPlugins(defaults).empty());
}

}  // namespace tavrin

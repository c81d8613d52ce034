#include "TavrinCore/mapping/MappingCenter.h"

#include <gtest/gtest.h>

#include "TavrinCore/midi/MappingProfile.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

namespace fs = std::filesystem;
using L = MappingCenter::Layer;
using S = MappingResolution::Source;
using M = MIDITrigger::Message;

Command command(const char* id, std::optional<KeyBinding> key = std::nullopt) {
  Command c;
  c.id = id;
  c.title = id;
  c.defaultKey = key;
  c.key = key;
  return c;
}

const KeyBinding kCmdQ("q", KeyBinding::command);
const KeyBinding kCmdK("k", KeyBinding::command);

CommandTable table() {
  return CommandTable({command("song.a", kCmdK), command("song.b"), command("app.quit", kCmdQ)});
}

struct Rig {
  test::TempDir dir;
  ManualHostClock clock;
  MainQueue queue{clock};
  fs::path file = dir.path() / "data" / "Key Commands.zavaziz";
  fs::path legacy = dir.path() / "data" / "Key Commands.tvmapping";
  std::vector<std::string> logged;
  int applied = 0;

  std::unique_ptr<MappingCenter> make() {
    auto c = std::make_unique<MappingCenter>(file, table(), queue);
    c->log = [this](const std::string& line) { logged.push_back(line); };
    c->onApply = [this](const MappingResolution&) { ++applied; };
    return c;
  }
  void write(const fs::path& p, const MappingLayer& layer) { MappingProfile{"x", layer}.save(p); }
};

}  // namespace

TEST(MappingCenter, ThisComputersFileAndTheOlderOne) {
  Rig rig;
  MappingLayer old;
  old.setKey(KeyBinding("o"), "song.b");
  rig.write(rig.legacy, old);
  auto center = rig.make();
  EXPECT_EQ(center->layer(L::mac), old);
  center->assignKey(KeyBinding("n"), "song.b", L::mac);
  EXPECT_TRUE(fs::exists(rig.file));
  EXPECT_FALSE(fs::exists(rig.legacy));
  MappingProfile saved = MappingProfile::load(rig.file);
  EXPECT_EQ(saved.name, "This Mac");
  EXPECT_EQ(saved.layer.keyAssignment("song.b").key, KeyBinding("n"));

  // Both present: only the new one is read; the older one stays until a write.
  rig.write(rig.legacy, old);
  auto again = rig.make();
  EXPECT_EQ(again->layer(L::mac).keyAssignment("song.b").key, KeyBinding("n"));
  EXPECT_TRUE(fs::exists(rig.legacy));

  // An equal layer writes nothing and builds no resolution.
  fs::remove(rig.file);
  rig.applied = 0;
  again->replace(L::mac, again->layer(L::mac));
  EXPECT_FALSE(fs::exists(rig.file));
  EXPECT_EQ(rig.applied, 0);
}

TEST(MappingCenter, DamagedFileIsReportedOnceLater) {
  Rig rig;
  fs::create_directories(rig.file.parent_path());
  writeFileAtomically(rig.file, R"({"schemaVersion": 2})");
  auto center = rig.make();
  EXPECT_TRUE(center->layer(L::mac).isEmpty());
  EXPECT_TRUE(rig.logged.empty());
  rig.queue.runDue();
  ASSERT_EQ(rig.logged.size(), 1u);
  EXPECT_EQ(rig.logged[0],
            "Key commands: Key Commands.zavaziz could not be read (This key-command file was saved "
            "with schema version 2; this build reads up to 1.) \u2014 the defaults apply");
  rig.queue.runDue();
  EXPECT_EQ(rig.logged.size(), 1u);
}

TEST(MappingCenter, KeyEdits) {
  Rig rig;
  auto center = rig.make();
  EXPECT_TRUE(center->assignKey(kCmdQ, "song.b", L::mac).empty());
  EXPECT_TRUE(center->layer(L::mac).isEmpty());

  EXPECT_EQ(center->assignKey(kCmdK, "song.b", L::mac), std::vector<CommandID>{"song.a"});
  const auto& r = *center->resolution.value();
  EXPECT_EQ(r.key("song.b"), kCmdK);
  EXPECT_EQ(r.keyState("song.a")->source, S::mac);
  center->clearKey("song.b", L::mac);
  EXPECT_EQ(center->resolution.value()->key("song.a"), std::nullopt);  // its "no key" stays

  // A key the show gives is not taken by an edit of this computer's layer.
  Rig rig2;
  auto c2 = rig2.make();
  MappingLayer show;
  show.setKey(KeyBinding("s"), "song.a");
  c2->followShow(show, std::string("Tour"));
  EXPECT_TRUE(c2->assignKey(KeyBinding("s"), "song.b", L::mac).empty());
  EXPECT_EQ(c2->resolution.value()->keyState("song.b")->takenBy, CommandID("song.a"));
}

TEST(MappingCenter, ShowLayerAndMIDI) {
  Rig rig;
  auto center = rig.make();
  std::vector<MappingLayer> written;
  center->writeShow = [&](const MappingLayer& l) { written.push_back(l); };
  center->assign(MIDITrigger(M::note(60)), "song.a", L::show);
  EXPECT_TRUE(written.empty());  // no show open: nothing happens
  EXPECT_TRUE(center->layer(L::show).isEmpty());

  int names = 0;
  auto sub = center->showName.subscribe([&](const auto&) { ++names; });
  MappingLayer show;
  show.assign(MIDITrigger(M::note(60), 1), "song.a");
  rig.applied = 0;
  center->followShow(show, std::string("Tour"));
  EXPECT_EQ(rig.applied, 1);
  center->followShow(show, std::string("Tour 2"));
  EXPECT_EQ(names, 2);
  EXPECT_EQ(rig.applied, 1);

  EXPECT_EQ(center->assign(MIDITrigger(M::note(60)), "song.b", L::show),
            std::vector<CommandID>{"song.a"});
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(center->layer(L::show).triggers("song.a").empty());
  EXPECT_EQ(center->layer(L::show).triggers("song.b").size(), 1u);
}

}  // namespace tavrin

#include <gtest/gtest.h>

#include <functional>

#include "SongTestSupport.h"
#include "TavrinCore/song/TrackNode.h"

namespace tavrin {

using test::decodeText;
using test::errorOf;
using test::keysOf;

namespace {
constexpr const char* kId = R"("id":"0A0B0C0D-0000-4000-8000-00000000000A")";
std::string track(const std::string& extra) {
  return std::string("{") + kId + R"(,"name":"Bass")" + extra + "}";
}
}  // namespace

TEST(Track, MinimalObjectReadsDefaultsAndWritesBack) {
  const auto t = decodeText<Track>(track(""));
  EXPECT_EQ(t.name, "Bass");
  EXPECT_EQ(t.audio, AudioFileRef::noFile());
  EXPECT_TRUE(t.output.isInherit());
  EXPECT_EQ(t.levelDb, 0);
  EXPECT_FALSE(t.keySlot || t.warp || t.colorIndex);
  EXPECT_EQ(keysOf(t.encode()), "id,isMuted,isSoloed,levelDb,name,output");
}

TEST(Track, KeySlotClearedWarpAndLevels) {
  EXPECT_FALSE(decodeText<Track>(track(R"(,"keySlot":0)")).keySlot);
  EXPECT_FALSE(decodeText<Track>(track(R"(,"keySlot":10)")).keySlot);
  EXPECT_EQ(decodeText<Track>(track(R"(,"keySlot":9)")).encode()["keySlot"], 9);

  const auto withRegions = decodeText<Track>(track(R"(,"cleared":true,"regions":[{}])"));
  EXPECT_FALSE(withRegions.isCleared);
  const auto cleared = decodeText<Track>(
      track(R"(,"cleared":true,"audio":{"path":"a.wav","sampleRate":1,"frames":1,"channels":1})"));
  EXPECT_TRUE(cleared.isCleared);
  EXPECT_FALSE(cleared.playsWholeFile());
  EXPECT_EQ(cleared.encode()["cleared"], true);

  EXPECT_FALSE(decodeText<Track>(track(R"(,"warp":"x")")).warp);
  EXPECT_FALSE(decodeText<Track>(track(R"(,"warp":{"offsetCents":0})")).warp);

  // A level from a file never goes beyond the fader's top.
  EXPECT_EQ(decodeText<Track>(track(R"(,"levelDb":96)")).levelDb, 12);
  EXPECT_EQ(decodeText<Track>(track(R"(,"levelDb":-80)")).levelDb, -80);
}

TEST(Track, RegionsKeepTheClearedFlag) {
  Track t = Track::make(Uuid::random(), "Keys", {"k.wav", 48000, 48000, 2});
  t.setRegions({AudioRegion{}});
  EXPECT_FALSE(t.isCleared);
  t.setRegions({});
  EXPECT_TRUE(t.isCleared);  // the last region removed: plays nothing
  t.setRegions({});
  EXPECT_TRUE(t.isCleared);
  t.isCleared = false;
  t.setRegions({});
  EXPECT_FALSE(t.isCleared);  // empty for empty keeps it
  t.setRegions({AudioRegion{}});
  EXPECT_FALSE(t.isCleared);
  EXPECT_FALSE(Track::make(Uuid::random(), "x", {}, false, false, 0, OutputRouting::inherit(),
                           {AudioRegion{}}, false, std::nullopt, true)
                   .isCleared);
  EXPECT_FALSE(Track::make(Uuid::random(), "x", {}, false, false, 0, OutputRouting::inherit(), {},
                           false, std::nullopt, false, {}, {}, 0, 12)
                   .keySlot);
}

TEST(TrackNode, GroupsRoutingAndErrors) {
  const std::string group = std::string(R"({"group":{"id":"0A0B0C0D-0000-4000-8000-00000000000B",
      "name":"Drums","children":[]},"track":)") +
                            track("") + "}";
  const auto node = decodeText<TrackNode>(group);
  ASSERT_TRUE(node.asGroup());
  EXPECT_EQ(node.name(), "Drums");
  EXPECT_EQ(node.encode()["group"]["children"], json::Value::array());

  const auto routed =
      decodeText<Track>(track(R"(,"output":{"deviceChannels":{"first":2,"count":2}})"));
  ASSERT_TRUE(routed.output.channels());
  EXPECT_EQ(routed.encode()["output"], json::parse(R"({"deviceChannels":{"count":2,"first":2}})"));

  struct Case {
    const char* name;
    std::string json;
    const char* message;
  };
  const Case cases[] = {
      {"no node key", R"({"other":{}})", "A track node needs a 'group' or a 'track' key"},
      {"both null", R"({"group":null,"track":null})",
       "A track node needs a 'group' or a 'track' key"},
      {"two routings",
       std::string(R"({"track":)") +
           track(R"(,"output":{"inherit":{},"deviceChannels":{"first":0,"count":2}})") + "}",
       "Invalid number of keys found, expected one. at track.output"},
      {"no routing", std::string(R"({"track":)") + track(R"(,"output":{})") + "}",
       "Invalid number of keys found, expected one. at track.output"},
      {"missing count",
       std::string(R"({"track":)") + track(R"(,"output":{"deviceChannels":{"first":0}})") + "}",
       "No value associated with key \"count\" at track.output.deviceChannels."},
      {"missing name", R"({"track":{"id":"0A0B0C0D-0000-4000-8000-00000000000A"}})",
       "No value associated with key \"name\" at track."},
      {"bad uuid", R"({"track":{"id":"not-a-uuid","name":"x"}})",
       "Attempted to decode UUID from invalid UUID string. at track.id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { decodeText<TrackNode>(c.json); }), c.message);
  }
}

TEST(TrackNode, DeepNestingIsRefusedNotOverflowingTheStack) {
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += R"({"group":{"id":"0A0B0C0D-0000-4000-8000-00000000000B","name":"g","children":[)";
      close += "]}}";
    }
    return open + close;
  };
  EXPECT_EQ(errorOf([&] { decodeText<TrackNode>(nested(64)); }), "no error");
  EXPECT_EQ(errorOf([&] { decodeText<TrackNode>(nested(65)); }),
            "The track tree is nested deeper than 64 levels");
  // Far deeper than any stack would take, recursively.
  EXPECT_EQ(errorOf([&] { decodeText<TrackNode>(nested(20000)); }),
            "The track tree is nested deeper than 64 levels");
}

TEST(TrackGroup, EveryFieldTakesPartInEquality) {
  const Uuid child = Uuid::random();
  const auto base = [&] {
    return TrackGroup::make(Uuid::random(), "Band", false, false, -3, OutputRouting::inherit(),
                            {TrackNode::track(decodeText<Track>(track("")))}, std::int64_t{4},
                            false, std::int64_t{2});
  };
  const TrackGroup original = base();
  struct Case {
    const char* name;
    std::function<void(TrackGroup&)> change;
  };
  const Case cases[] = {
      {"id", [](TrackGroup& g) { g.id = Uuid::random(); }},
      {"name", [](TrackGroup& g) { g.name = "Drums"; }},
      {"muted", [](TrackGroup& g) { g.isMuted = true; }},
      {"soloed", [](TrackGroup& g) { g.isSoloed = true; }},
      {"level", [](TrackGroup& g) { g.levelDb = -3.5; }},
      {"output", [](TrackGroup& g) { g.output = OutputRouting::deviceChannels(2, 2); }},
      {"children", [](TrackGroup& g) { g.children.clear(); }},
      {"child's own field", [](TrackGroup& g) { g.children[0].asTrack()->name = "Keys"; }},
      {"nested group",
       [&](TrackGroup& g) {
         g.children.push_back(TrackNode::group(
             TrackGroup::make(child, "Inner", false, false, 0, OutputRouting::inherit(), {})));
       }},
      {"colour", [](TrackGroup& g) { g.colorIndex = std::nullopt; }},
      {"locked", [](TrackGroup& g) { g.isLocked = true; }},
      {"key slot", [](TrackGroup& g) { g.keySlot = 3; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrackGroup changed = original;
    EXPECT_EQ(changed, original);
    c.change(changed);
    EXPECT_NE(changed, original);
  }
}

}  // namespace tavrin

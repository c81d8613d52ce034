#include <gtest/gtest.h>

#include "SongTestSupport.h"
#include "TavrinCore/song/ChordSource.h"
#include "TavrinCore/song/TextLane.h"

namespace tavrin {

using test::decodeText;
using test::errorOf;

namespace {
TextRegion region(const char* text, int64_t start, int64_t end) {
  return {Uuid::random(), start, end, text, std::nullopt};
}
std::string textAt(const std::optional<TextRegion>& r) {
  return r ? r->text : "none";
}
TextLane laneWith(const char* name, size_t count) {
  std::vector<TextRegion> regions;
  for (size_t i = 0; i < count; ++i)
    regions.push_back(region("C", int64_t(i) * 960, int64_t(i + 1) * 960));
  return TextLane::make(Uuid::random(), name, regions);
}
}  // namespace

TEST(TextLane, LookupsAtATick) {
  const auto lane =
      TextLane::make(Uuid::random(), "Chords", {region("F", 960, 1920), region("C", 0, 960)});
  struct Case {
    int64_t tick;
    const char* at;
    const char* current;
    const char* next;
  };
  const Case cases[] = {{500, "C", "C", "F"},
                        {960, "F", "F", "none"},
                        {1920, "none", "none", "none"},
                        {-5, "none", "none", "C"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tick);
    EXPECT_EQ(textAt(lane.regionAt(c.tick)), c.at);
    const auto lines = lane.lines(c.tick);
    EXPECT_EQ(textAt(lines.current), c.current);
    EXPECT_EQ(textAt(lines.next), c.next);
  }
  // Only the last region starting at or before the tick is tried.
  const auto shadowed =
      TextLane::make(Uuid::random(), "x", {region("A", 0, 3840), region("B", 960, 1200)});
  EXPECT_EQ(textAt(shadowed.regionAt(2000)), "none");
  EXPECT_EQ(shadowed.indexStartingAtOrBefore(2000), 1u);
  // Equal starts keep their order; the last given wins.
  const auto same = TextLane::make(Uuid::random(), "x", {region("X", 0, 960), region("Y", 0, 960)});
  EXPECT_EQ(same.regions[0].text, "X");
  EXPECT_EQ(textAt(same.regionAt(0)), "Y");
  EXPECT_FALSE(TextLane{}.indexStartingAtOrBefore(0));

  auto edited = lane;
  edited.editRegions([](auto& regions) { regions.push_back(region("G", -960, 0)); });
  EXPECT_EQ(edited.regions.front().text, "G");

  EXPECT_EQ(TextLane{}.effectiveLineBars(), 4);
  EXPECT_EQ(TextLane::make(Uuid::random(), "", {}, -3).effectiveLineBars(), 1);
  EXPECT_EQ(TextLane::make(Uuid::random(), "", {}, 8).effectiveLineBars(), 8);
}

TEST(TextLane, ReadingSortsAndIsLenientAboutColour) {
  const auto lane = decodeText<TextLane>(R"({"name":"Lyrics","regions":[
      {"startTick":960,"text":"two","colour":"amber"},
      {"startTick":0,"endTick":960,"text":"one","colour":"purple"},
      {"startTick":5,"colour":7}]})");
  ASSERT_EQ(lane.regions.size(), 3u);
  EXPECT_EQ(lane.regions[0].text, "one");
  EXPECT_FALSE(lane.regions[0].colour);
  EXPECT_FALSE(lane.regions[1].colour);
  EXPECT_EQ(lane.regions[2].colour, LookColour::amber);
  EXPECT_EQ(lane.regions[2].endTick, 960);
  EXPECT_EQ(decodeText<TextLane>(json::write(lane.encode())), lane);
  const auto empty = decodeText<TextLane>("{}");
  EXPECT_TRUE(empty.name.empty());
  EXPECT_FALSE(empty.lineBars);
  EXPECT_EQ(errorOf([] { decodeText<TextLane>(R"({"regions":[{"text":"x"}]})"); }),
            "No value associated with key \"startTick\" at regions[0].");
}

TEST(TextLane, MigratingOlderChordLanes) {
  const auto a = laneWith("A", 2), b = laneWith("B", 5), c = laneWith("C", 5), d = laneWith("D", 0);
  const auto migrated = TextLane::chordTracks({a, b, c, d});
  EXPECT_EQ(migrated.master, b);
  EXPECT_EQ(migrated.secondary, c);
  EXPECT_EQ(migrated.unresolved, (std::vector<TextLane>{a, d}));

  const auto unnamed = laneWith("", 0);
  const auto one = TextLane::chordTracks({unnamed});
  EXPECT_EQ(one.master.name, "Chords");
  EXPECT_EQ(one.master.id, unnamed.id);
  EXPECT_EQ(TextLane::chordTracks({}).master, TextLane::masterChords());
}

TEST(ChordSource, MatchingAndResolving) {
  struct Case {
    const char* lane;
    const char* part;
    bool isFor;
  };
  const Case cases[] = {{" bass ", "Bass", true}, {"Sax", "Sax 2", true},
                        {"Sax", "sax2", true},    {"Sax", "Saxophone", false},
                        {"", "Bass", false},      {"Guitar 2", "Guitar", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lane) + "/" + c.part);
    EXPECT_EQ(secondaryLaneIsFor(c.lane, c.part), c.isFor);
  }
  const auto master = TextLane::masterChords();
  const auto keys = TextLane::make(Uuid::random(), "Keys");
  EXPECT_EQ(resolve(ChordSource::autoChoice, master, keys, "Vocals"), master);
  EXPECT_EQ(resolve(ChordSource::autoChoice, master, keys, "keys 1"), keys);
  EXPECT_EQ(resolve(ChordSource::secondary, master, std::nullopt, "x"), master);
  EXPECT_FALSE(resolve(ChordSource::off, master, keys, "x"));
  EXPECT_STREQ(title(ChordSource::autoChoice), "For my instrument, else the band's");
  const json::Value bad = "sometimes";
  EXPECT_NE(errorOf([&] { decodeChordSource(json::Reader(bad)); }), "no error");
}

}  // namespace tavrin

#include <gtest/gtest.h>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/scores/ScoreLane.h"

namespace tavrin {

namespace {
ScoreLane read(const char* text) {
  const json::Value value = json::Value::parse(text);
  return ScoreLane::decode(json::Reader(value));
}
}  // namespace

TEST(ScoreLane, WritesOnlyWhatIsSet) {
  const Uuid id = Uuid::random();
  const ScoreLane bare(id, "Bass", "bass.musicxml", {}, 0, {}, std::nullopt);
  EXPECT_EQ(bare.encode(),
            (json::Value{{"id", id.string()}, {"name", "Bass"}, {"file", "bass.musicxml"}}));

  const Uuid track = Uuid::random();
  const ScoreLane full(id, "Keys", "keys.PDF", {"P1"}, -960, {{5, 100}, {2, 50}}, track,
                       json::Value{{"numbers", json::Value::array()}, {"added", {3}}});
  EXPECT_TRUE(full.isPDF());
  EXPECT_EQ(full.anchors, (std::vector<MeasureAnchor>{{2, 50}, {5, 100}}));
  const json::Value written = full.encode();
  EXPECT_EQ(written.at("startTick"), -960);
  EXPECT_EQ(written.at("track"), track.string());
  EXPECT_EQ(ScoreLane::decode(json::Reader(written)), full);

  // Corrections with four empty lists are no corrections, read or written.
  const json::Value empty{{"numbers", json::Value::array()},
                          {"counts", json::Value::array()},
                          {"added", json::Value::array()},
                          {"removed", json::Value::array()}};
  const ScoreLane none(id, "", "a.pdf.xml", {}, 0, {}, std::nullopt, empty);
  EXPECT_FALSE(none.isPDF());
  EXPECT_FALSE(none.encode().contains("pdfCorrections"));
  EXPECT_FALSE(
      read(R"({"pdfCorrections": {"numbers": [], "counts": [], "added": [], "removed": []}})")
          .pdfCorrections);
}

TEST(ScoreLane, Reading) {
  const auto lane = read(
      R"({"anchors": [{"measure": 5, "tick": 1}, {"measure": 2, "tick": 9}, {"measure": 2, "tick": 3}]})");
  EXPECT_EQ(lane.anchors, (std::vector<MeasureAnchor>{{2, 9}, {2, 3}, {5, 1}}));
  EXPECT_EQ(lane.startTick, 0);
  EXPECT_FALSE(lane.trackID);
  EXPECT_NE(read("{}").id, read("{}").id);  // a new id at every reading

  for (const char* bad :
       {R"({"anchors": [{"measure": 1}]})", R"({"anchors": [{"tick": 1}]})",
        R"({"anchors": [{"measure": 1, "tick": "x"}]})", R"({"startTick": "5"})", R"([])"})
    EXPECT_ANY_THROW(read(bad)) << bad;
}

}  // namespace tavrin

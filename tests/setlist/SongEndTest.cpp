#include <gtest/gtest.h>

#include "Fixtures.h"
#include "TavrinCore/setlist/SongEnd.h"

namespace tavrin {
namespace {

using test::messageOf;

SongEnd read(const std::string& text) {
  const json::Value v = json::parse(text);
  return SongEnd::decode(json::Reader(v));
}

TEST(SongEnd, ReadsAndWritesEveryKind) {
  const Uuid a = *Uuid::parse("11111111-1111-4111-8111-111111111111");
  const std::string id = a.string();
  struct Case {
    SongEnd end;
    std::string json;
    const char* label;
  };
  const Case cases[] = {
      {SongEnd::stop(), R"("stop")", "Stop and Go to Next Song"},
      {SongEnd::continueIntoNext(), R"("continueIntoNext")", "Continue into Next"},
      {SongEnd::keepPlaying(), R"("keepPlaying")", "Keep Playing"},
      {SongEnd::stopHere(), R"("stopHere")", "Stop"},
      {SongEnd::stopThenSong(a), R"({"stopThenSong":{"entry":")" + id + R"("}})",
       "Stop and Go to Song"},
      {SongEnd::continueInto(a), R"({"continueInto":{"entry":")" + id + R"("}})",
       "Continue to Song"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(c.end.encode().dump(), c.json);
    EXPECT_EQ(read(c.json), c.end);
    EXPECT_STREQ(c.end.label(), c.label);
    // Never both, and neither only for keep playing.
    EXPECT_FALSE(c.end.stopsTransport() && c.end.chainsOn());
    EXPECT_EQ(!c.end.stopsTransport() && !c.end.chainsOn(),
              c.end.kind == SongEnd::Kind::keepPlaying);
  }
  EXPECT_EQ(read(R"({"continueInto":{"entry":")" + id + R"("},"stopThenSong":{"entry":"x"}})"),
            SongEnd::continueInto(a));
  EXPECT_EQ(SongEnd::stopThenSong(a).wireValue(), SongEnd::stop());
  EXPECT_EQ(SongEnd::continueInto(a).wireValue(), SongEnd::continueIntoNext());
  EXPECT_EQ(SongEnd::keepPlaying().wireValue(), SongEnd::keepPlaying());
  EXPECT_EQ(SongEnd::menuCases(),
            (std::vector<SongEnd>{SongEnd::stopHere(), SongEnd::stop(), SongEnd::continueIntoNext(),
                                  SongEnd::keepPlaying()}));
}

TEST(SongEnd, RefusesWhatItCannotRead) {
  EXPECT_EQ(messageOf([] { read(R"("Stop")"); }), "unknown song end Stop");
  EXPECT_EQ(messageOf([] { read("{}"); }), "No value associated with key \"stopThenSong\".");
  EXPECT_EQ(messageOf([] { read(R"({"stopThenSong":{}})"); }),
            "No value associated with key \"entry\" at stopThenSong.");
  EXPECT_EQ(messageOf([] { read(R"({"continueInto":{"entry":"nope"}})"); }),
            "Attempted to decode UUID from invalid UUID string. at continueInto.entry");
  EXPECT_EQ(messageOf([] { read("3"); }), "Expected an object but found a number.");
}

}  // namespace
}  // namespace tavrin

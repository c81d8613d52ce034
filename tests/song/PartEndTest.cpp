#include <gtest/gtest.h>

#include "SongTestSupport.h"
#include "TavrinCore/song/PartEndSongs.h"
#include "TavrinCore/song/SongPart.h"

namespace tavrin {

using test::decodeText;
using test::errorOf;

namespace {
SongPart part(const char* name, int64_t start, int64_t end) {
  return {Uuid::random(), name, start, end, std::nullopt, std::nullopt};
}
}  // namespace

TEST(SongPart, EffectivePartEnd) {
  auto a = part("A", 0, 3840), b = part("B", 3840, 7680), c = part("C", 7680, 9600);
  const std::vector<SongPart> parts{a, b, c};
  a.atEnd = PartEnd::goToPart(b.id);
  EXPECT_FALSE(a.effectiveAtEnd(parts));  // B starts where A ends: no change of flow
  a.atEnd = PartEnd::goToPart(c.id);
  EXPECT_EQ(a.effectiveAtEnd(parts), a.atEnd);
  c.atEnd = PartEnd::goToPart(a.id);
  EXPECT_EQ(c.effectiveAtEnd(parts), c.atEnd);
  a.atEnd = PartEnd::goToPart(a.id);
  EXPECT_FALSE(a.effectiveAtEnd(parts));
  a.atEnd = PartEnd::goToPart(Uuid::random());
  EXPECT_FALSE(a.effectiveAtEnd(parts));
  EXPECT_EQ(a.atEnd->tag(parts, PartEndSongs::none()), "\u2192 ?");
  for (auto end : {PartEnd::stop(), PartEnd::nextSong(), PartEnd::stopThenNext(),
                   PartEnd::stopThenSong(Uuid::random())}) {
    a.atEnd = end;
    EXPECT_EQ(a.effectiveAtEnd({}), end);
  }
}

TEST(SongPart, JsonAndGuideText) {
  const auto p = decodeText<SongPart>(R"({"startTick":960,"atEnd":{"bogus":{}}})");
  EXPECT_EQ(p.endTick, 960);
  EXPECT_FALSE(p.contains(960));
  EXPECT_FALSE(p.atEnd);
  EXPECT_TRUE(p.name.empty());
  EXPECT_FALSE(decodeText<SongPart>(R"({"startTick":0,"atEnd":{}})").atEnd);
  EXPECT_FALSE(decodeText<SongPart>(R"({"startTick":0,"atEnd":{"goToPart":{"part":"x"}}})").atEnd);
  EXPECT_EQ(errorOf([] { decodeText<SongPart>(R"({"name":"Verse"})"); }),
            "No value associated with key \"startTick\".");
  EXPECT_EQ(errorOf([] { decodeText<SongPart>(R"({"startTick":"0"})"); }),
            "Expected an integer but found a string at startTick.");

  SongPart guide = part("  Verse \n", 0, 1);
  EXPECT_EQ(guide.guideText(), "Verse");
  guide.spoken = " \tsecond verse\n";
  EXPECT_EQ(guide.guideText(), "second verse");
  guide.spoken = "";
  EXPECT_EQ(guide.guideText(), "");

  guide.atEnd = PartEnd::stopThenSong(Uuid::random());
  guide.spoken = "Bridge";
  EXPECT_EQ(decodeText<SongPart>(json::write(guide.encode())), guide);
}

TEST(PartEnd, ReadingTheJsonObject) {
  const Uuid id = *Uuid::parse("0A0B0C0D-0000-4000-8000-00000000000C");
  struct Case {
    const char* json;
    std::optional<PartEnd> expected;
  };
  const Case cases[] = {
      {R"({"stop":true})", PartEnd::stop()},
      {R"({"stop":{},"goToPart":{"part":"0a0b0c0d-0000-4000-8000-00000000000c"}})",
       PartEnd::goToPart(id)},
      {R"({"nextSong":{}})", PartEnd::nextSong()},
      {R"({"stopThenNext":{}})", PartEnd::stopThenNext()},
      {R"({"stopThenSong":{"entry":"0A0B0C0D-0000-4000-8000-00000000000C"}})",
       PartEnd::stopThenSong(id)},
      {R"({"goToPart":5,"stop":{}})", PartEnd::stop()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(decodeText<PartEnd>(c.json), *c.expected);
    EXPECT_EQ(decodeText<PartEnd>(json::write(c.expected->encode())), *c.expected);
  }
  EXPECT_EQ(errorOf([] { decodeText<PartEnd>(R"({"goToPart":{},"stop":{}})"); }),
            "No value associated with key \"part\" at goToPart.");
  EXPECT_EQ(errorOf([] { decodeText<PartEnd>(R"({"other":{}})"); }), "unknown part end");
}

TEST(PartEnd, TextFormAndTags) {
  const Uuid id = *Uuid::parse("0A0B0C0D-0000-4000-8000-00000000000C");
  struct Case {
    const char* text;
    std::optional<PartEnd> expected;
  };
  const Case cases[] = {
      {"  NEXT SONG\t", PartEnd::nextSong()},
      {"stop", PartEnd::stop()},
      {"Stop Then Next", PartEnd::stopThenNext()},
      {"STOP THEN SONG 0A0B0C0D-0000-4000-8000-00000000000C", PartEnd::stopThenSong(id)},
      {"goto 0a0b0c0d-0000-4000-8000-00000000000c", PartEnd::goToPart(id)},
      {"goto  0A0B0C0D-0000-4000-8000-00000000000C", std::nullopt},
      {"goto verse", std::nullopt},
      {"stop now", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PartEnd::parse(c.text), c.expected);
  }
  for (auto end : {PartEnd::goToPart(id), PartEnd::stop(), PartEnd::nextSong(),
                   PartEnd::stopThenNext(), PartEnd::stopThenSong(id)})
    EXPECT_EQ(PartEnd::parse(end.spelling()), end);
  EXPECT_EQ(PartEnd::goToPart(id).spelling(), "goto 0A0B0C0D-0000-4000-8000-00000000000C");

  PartEndSongs songs{{{Uuid::random(), "Opener"}, {id, "Encore"}}, 1};
  EXPECT_FALSE(songs.next());
  EXPECT_EQ(PartEnd::stopThenNext().tag({}, songs), "\u25A0 \u2192 next song");
  EXPECT_EQ(songs.others().size(), 1u);
  EXPECT_EQ(songs.others()[0].title, "Opener");
  songs.current = 0;
  EXPECT_EQ(PartEnd::stopThenNext().tag({}, songs), "\u25A0 \u2192 Encore");
  EXPECT_EQ(PartEnd::stopThenSong(id).tag({}, songs), "\u25A0 \u2192 Encore");
  EXPECT_EQ(PartEnd::stopThenSong(Uuid::random()).tag({}, songs), "\u25A0 \u2192 ?");
  EXPECT_EQ(PartEnd::stop().tag({}, songs), "\u25A0");
  EXPECT_EQ(PartEnd::nextSong().tag({}, songs), "\u2192 next song");
  songs.current.reset();
  EXPECT_FALSE(songs.next());
  EXPECT_EQ(songs.others().size(), 2u);
}

}  // namespace tavrin

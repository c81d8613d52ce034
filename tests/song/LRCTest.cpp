#include <gtest/gtest.h>

#include <cmath>

#include "TavrinCore/song/LRC.h"

namespace tavrin {

namespace {
TextRegion region(const char* text, int64_t start, int64_t end) {
  return {Uuid::random(), start, end, text, std::nullopt};
}
}  // namespace

TEST(LRC, StampTexts) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  const Case cases[] = {
      {"01:02.5", 62.5},  {"01:02.50", 62.5},  {"1:2.500", 62.5},     {"01:02", 62.0},
      {"1:02:50", 62.5},  {"0:01:02.5", 62.5}, {"1:00:00", 60.0},     {"1:00:00.0", 3600.0},
      {"1:75", 135.0},    {"123:00", 7380.0},  {"01:02.1234", {}},    {"-1:00", {}},
      {"1:2:3:4", {}},    {"ab:cd", {}},       {" 01:02", {}},        {"12.", {}},
      {"1:12.", {}},      {"1:.5", {}},        {"1::2", {}},          {"", {}},
      {"1234567:00", {}}, {"1:2.3.4", {}},     {"1:02:5000", 8720.0}, {"\xD9\xA1:02", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = LRC::seconds(c.text);
    ASSERT_EQ(got.has_value(), c.seconds.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.seconds, 1e-9);
    }
  }
}

TEST(LRC, WritingStamps) {
  struct Case {
    double seconds;
    const char* stamp;
  };
  const Case cases[] = {{62.5, "[01:02.50]"},   {59.999, "[01:00.00]"}, {0.005, "[00:00.01]"},
                        {62.505, "[01:02.51]"}, {6000, "[100:00.00]"},  {-3, "[00:00.00]"},
                        {NAN, "[00:00.00]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(LRC::stamp(c.seconds), c.stamp);
  }
}

TEST(LRC, ParsingLinesAndTags) {
  struct Line {
    double seconds;
    const char* text;
  };
  struct Case {
    const char* name;
    const char* input;
    std::vector<Line> lines;
    int64_t skipped = 0;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"two stamps share a text", "[00:12.00][00:45.50]Chorus", {{12, "Chorus"}, {45.5, "Chorus"}}},
      {"a blank ends the stamp run", "[00:01.00] [00:02.00]Hi", {{1, "[00:02.00]Hi"}}},
      {"equal stamps keep their order",
       "[00:05.00]b\n[00:01.00]a\n[00:05.00]c",
       {{1, "a"}, {5, "b"}, {5, "c"}}},
      {"positive offset is earlier, never below zero",
       "[offset:+500]\n[00:00.20]x\n[00:02.00]y",
       {{0, "x"}, {1.5, "y"}}},
      {"unknown bracket is text", "[xyz] text\n[by:Someone]\n\n", {}, 1},
      {"crlf splits like lf", "[00:01.00]a\r\n[00:02.00]b\r\n", {{1, "a"}, {2, "b"}}},
      {"word stamps cleaned",
       "[00:01.00]Hello <00:01.20>big <0:1.80> <note> world",
       {{1, "Hello big <note> world"}}},
      {"stamp and tag in one run", "[00:10.00][ar:Someone]Hello", {{10, "Hello"}}},
      {"bare stamp is an empty line", "[00:01.00]a\n[00:03.00]", {{1, "a"}, {3, ""}}},
      {"leading tabs and spaces skipped", " \t[00:01.00]  a  ", {{1, "a"}}},
      {"plain text counts as skipped", "la la\nla\n[ti:x] text after a tag", {}, 2},
      {"lone bracket at the end", "[", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LRCDocument doc = LRC::parse(c.input);
    ASSERT_EQ(doc.lines.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_NEAR(doc.lines[i].seconds, c.lines[i].seconds, 1e-9);
      EXPECT_EQ(doc.lines[i].text, c.lines[i].text);
    }
    EXPECT_EQ(doc.skipped, c.skipped);
  }
  EXPECT_EQ(LRC::parse(""), LRCDocument{});
}

TEST(LRC, TagValues) {
  const LRCDocument a = LRC::parse(
      "\xEF\xBB\xBF[TI: My Song ]\n[ar:Band]\n[al:]\n[offset:-250]\n[offset:abc]\n"
      "[length:03:00]\n[length:]\n");
  EXPECT_EQ(a.title, "My Song");
  EXPECT_EQ(a.artist, "Band");
  EXPECT_EQ(a.album, std::nullopt);
  EXPECT_EQ(a.offsetMs, -250);
  EXPECT_EQ(a.lengthSeconds, std::nullopt);
  EXPECT_EQ(LRC::parse("[ti:A]\n[ti:]").title, std::nullopt);
  EXPECT_EQ(LRC::parse("[length: 03:45.00 ]").lengthSeconds, 225.0);
  // A byte-order mark changes nothing.
  EXPECT_EQ(LRC::parse("\xEF\xBB\xBF[00:01.00]x"), LRC::parse("[00:01.00]x"));
  // An offset too large for 64 bits does not read.
  EXPECT_EQ(LRC::parse("[offset:5]\n[offset:99999999999999999999]").offsetMs, 5);
}

TEST(LRC, DerivedValues) {
  const LRCDocument bare = LRC::parse("[00:01.00]\n[00:02.00]");
  EXPECT_FALSE(bare.isSynced());
  EXPECT_EQ(bare.span(), std::nullopt);
  const LRCDocument doc = LRC::parse("[00:04.00]b\n[00:01.00]a\n[00:09.00]");
  EXPECT_TRUE(doc.isSynced());
  EXPECT_EQ(doc.textLines().size(), 2u);
  EXPECT_EQ(doc.span(), (std::pair{1.0, 4.0}));
}

TEST(LRC, LooksSyncedAndTagLines) {
  struct Case {
    const char* name;
    const char* text;
    bool synced;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"three and three", "[00:01.00]a\n[00:02.00]b\n[00:03.00]c\nx\ny\nz", true},
      {"two and three", "[00:01.00]a\n[00:02.00]b\nx\ny\nz", false},
      {"tag lines count neither way", "[ti:a]\n[ar:b]\n[al:c]\n[00:01.00]a\nx", true},
      {"tag with text counts as other", "[ti:a] words\n[ti:a] more\n[00:01.00]a", false},
      {"only tags", "[ti:a]\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LRC::looksSynced(c.text), c.synced);
  }
  struct TagCase {
    const char* line;
    bool tag;
  };
  const TagCase tags[] = {{"[ti:]", true},
                          {" [ar:Me] ", true},
                          {"[00:10.00]", false},
                          {"[]", false},
                          {"[ti:x] y", false},
                          {"[:x]", false},
                          {"[abcdefghijklm:x]", false},
                          {"[abcdefghijkl:x]", true},
                          {"[#:x]", true},
                          {"[a1:x]", false},
                          {"[\xC3\xA9t\xC3\xA9:x]", true}};
  for (const auto& c : tags) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(LRC::isTagLine(c.line), c.tag);
  }
}

TEST(LRC, PlacingLines) {
  const TempoMap map;  // 120 BPM, 4/4: 1920 ticks a second, 3840 a bar
  const LRCDocument doc = LRC::parse(
      "[00:00.50]early\n[00:01.00]a\n[00:01.00]same\n[00:02.00]\n[00:03.00]b\n"
      "[00:03.003]close\n[00:05.25]last");
  struct Case {
    const char* name;
    double offset;
    int64_t lastLineBars;
    int64_t beforeStart;
    std::vector<std::tuple<int64_t, int64_t, const char*>> regions;
  };
  const Case cases[] = {
      {"plain",
       0,
       2,
       0,
       {{960, 1920, "early"},
        {1920, 3840, "a"},
        {1920, 3840, "same"},
        {5760, 5766, "b"},
        {5766, 10080, "close"},
        {10080, 10080 + 2 * 3840, "last"}}},
      {"negative offset drops early lines; zero bars last one",
       -1.0,
       0,
       1,
       {{0, 1920, "a"},
        {0, 1920, "same"},
        {3840, 3846, "b"},
        {3846, 8160, "close"},
        {8160, 8160 + 3840, "last"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto placed = LRC::regions(doc, map, c.offset, c.lastLineBars);
    EXPECT_EQ(placed.beforeStart, c.beforeStart);
    ASSERT_EQ(placed.regions.size(), c.regions.size());
    for (size_t i = 0; i < c.regions.size(); ++i) {
      const auto& [start, end, text] = c.regions[i];
      EXPECT_EQ(placed.regions[i].startTick, start) << i;
      const int64_t wantEnd = std::max(end, start + LRC::minimumTicks);
      EXPECT_EQ(placed.regions[i].endTick, wantEnd) << i;
      EXPECT_EQ(placed.regions[i].text, text) << i;
      EXPECT_FALSE(placed.regions[i].colour);
    }
  }
  // Absurd bar counts saturate instead of wrapping around.
  const auto far = LRC::regions(LRC::parse("[00:01.00]x"), map, 0, INT64_MAX);
  ASSERT_EQ(far.regions.size(), 1u);
  EXPECT_GE(far.regions[0].endTick, far.regions[0].startTick + LRC::minimumTicks);
}

TEST(LRC, ExportAndRoundTrip) {
  const TempoMap map;
  TextLane lane = TextLane::make(Uuid::random(), "Lyrics",
                                 {region("World", 3840, 5760), region("Hello", 0, 1920)});
  const std::string text = LRC::exportLane(lane, map, "Song", std::nullopt, std::nullopt);
  EXPECT_EQ(text, "[ti:Song]\n[00:00.00]Hello\n[00:01.00]\n[00:02.00]World\n[00:03.00]\n");
  const auto placed = LRC::regions(LRC::parse(text), map, 0, 4);
  ASSERT_EQ(placed.regions.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(placed.regions[i].startTick, lane.regions[i].startTick);
    EXPECT_EQ(placed.regions[i].endTick, lane.regions[i].endTick);
    EXPECT_EQ(placed.regions[i].text, lane.regions[i].text);
  }

  // Texts that open with a bracket read back as the same texts.
  const TextLane bracketed =
      TextLane::make(Uuid::random(), "Lyrics",
                     {region("[00:02.08] again", 0, 1920), region("[ar:X]", 1920, 3840)});
  const LRCDocument again =
      LRC::parse(LRC::exportLane(bracketed, map, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_FALSE(again.artist.has_value());
  const auto back = LRC::regions(again, map, 0, 4).regions;
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].startTick, bracketed.regions[i].startTick);
    EXPECT_EQ(back[i].endTick, bracketed.regions[i].endTick);
    EXPECT_EQ(back[i].text, bracketed.regions[i].text);
  }

  struct Case {
    const char* name;
    std::vector<TextRegion> regions;
    std::optional<std::string> title, artist;
    std::optional<double> length;
    const char* expected;
  };
  const Case cases[] = {
      {"empty lane", {}, {}, {}, {}, "\n"},
      {"touching regions, blank ones write nothing",
       {region("a", 0, 1920), region(" \n ", 1920, 2000), region("b\n\nc", 1920, 3840)},
       {},
       {},
       {},
       "[00:00.00]a\n[00:01.00]b c\n[00:02.00]\n"},
      {"headers",
       {},
       std::string("T"),
       std::string("A"),
       225.0,
       "[ti:T]\n[ar:A]\n[length:03:45.00]\n"},
      {"zero length and empty title are left out", {}, std::string(""), {}, 0.0, "\n"},
      {"line breaks in tags cannot add lines",
       {},
       std::string("T\n[offset:9000]"),
       std::string("A\r\nB"),
       {},
       "[ti:T [offset:9000]]\n[ar:A B]\n"},
      {"a bracket in a tag cannot start stamps or tags",
       {},
       std::string("Intro][00:05.00]Boom"),
       std::string("A][offset:9000]"),
       {},
       "[ti:Intro] [00:05.00]Boom]\n[ar:A] [offset:9000]]\n"},
      {"texts that open with a bracket stay texts",
       {region("[00:02.08] again", 0, 1920), region("[offset:5000]go", 1920, 3840),
        region("plain [x]", 3840, 5760)},
       {},
       {},
       {},
       "[00:00.00] [00:02.08] again\n[00:01.00] [offset:5000]go\n[00:02.00]plain [x]\n"
       "[00:03.00]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextLane l = TextLane::make(Uuid::random(), "Lyrics", c.regions);
    const std::string written = LRC::exportLane(l, map, c.title, c.artist, c.length);
    EXPECT_EQ(written, c.expected);
    // Reading the export back never gives more lines than there were
    // regions, nor an offset.
    const LRCDocument again = LRC::parse(written);
    EXPECT_EQ(again.offsetMs, 0);
    EXPECT_LE(again.textLines().size(), c.regions.size());
  }
}

TEST(LRC, RoundedToHundredths) {
  EXPECT_EQ(roundedToHundredths(1.005), std::round(1.005 * 100) / 100);
  EXPECT_EQ(roundedToHundredths(-0.125), -0.13);
  EXPECT_EQ(roundedToHundredths(2.0), 2.0);
}

}  // namespace tavrin

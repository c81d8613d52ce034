#include <gtest/gtest.h>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/timebase/CrossfadeLength.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {
namespace {

using L = CrossfadeLength;

const char* kBars = "Crossfade: 1 \u2026 64 bars";
const char* kBeats = "Crossfade: 1 \u2026 256 beats";
const char* kUnit = "Crossfade: bars, beats or a part";
const char* kNoParts = "Crossfade: bars or beats (this song has no parts)";
const char* kNoSuchPart = "Crossfade: bars, beats or a part of this song";

TEST(CrossfadeLength, TypedTextReadsAsLengthsOrExactReasons) {
  const std::vector<std::string> parts = {"Intro", " Chorus ", "Outro"};
  struct Case {
    const char* typed;
    std::optional<L> length;
    const char* reason;  // nullptr: accepted
  };
  const Case cases[] = {
      {"8", L::bars(8), nullptr},
      {"8 bars", L::bars(8), nullptr},
      {"8 BAR", L::bars(8), nullptr},
      {"8 barlines", L::bars(8), nullptr},
      {"8b", L::bars(8), nullptr},
      {"8 bars long", L::bars(8), nullptr},
      {"\t 8  bars ", L::bars(8), nullptr},
      {"+4", L::bars(4), nullptr},
      {"64", L::bars(64), nullptr},
      {"16 beats", L::beats(16), nullptr},
      {"16 beat", L::beats(16), nullptr},
      {"256 beats", L::beats(256), nullptr},
      {"", std::nullopt, nullptr},
      {" \t ", std::nullopt, nullptr},
      {"0", std::nullopt, nullptr},
      {"None", std::nullopt, nullptr},
      {"OFF", std::nullopt, nullptr},
      {"00", std::nullopt, kBars},
      {"65", std::nullopt, kBars},
      {"-2", std::nullopt, kBars},
      {"0 beats", std::nullopt, kBeats},
      {"257 beats", std::nullopt, kBeats},
      {"4 b", std::nullopt, kUnit},
      {"4 minutes", std::nullopt, kUnit},
      // Counts past 64 bits are out of range, never wrapped into it.
      {"18446744073709551624", std::nullopt, kBars},
      {"18446744073709551624b", std::nullopt, kBars},
      {"-9223372036854775809 beats", std::nullopt, kBeats},
      {"chorus", L::fromPart(" Chorus "), nullptr},
      {"from CHORUS", L::fromPart(" Chorus "), nullptr},
      {"from   chorus", L::fromPart(" Chorus "), nullptr},
      {"outro", L::fromPart("Outro"), nullptr},
      {"bridge", std::nullopt, kNoSuchPart},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const L::Parsed parsed = L::parse(c.typed, parts);
    if (c.reason) {
      ASSERT_TRUE(parsed.error);
      EXPECT_EQ(parsed.error->reason, c.reason);
      EXPECT_EQ(parsed.length, std::nullopt);
    } else {
      EXPECT_TRUE(parsed.ok());
      EXPECT_EQ(parsed.length, c.length);
    }
  }
  const L::Parsed noParts = L::parse("bridge", {});
  ASSERT_TRUE(noParts.error);
  EXPECT_EQ(noParts.error->reason, kNoParts);
  EXPECT_EQ(L::parse("8", {}).length, L::bars(8));
}

TEST(CrossfadeLength, LabelsAndBoxTexts) {
  EXPECT_EQ(L::bars(1).label(), "1 bar");
  EXPECT_EQ(L::bars(2).label(), "2 bars");
  EXPECT_EQ(L::beats(1).label(), "1 beat");
  EXPECT_EQ(L::beats(16).label(), "16 beats");
  EXPECT_EQ(L::fromPart("Outro").label(), "from Outro");
  EXPECT_EQ(L::fromPart("Outro").boxText(), "Outro");
  EXPECT_EQ(L::bars(8).boxText(), "8 bars");
}

TEST(CrossfadeLength, MenuKeysReadBackAndRefuseWhatIsNotOne) {
  for (const std::optional<L>& length :
       {std::optional<L>(L::bars(8)), std::optional<L>(L::beats(12)),
        std::optional<L>(L::fromPart("Verse 2")), std::optional<L>()}) {
    const auto back = L::fromMenuSpec(L::menuSpec(length));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, length);
  }
  EXPECT_EQ(L::menuSpec(L::bars(8)), "bars:8");
  EXPECT_EQ(L::menuSpec(L::beats(12)), "beats:12");
  EXPECT_EQ(L::menuSpec(L::fromPart("Verse 2")), "part:Verse 2");
  EXPECT_EQ(L::menuSpec(std::nullopt), "none");

  EXPECT_EQ(L::fromMenuSpec("bars:100"), std::optional<std::optional<L>>(L::bars(64)));
  EXPECT_EQ(L::fromMenuSpec("beats:+300"), std::optional<std::optional<L>>(L::beats(256)));
  EXPECT_EQ(L::fromMenuSpec("part:"), std::optional<std::optional<L>>(L::fromPart("")));
  for (const char* bad : {"beats:0", "bars", "bar:4", "bars:", ":4", "Bars:4", "bars:-1", "bars:4x",
                          "bars:99999999999999999999", "None", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(L::fromMenuSpec(bad), std::nullopt);
  }
}

TEST(CrossfadeLength, JsonIsLenientAboutRangesStrictAboutShape) {
  auto read = [](const char* text) {
    const json::Value v = json::parse(text);
    return L::decode(json::Reader(v));
  };
  EXPECT_EQ(read(R"({"bars": 0})"), L::bars(1));
  EXPECT_EQ(read(R"({"beats": 999})"), L::beats(256));
  EXPECT_EQ(read(R"({"bars": 4, "part": "Outro"})"), L::bars(4));
  EXPECT_EQ(read(R"({"bars": null, "beats": 3})"), L::beats(3));
  EXPECT_EQ(read(R"({"part": ""})"), L::fromPart(""));
  try {
    read("{}");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("a crossfade names bars, beats or a part"),
              std::string::npos);
  }
  EXPECT_THROW(read(R"({"bars": "4"})"), Error);
  for (const L& l : {L::bars(3), L::beats(7), L::fromPart("Intro")}) {
    const json::Value v = l.encode();
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(L::decode(json::Reader(v)), l);
  }
}

TEST(CrossfadeLength, OlderSecondsBecomeTheBarsInWhichTheSongEnds) {
  const TempoMap& map = TempoMap::defaultMap();  // 2 s a bar
  struct Case {
    double seconds;
    std::optional<L> length;
  };
  const Case cases[] = {{8, L::bars(4)},     {5, L::bars(3)},   {0.4, L::bars(1)},
                        {1000, L::bars(64)}, {0, std::nullopt}, {-3, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(L::bars(c.seconds, map, 60), c.length);
  }
  // Only the bar in which the song ends is measured: 60 BPM there, 4 s a bar.
  const TempoMap slowEnd(
      {{0, 120.0, std::nullopt, std::nullopt}, {7680, 60.0, std::nullopt, std::nullopt}},
      {{0, Meter{4, 4}}, {2, Meter{3, 4}}});
  EXPECT_EQ(L::bars(12, slowEnd, 30), L::bars(4));
  EXPECT_EQ(L::bars(12, map, 0), L::bars(6));
}

}  // namespace
}  // namespace tavrin

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "TavrinCore/chords/ChordReading.h"
#include "TavrinCore/chords/ChordTranspose.h"
#include "TavrinCore/chords/PlayerChordReading.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {

namespace {

std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(TAVRIN_TEST_SOURCE_DIR) / "chords" / "fixtures" / name;
}

std::vector<std::string> texts(const TextLane& lane) {
  std::vector<std::string> out;
  for (const auto& r : lane.regions) out.push_back(r.text);
  return out;
}

ChordReading readingOf(InstrumentKey instrument, bool numbers = false,
                       NashvilleBase base = NashvilleBase::relativeMajor) {
  return ChordReading{instrument, numbers, base};
}

ChordReading decoded(const char* text) {
  const auto value = json::parse(text);
  return ChordReading::decode(json::Reader(value));
}

TextRegion region(const char* text, int64_t start) {
  return {Uuid::random(), start, start + 960, text, std::nullopt};
}

}  // namespace

TEST(ChordReading, JsonForm) {
  struct Case {
    const char* json;
    ChordReading reading;
  };
  const Case cases[] = {
      {R"({})", ChordReading::concert()},
      {R"({"numbers":true})", readingOf(InstrumentKey::concert, true)},
      {R"({"instrument":"tuba","numbers":"yes","base":3})", ChordReading::concert()},
      {R"({"instrument":"capo3","base":"songKey"})",
       readingOf(InstrumentKey::capo3, false, NashvilleBase::songKey)},
      {R"({"instrument":"bFlat","numbers":null,"extra":1})", readingOf(InstrumentKey::bFlat)},
      {R"({"instrument":"eFlat","numbers":false,"base":"relativeMajor"})",
       readingOf(InstrumentKey::eFlat)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(decoded(c.json), c.reading);
  }

  struct Written {
    ChordReading reading;
    const char* json;
  };
  const Written written[] = {
      {ChordReading::concert(), "{}"},
      {readingOf(InstrumentKey::concert, true), R"({"numbers":true})"},
      {readingOf(InstrumentKey::f, true, NashvilleBase::songKey),
       R"({"base":"songKey","instrument":"f","numbers":true})"},
      {readingOf(InstrumentKey::concert, false, NashvilleBase::songKey), R"({"base":"songKey"})"},
  };
  for (const auto& w : written) {
    SCOPED_TRACE(w.json);
    EXPECT_EQ(w.reading.encode().dump(), w.json);
    EXPECT_EQ(ChordReading::decode(json::Reader(w.reading.encode())), w.reading);
  }

  for (const char* notAnObject : {"[]", "\"concert\"", "3", "true"}) {
    SCOPED_TRACE(notAnObject);
    const auto value = json::parse(notAnObject);
    const json::Reader reader(value);
    std::string expected;
    try {
      reader.expectObject();
    } catch (const Error& e) {
      expected = e.message();
    }
    ASSERT_FALSE(expected.empty());
    try {
      ChordReading::decode(reader);
      ADD_FAILURE() << "a non-object was read";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), expected);
    }
  }
}

TEST(ChordReading, Flags) {
  EXPECT_TRUE(ChordReading::concert().isStandard());
  EXPECT_FALSE(ChordReading::concert().changesChords());
  EXPECT_FALSE(readingOf(InstrumentKey::concert, false, NashvilleBase::songKey).isStandard());
  EXPECT_FALSE(readingOf(InstrumentKey::concert, false, NashvilleBase::songKey).changesChords());
  EXPECT_TRUE(readingOf(InstrumentKey::capo1).changesChords());
  EXPECT_TRUE(readingOf(InstrumentKey::concert, true).changesChords());
}

TEST(ChordReading, BandLabels) {
  struct Case {
    const char* name;
    ChordReading reading;
    std::optional<SongKey> key;
    std::optional<std::string> label;
  };
  const auto rel = NashvilleBase::relativeMajor, own = NashvilleBase::songKey;
  const Case cases[] = {
      {"standard, no key", ChordReading::concert(), std::nullopt, std::nullopt},
      {"standard, a key", ChordReading::concert(), SongKey(10, false), std::nullopt},
      {"B flat", readingOf(InstrumentKey::bFlat), SongKey(0, false), "B\u266D"},
      {"E flat", readingOf(InstrumentKey::eFlat), std::nullopt, "E\u266D"},
      {"F", readingOf(InstrumentKey::f), std::nullopt, "F"},
      {"capo 3", readingOf(InstrumentKey::capo3), std::nullopt, "Capo 3"},
      {"capo 7", readingOf(InstrumentKey::capo7), SongKey(4, true), "Capo 7"},
      {"numbers, no key", readingOf(InstrumentKey::concert, true, rel), std::nullopt,
       "Nashville \u00B7 rel. major"},
      {"numbers, no key, song key base", readingOf(InstrumentKey::capo2, true, own), std::nullopt,
       "Nashville \u00B7 song key"},
      {"numbers, major", readingOf(InstrumentKey::concert, true, rel), SongKey(10, false),
       "Nashville \u00B7 B\u266D"},
      {"numbers, minor, relative major", readingOf(InstrumentKey::concert, true, rel),
       SongKey(9, true), "Nashville \u00B7 Am \u00B7 1 = C"},
      {"numbers, minor, song key", readingOf(InstrumentKey::concert, true, own), SongKey(9, true),
       "Nashville \u00B7 Am \u00B7 1 = Am"},
      {"numbers, E flat minor", readingOf(InstrumentKey::concert, true, rel), SongKey(3, true),
       "Nashville \u00B7 E\u266Dm \u00B7 1 = F\u266F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.reading.bandLabel(c.key), c.label);
  }
}

TEST(ChordReading, LanesOfSongFiles) {
  struct Case {
    const char* file;
    ChordReading reading;
    std::vector<std::string> texts;
    bool noKey;
  };
  const Case cases[] = {
      {"bflat-in-f.zuvoror", readingOf(InstrumentKey::bFlat), {"C", "F", "G7"}, false},
      {"guessed-a-minor.zuvoror", readingOf(InstrumentKey::bFlat), {"Bm", "Em", "F#7"}, false},
      {"capo-in-a.zuvoror", readingOf(InstrumentKey::capo2), {"G", "C", "D"}, false},
      {"nashville-in-g.zuvoror",
       readingOf(InstrumentKey::concert, true),
       {"1", "4/6", "57"},
       false},
      {"nashville-in-g.zuvoror", readingOf(InstrumentKey::eFlat, true), {"1", "4/6", "57"}, false},
      {"nashville-no-key.zuvoror",
       readingOf(InstrumentKey::concert, true),
       {"G", "C/E", "D7"},
       true},
      {"bflat-in-f.zuvoror", ChordReading::concert(), {"Bb", "Eb", "F7"}, false},
      {"capo-in-a.zuvoror",
       readingOf(InstrumentKey::concert, false, NashvilleBase::songKey),
       {"A", "D", "E"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Song song = SongFile::load(fixture(c.file));
    const auto result = ChordTranspose::apply(c.reading, song.chords, song.key);
    EXPECT_EQ(texts(result.lane), c.texts);
    EXPECT_EQ(result.noKey, c.noKey);
    // Only the texts change: ids, ticks, colours, name and bars per line stay.
    EXPECT_EQ(result.lane.id, song.chords.id);
    EXPECT_EQ(result.lane.name, song.chords.name);
    EXPECT_EQ(result.lane.lineBars, song.chords.lineBars);
    ASSERT_EQ(result.lane.regions.size(), song.chords.regions.size());
    for (size_t i = 0; i < result.lane.regions.size(); ++i) {
      auto expected = song.chords.regions[i];
      expected.text = result.lane.regions[i].text;
      EXPECT_EQ(result.lane.regions[i], expected);
    }
  }
}

TEST(ChordReading, LanesWithoutKeysOrRegions) {
  const TextLane empty = TextLane::make(Uuid::random(), "Chords");
  const ChordReading readings[] = {ChordReading::concert(), readingOf(InstrumentKey::bFlat),
                                   readingOf(InstrumentKey::capo5),
                                   readingOf(InstrumentKey::concert, true)};
  for (const auto& r : readings) {
    const auto result = ChordTranspose::apply(r, empty, std::nullopt);
    EXPECT_EQ(result.lane, empty);
    EXPECT_EQ(result.noKey, r.numbers);
  }

  // With no key to read or guess (a line feed joins words for the guess but
  // separates chords), the lane's own accidentals pick the spelling.
  struct Unkeyed {
    const char* text;
    InstrumentKey instrument;
    const char* moved;
  };
  const Unkeyed unkeyed[] = {
      {"Bb\nEb", InstrumentKey::f, "F\nBb"},
      {"F#\nC#", InstrumentKey::f, "C#\nG#"},
      {"D\nE", InstrumentKey::eFlat, "B\nC#"},
      {"Ebb tide", InstrumentKey::bFlat, "Ebb tide"},
  };
  for (const auto& u : unkeyed) {
    SCOPED_TRACE(u.text);
    const TextLane lane = TextLane::make(Uuid::random(), "Chords", {region(u.text, 0)});
    EXPECT_EQ(ChordTranspose::songKey(std::optional<std::string>("not a key"), lane), std::nullopt);
    EXPECT_EQ(texts(ChordTranspose::apply(readingOf(u.instrument), lane, "not a key").lane),
              std::vector<std::string>{u.moved});
  }

  // A typed key wins over the guess; an unreadable one falls back to it.
  const TextLane aMinor =
      TextLane::make(Uuid::random(), "Chords", {region("Am", 0), region("E7", 960)});
  EXPECT_EQ(ChordTranspose::songKey(std::optional<std::string>("C"), aMinor), SongKey(0, false));
  EXPECT_EQ(ChordTranspose::songKey(std::optional<std::string>("Cmaj7"), aMinor), SongKey(9, true));
  EXPECT_EQ(ChordTranspose::songKey(std::nullopt, empty), std::nullopt);
}

TEST(ChordReading, InsideAPlayerRecord) {
  struct Case {
    const char* json;
    ChordReading reading;
  };
  const Case cases[] = {
      {R"({"id":"7C1D0000-0000-4000-8000-0000000000AA","name":"Sax"})", ChordReading::concert()},
      {R"({"id":"7C1D0000-0000-4000-8000-0000000000AA","chordReading":{"instrument":"eFlat"}})",
       readingOf(InstrumentKey::eFlat)},
      {R"({"id":"7C1D0000-0000-4000-8000-0000000000AA","chordReading":"eFlat"})",
       ChordReading::concert()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto value = json::parse(c.json);
    const Player player = Player::decode(json::Reader(value));
    EXPECT_EQ(chordReading(player), c.reading);
  }

  const auto value = json::parse(R"({"id":"7C1D0000-0000-4000-8000-0000000000AA","name":"Sax"})");
  Player player = Player::decode(json::Reader(value));
  setChordReading(player, readingOf(InstrumentKey::capo2, true));
  EXPECT_EQ(player.encode()["chordReading"].dump(), R"({"instrument":"capo2","numbers":true})");
  EXPECT_EQ(player.encode()["name"], "Sax");
  setChordReading(player, ChordReading::concert());
  EXPECT_FALSE(player.encode().contains("chordReading"));
}

}  // namespace tavrin

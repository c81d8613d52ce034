#include <gtest/gtest.h>

#include "SongTestSupport.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {

using test::errorOf;
using test::keysOf;

namespace {

const Uuid kSongID = *Uuid::parse("5A6B7C8D-0000-4000-8000-0000000000A0");

Song decodeSong(const std::string& extra) {
  const json::Value doc =
      json::parse(R"({"id":"5A6B7C8D-0000-4000-8000-0000000000A0","name":"S")" + extra + "}");
  return Song::decode(json::Reader(doc));
}

SongPart part(int64_t start, int64_t end) {
  return {Uuid::random(), "p", start, end, std::nullopt, std::nullopt};
}

ActionMarker marker(int64_t tick) {
  return {Uuid::random(), tick, "m", {MarkerAction::Stop{}}, true};
}

TrackNode trackNode(const char* name) {
  return TrackNode::track(Track::make(Uuid::random(), name, AudioFileRef::noFile()));
}

}  // namespace

TEST(Song, ContentEnd) {
  struct Case {
    const char* name;
    std::function<void(Song&)> content;
    int64_t end;
  };
  const Case cases[] = {
      {"empty", [](Song&) {}, 30720},
      {"part on a bar line", [](Song& s) { s.setParts({part(0, 38400)}); }, 38400},
      {"part one tick past", [](Song& s) { s.setParts({part(0, 38401)}); }, 42240},
      {"marker on a bar start", [](Song& s) { s.setMarkers({marker(38400)}); }, 42240},
      {"short content", [](Song& s) { s.setParts({part(0, 100)}); }, 30720},
      {"lyrics",
       [](Song& s) {
         s.lyricLanes[0].setRegions({{Uuid::random(), 0, 40000, "la", {}}});
       },
       42240},
      {"legacy lanes do not count",
       [](Song& s) {
         s.legacyChordLanes.push_back(
             TextLane::make(Uuid::random(), "old", {{Uuid::random(), 0, 99999, "C", {}}}));
       },
       30720},
      {"audio does not count",
       [](Song& s) {
         Track t = Track::make(Uuid::random(), "t", {"a.wav", 48000, 48000000, 1});
         t.setRegions({AudioRegion::make(Uuid::random(), 0, 900, 0, 0, 0, 0, {}, {}, false, {}, 0,
                                         0, 0, 0, CrossfadeKind::equalPower)});
         s.tracks.push_back(TrackNode::track(t));
       },
       30720},
      {"marker at the last tick", [](Song& s) { s.setMarkers({marker(INT64_MAX)}); },
       TempoMap::maxTick},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Song song = Song::make(kSongID, "S");
    c.content(song);
    EXPECT_EQ(song.contentEndTick(), c.end);
  }
}

TEST(Song, EndFrame) {
  Song song = Song::make(kSongID, "S");
  EXPECT_EQ(song.endFrame(48000, 0), 16 * 48000);  // eight bars of 4/4 at 120 BPM
  EXPECT_EQ(song.endFrame(48000, 1'000'000), 1'000'000);
  song.endTick = -100;
  EXPECT_EQ(song.endFrame(48000, 1'000'000), 0);
  song.endTick = 3840;
  EXPECT_EQ(song.endFrame(48000, 1'000'000), 96000);  // the explicit end wins
  EXPECT_EQ(song.endFrame(std::nan(""), 0), 0);
}

TEST(Song, FlattenedTracksAndLookups) {
  TrackGroup drums =
      TrackGroup::make(Uuid::random(), "Drums", false, false, 0, OutputRouting::inherit(),
                       {trackNode("Kick"), trackNode("Snare")});
  TrackGroup band =
      TrackGroup::make(Uuid::random(), "Band", false, false, 0, OutputRouting::inherit(),
                       {TrackNode::group(drums), trackNode("Bass")});
  Song song = Song::make(kSongID, "S", TempoMap(), TimecodeDomain::defaultDomain(),
                         {trackNode("Click"), TrackNode::group(band)});
  const auto flat = song.flattenedTracks();
  ASSERT_EQ(flat.size(), 4u);
  EXPECT_EQ(flat[0].displayPath(), "Click");
  EXPECT_EQ(flat[1].displayPath(), "Band / Drums / Kick");
  EXPECT_EQ(flat[3].displayPath(), "Band / Bass");
  EXPECT_EQ(flat[1].ancestors[0].id, band.id);
  EXPECT_TRUE(flat[1].ancestors[0].children.empty());  // settings only, no subtree copies

  const Uuid kick = flat[1].track.id;
  EXPECT_EQ(song.track(kick)->name, "Kick");
  EXPECT_FALSE(song.track(band.id));  // a group's id never finds a track
  EXPECT_EQ(song.tracksInGroup(band.id).size(), 3u);
  EXPECT_EQ(song.tracksInGroup(drums.id).size(), 2u);
  EXPECT_TRUE(song.tracksInGroup(kick).empty());
  EXPECT_TRUE(song.tracksInGroup(Uuid::random()).empty());
}

TEST(Song, PartsAndMarkersStaySorted) {
  Song song = Song::make(kSongID, "S");
  const SongPart a = part(3840, 7680), b = part(0, 3840), c = part(0, 960);
  song.setParts({a, b, c});
  EXPECT_EQ(song.parts, (std::vector<SongPart>{b, c, a}));  // stable for equal starts
  EXPECT_EQ(song.part(int64_t{3840})->id, a.id);
  EXPECT_EQ(song.part(int64_t{500})->id, b.id);
  EXPECT_FALSE(song.part(int64_t{7680}));
  EXPECT_EQ(song.partIndex(3840), 2u);
  EXPECT_EQ(song.part(c.id)->id, c.id);
  song.setMarkers({marker(900), marker(10)});
  EXPECT_EQ(song.markers[0].tick, 10);
}

TEST(Song, DocumentWithOnlyIdAndName) {
  const Song song = decodeSong("");
  EXPECT_EQ(song.id, kSongID);
  EXPECT_EQ(song.tempoMap, TempoMap::defaultMap());
  EXPECT_EQ(song.timecode, TimecodeDomain::defaultDomain());
  EXPECT_EQ(song.sync, SyncSettings{});
  EXPECT_EQ(song.chords, TextLane::masterChords());
  EXPECT_EQ(song.lyricLanes, std::vector<TextLane>{TextLane::defaultLyrics()});
  EXPECT_TRUE(song.view.isDefault());
  EXPECT_FALSE(song.endTick || song.beatMap || song.quantize || song.key || song.warp);
  EXPECT_EQ(song, Song::make(kSongID, "S"));
  EXPECT_EQ(keysOf(song.encode()), "id,name,schemaVersion,sync,tempoMap,timecode,tracks");
  EXPECT_EQ(song.encode()["tracks"], json::Value::array());
  EXPECT_EQ(decodeSong(R"(,"schemaVersion":0)"), song);
  EXPECT_EQ(errorOf([] { decodeSong(R"(,"schemaVersion":3)"); }),
            "This song was saved with schema version 3; this build reads up to 1.");
  // Null counts as absent; "id" and "name" are required.
  EXPECT_EQ(errorOf([] { decodeSong(R"(,"name":null)"); }),
            "No value associated with key \"name\".");
}

TEST(Song, WriterLeavesOutTheDefaults) {
  struct Case {
    const char* name;
    std::function<void(Song&)> change;
    const char* key;
    bool written;
  };
  const std::string chordsID = TextLane::masterChordsID().string();
  const Case cases[] = {
      {"default chords", [](Song&) {}, "chords", false},
      {"chords with bars per line", [](Song& s) { s.chords.lineBars = 2; }, "chords", true},
      {"chords renamed", [](Song& s) { s.chords.name = "chords"; }, "chords", true},
      {"chords with another id", [](Song& s) { s.chords.id = Uuid::random(); }, "chords", true},
      {"locked default chords", [&](Song& s) { s.lockedLanes.push_back(chordsID); }, "chords",
       true},
      {"a second chart beside the untouched default chords",
       [](Song& s) { s.secondaryChords = TextLane::make(Uuid::random(), "Guitar"); }, "chords",
       true},
      {"default lyrics", [](Song&) {}, "lyricLanes", false},
      {"no lyric lanes", [](Song& s) { s.lyricLanes.clear(); }, "lyricLanes", false},
      {"two lyric lanes", [](Song& s) { s.lyricLanes.push_back(TextLane::defaultLyrics()); },
       "lyricLanes", true},
      {"locked lyrics",
       [](Song& s) { s.lockedLanes.push_back(TextLane::defaultLyricsID().string()); }, "lyricLanes",
       true},
      {"zero fades", [](Song& s) { s.fades = SongFades::none(); }, "fades", false},
      {"a fade shape", [](Song& s) { s.fades.outShape = 0.5; }, "fades", true},
      {"count-in", [](Song& s) { s.countInBars = 1; }, "countInBars", true},
      {"empty master order", [](Song& s) { s.view.masterOrder = std::vector<std::string>{}; },
       "view", true},
      {"identity warp", [](Song& s) { s.warp = Warp::identity(); }, "warp", false},
      {"a warp", [](Song& s) { s.warp = Warp::make(1.0, 2); }, "warp", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Song song = Song::make(kSongID, "S");
    c.change(song);
    const json::Value doc = song.encode();
    EXPECT_EQ(doc.contains(c.key), c.written);
    // Whatever is written reads back as the same song.
    Song back = Song::decode(json::Reader(doc));
    if (song.lyricLanes.empty()) song.lyricLanes = {TextLane::defaultLyrics()};
    if (song.warp && !doc.contains("warp")) song.warp.reset();
    EXPECT_EQ(back, song);
  }
}

TEST(Song, LenientKeysAndRanges) {
  struct Case {
    const char* extra;
    std::function<bool(const Song&)> check;
  };
  const Case cases[] = {
      {R"(,"quantize":"partend")",
       [](const Song& s) { return s.quantize == Quantization::partEnd(); }},
      {R"(,"quantize":"bar")", [](const Song& s) { return s.quantize == Quantization::bar(); }},
      {R"(,"quantize":7)", [](const Song& s) { return !s.quantize; }},
      {R"(,"quantize":"sometimes")", [](const Song& s) { return !s.quantize; }},
      {R"(,"key":"  ")", [](const Song& s) { return !s.key; }},
      {R"(,"key":"\t\u00a0\u3000")", [](const Song& s) { return !s.key; }},
      {R"(,"key":" Dm")", [](const Song& s) { return s.key == " Dm"; }},
      {R"(,"key":5)", [](const Song& s) { return !s.key; }},
      {R"(,"warp":[1])", [](const Song& s) { return !s.warp; }},
      {R"(,"warp":{"tempoRatio":1.0,"semitones":0,"cents":0})",
       [](const Song& s) { return !s.warp; }},
      {R"(,"countInBars":500)", [](const Song& s) { return s.countInBars == 16; }},
      {R"(,"countInBars":-3)", [](const Song& s) { return s.countInBars == 0; }},
      {R"(,"endTick":9223372036854775807)",
       [](const Song& s) { return s.endTick == int64_t{1} << 53; }},
      {R"(,"secondaryChords":{"name":"x"})", [](const Song& s) { return !s.secondaryChords; }},
      {R"(,"lyricLanes":[])", [](const Song& s) { return s.lyricLanesAreDefault(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    EXPECT_TRUE(c.check(decodeSong(c.extra)));
  }
  struct Refusal {
    const char* extra;
    const char* message;
  };
  const Refusal refusals[] = {
      {R"(,"view":{"hideEmptyMasterRows":"yes"})",
       "Expected a boolean but found a string at view.hideEmptyMasterRows."},
      {R"(,"view":[])", "Expected an object but found an array at view."},
      {R"(,"tracks":{})", "Expected an array but found an object at tracks."},
      {R"(,"tempoMap":{"tempoEvents":[],"meterEvents":[]})", nullptr},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.extra);
    const std::string message = errorOf([&] { decodeSong(r.extra); });
    if (r.message)
      EXPECT_EQ(message, r.message);
    else
      EXPECT_NE(message, "no error");
  }
}

}  // namespace tavrin

namespace tavrin {

TEST(Song, TimecodeOfTicksAtEveryRate) {
  // 120 BPM: 1,920 ticks a second; one minute is tick 115,200.
  constexpr int64_t minute = 115200;
  struct Case {
    const char* name;
    TimecodeDomain domain;
    int64_t tick;
    Timecode timecode;
    int64_t tickBack;  // where that timecode falls
  };
  const TimecodeRate df = TimecodeRate::fps2997DF, ndf = TimecodeRate::fps2997NDF;
  const Case cases[] = {
      {"origin at 30", {TimecodeRate::fps30, 108000}, 0, {1, 0, 0, 0, TimecodeRate::fps30}, 0},
      {"a minute at 30",
       {TimecodeRate::fps30, 108000},
       minute,
       {1, 1, 0, 0, TimecodeRate::fps30},
       minute},
      {"a minute at 25",
       {TimecodeRate::fps25, 90000},
       minute,
       {1, 1, 0, 0, TimecodeRate::fps25},
       minute},
      {"one frame at 25 rounds to the nearer tick",
       {TimecodeRate::fps25, 90000},
       77,
       {1, 0, 0, 1, TimecodeRate::fps25},
       77},  // 76.8 ticks
      {"a minute at 24",
       {TimecodeRate::fps24, 86400},
       minute,
       {1, 1, 0, 0, TimecodeRate::fps24},
       minute},
      // 1,798 real frames: the label starts a little before the minute.
      {"a minute at 29.97 non-drop", {ndf, 108000}, minute, {1, 0, 59, 28, ndf}, 115187},
      {"a minute at drop-frame from 01:00", {df, 107892}, minute, {1, 0, 59, 28, df}, 115187},
      // 00:01:00;02 is real frame 1,800: 60.06 seconds.
      {"first label after a drop", {df, 0}, 115316, {0, 1, 0, 2, df}, 115315},
      // Frame 1,799 starts at tick 115,251.2: the nearest tick lies just before it.
      {"last label before the drop", {df, 0}, 115252, {0, 0, 59, 29, df}, 115251},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Song song = Song::make(kSongID, "S", TempoMap(), c.domain);
    EXPECT_EQ(song.timecodeAt(c.tick), c.timecode);
    EXPECT_EQ(song.tick(c.timecode), c.tickBack);
  }
  // Before the origin the timecode falls on the song start; negative ticks
  // count as the start.
  const Song song = Song::make(kSongID, "S");
  EXPECT_EQ(song.tick({0, 59, 0, 0, TimecodeRate::fps30}), 0);
  EXPECT_EQ(song.timecodeAt(-500), (Timecode{1, 0, 0, 0, TimecodeRate::fps30}));
}

TEST(Song, TimecodeDomainInTheFile) {
  const Song dropFrame = decodeSong(R"(,"timecode":{"rate":"29.97df","origin":"00:59:30;00"})");
  EXPECT_EQ(dropFrame.timecode, (TimecodeDomain{TimecodeRate::fps2997DF, 106992}));
  EXPECT_EQ(dropFrame.encode()["timecode"],
            json::parse(R"({"origin":"00:59:30;00","rate":"29.97df"})"));
  EXPECT_EQ(decodeSong(R"(,"timecode":null)").timecode, TimecodeDomain::defaultDomain());

  struct Bad {
    const char* timecode;
    const char* message;
  };
  const Bad bad[] = {
      {R"({"rate":"25","origin":"01:00:00:25"})",
       "'01:00:00:25' is not a valid 25 fps timecode at timecode.origin"},
      {R"({"rate":"30","origin":"9999999999999:00:00:00"})",
       "'9999999999999:00:00:00' is not a valid 30 fps timecode at timecode.origin"},
      {R"({"rate":"31","origin":"01:00:00:00"})",
       "Cannot initialize TimecodeRate from invalid String value 31 at timecode.rate"},
      {R"({"rate":"30","originFrames":108000})",
       "No value associated with key \"origin\" at timecode."},
      {R"("01:00:00:00")", "Expected an object but found a string at timecode."},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.timecode);
    EXPECT_EQ(errorOf([&] { decodeSong(std::string(R"(,"timecode":)") + b.timecode); }), b.message);
  }
}

}  // namespace tavrin

#include <gtest/gtest.h>

#include <cmath>

#include "TavrinCore/rig/wire/RigBlob.h"
#include "TavrinCore/rig/wire/RigClock.h"
#include "TavrinCore/rig/wire/RigSetlistInfo.h"
#include "TavrinCore/rig/wire/RigSong.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {

namespace {

template <class T>
T roundTrip(const T& value) {
  return RigBlob::decode<T>(RigBlob::encode(value));
}

json::Value parsed(const std::string& text) {
  return json::parse(text);
}

ScoreLane scoreLane(std::string file) {
  return ScoreLane(Uuid::random(), "Bass", std::move(file), {}, 0, {}, std::nullopt);
}

RigClock busyClock() {
  RigClock c;
  c.generation = 0xFFFF'FFFF'FFFF'FFF0ull;  // beyond the signed range
  c.isPlaying = true;
  c.anchorSeconds = 12.5;
  c.anchorHostNs = -7;
  c.songIndex = 2;
  c.songRevision = 0xFFFF'FFFFu;
  c.sequence = 9;
  c.nextJump = {1, 960, -1, 0};
  c.landing = RigLanding{{2, 1920, 3, 0}, 1, 0xFFFF'FFFF'FFFF'FFFFull, false};
  c.crossfade = RigClock::Crossfade{1, 3.5, 100, 8.0, true};
  return c;
}

}  // namespace

TEST(RigDocuments, ClocksTravelAsJson) {
  const RigClock busy = busyClock();
  EXPECT_EQ(roundTrip(busy), busy);
  const RigClock plain;
  EXPECT_EQ(roundTrip(plain), plain);
  const json::Value v = plain.encode();
  EXPECT_FALSE(v.contains("landing"));
  EXPECT_FALSE(v.contains("crossfade"));
  EXPECT_EQ(v.size(), 21u);

  // Every key but the landing and the crossfade is required.
  const json::Value full = busy.encode();
  for (const auto& [key, _] : full.items()) {
    SCOPED_TRACE(key);
    json::Value missing = busy.encode();
    missing.erase(key);
    if (key == "landing" || key == "crossfade")
      EXPECT_NO_THROW(RigClock::decode(json::Reader(missing)));
    else
      EXPECT_THROW(RigClock::decode(json::Reader(missing)), Error);
  }
  // A crossfade reads leniently: a negative span is 0, "held" may be absent.
  json::Value fade = busy.encode();
  fade["crossfade"]["spanSeconds"] = -3.0;
  fade["crossfade"].erase("held");
  const RigClock read = RigClock::decode(json::Reader(fade));
  EXPECT_EQ(read.crossfade->spanSeconds, 0.0);
  EXPECT_FALSE(read.crossfade->held);
  // A revision beyond 32 bits is refused rather than cut.
  json::Value wide = busy.encode();
  wide["songRevision"] = 4294967296ll;
  EXPECT_THROW(RigClock::decode(json::Reader(wide)), Error);
}

TEST(RigDocuments, BlobsAreCanonical) {
  RigSong song;
  song.id = Uuid::random();
  song.name = "AC/DC Medley";
  const std::string bytes = RigBlob::encode(song);
  EXPECT_EQ(RigBlob::encode(song), bytes);  // keys sorted: the same bytes every time
  EXPECT_NE(bytes.find("AC/DC"), std::string::npos);
  EXPECT_EQ(bytes.find("\\/"), std::string::npos);
  EXPECT_EQ(bytes.find('\n'), std::string::npos);

  const OSCMessage m = RigBlob::message("/tavrin/song", song);
  EXPECT_EQ(m.address, "/tavrin/song");
  ASSERT_EQ(m.arguments.size(), 1u);
  ASSERT_TRUE(m.arguments[0].blobValue());
  EXPECT_EQ(*m.arguments[0].blobValue(), bytes);

  // No JSON form, no blob: the caller keeps what it had.
  song.lengthSeconds = std::nan("");
  EXPECT_THROW(RigBlob::encode(song), Error);
  EXPECT_THROW(RigBlob::message("/tavrin/song", song), Error);
  EXPECT_THROW(RigBlob::decode<RigSong>("{\"name\": 1}"), Error);
}

TEST(RigDocuments, SongsReadOlderFormsAndKeepTheirLimits) {
  Song source = Song::make(Uuid::random(), "Opener");
  source.key = "E minor";
  source.scoreLanes = {scoreLane("Bass.PDF").encode(), scoreLane("Keys.musicxml").encode(),
                       json::Value{{"id", "not a lane"}}};
  ActionMarker shout;
  shout.id = Uuid::random();
  shout.tick = -10;
  shout.action.value = MarkerAction::Display{"  Keys\t", DisplayKind::score};
  ActionMarker off = shout;
  off.isEnabled = false;
  source.setMarkers({shout, off});
  const RigSong song = RigSong::from(source, 200, 210, 3, 7, std::nullopt, 2);
  EXPECT_EQ(song.name, "Opener");
  EXPECT_EQ(song.index, 3);
  EXPECT_EQ(song.revision, 7u);
  EXPECT_EQ(song.timecode, source.timecode);
  ASSERT_EQ(song.scoreLanes.size(), 2u);  // the unreadable lane has nothing to send
  EXPECT_EQ(song.scoreLanes[0].kind, RigScoreLane::Kind::pdf);
  EXPECT_EQ(song.scoreLanes[1].kind, RigScoreLane::Kind::musicXML);
  const std::vector<DisplaySwitch> switches{{0, "Keys", DisplayKind::score}};
  EXPECT_EQ(song.displaySwitches, switches);
  EXPECT_EQ(roundTrip(song), song);
  EXPECT_EQ(song.chordTracks().size(), 1u);

  RigSong other = song;
  other.revision = 99;
  EXPECT_EQ(other.content(), song.content());

  json::Value old = song.encode();
  old.erase("chords");
  old.erase("index");
  old.erase("revision");
  old["secondaryChords"] = TextLane::make(Uuid::random(), "Ignored").encode();
  old["transposition"] = 30;
  RigSong read = RigSong::decode(json::Reader(old));
  const ChordTracks fromNothing = TextLane::chordTracks({});
  EXPECT_EQ(read.chords, fromNothing.master);
  EXPECT_EQ(read.secondaryChords, fromNothing.secondary);
  EXPECT_EQ(read.index, -1);
  EXPECT_EQ(read.revision, 0u);
  EXPECT_EQ(read.transposition, 24);
  old["transposition"] = -40;
  EXPECT_EQ(RigSong::decode(json::Reader(old)).transposition, -24);

  for (const char* key : {"id", "name", "tempoMap", "timecode", "endSeconds", "lengthSeconds"}) {
    SCOPED_TRACE(key);
    json::Value missing = song.encode();
    missing.erase(key);
    EXPECT_THROW(RigSong::decode(json::Reader(missing)), Error);
  }
}

TEST(RigDocuments, PartsAndScoreLanes) {
  RigSong song;
  song.parts = {{Uuid(), "Intro", 0, 960, {}, {}},
                {Uuid(), "Verse", 960, 1920, {}, {}},
                {Uuid(), "Long", 1920, 9600, {}, {}},
                {Uuid(), "Inside", 3840, 4800, {}, {}},
                {Uuid(), "Outro", 12000, 13000, {}, {}}};
  struct Case {
    int64_t tick;
    std::optional<int> part;
  };
  const Case cases[] = {{-1, std::nullopt},
                        {0, 0},
                        {959, 0},
                        {960, 1},
                        {4000, 2},
                        {9599, 2},
                        {9600, std::nullopt},
                        {11999, std::nullopt},
                        {12500, 4},
                        {13000, std::nullopt}};
  // Searched part by part, then through the index: the same answers.
  for (int indexed = 0; indexed < 2; ++indexed) {
    if (indexed) song.indexParts();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.tick);
      SCOPED_TRACE(indexed);
      EXPECT_EQ(song.part(c.tick), c.part);
    }
  }

  // Generated songs (gaps, overlaps, parts inside parts, one part or
  // hundreds, ticks far past the end): the index answers as the plain scan.
  uint64_t seed = 12345;
  const auto next = [&](int64_t below) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int64_t>((seed >> 33) % static_cast<uint64_t>(below));
  };
  for (int round = 0; round < 60; ++round) {
    RigSong generated;
    int64_t start = next(3) == 0 ? 0 : next(5000);
    const int64_t count = 1 + next(round < 30 ? 8 : 300);
    for (int64_t i = 0; i < count; ++i) {
      const int64_t length = next(4) == 0 ? 100000 : 1 + next(4000);
      generated.parts.push_back({Uuid(), "P", start, start + length, {}, {}});
      start += next(3) == 0 ? 0 : next(3000);
    }
    RigSong plain = generated;
    generated.indexParts();
    for (int probe = 0; probe < 400; ++probe) {
      const int64_t tick = next(start + 120000) - 10;
      ASSERT_EQ(generated.part(tick), plain.part(tick)) << round << " " << tick;
    }
    for (const auto& p : plain.parts)
      for (int64_t tick : {p.startTick - 1, p.startTick, p.endTick - 1, p.endTick})
        ASSERT_EQ(generated.part(tick), plain.part(tick)) << round << " " << tick;
  }

  const RigScoreLane lane = RigScoreLane::make(scoreLane("Part.pdf"), 5, 2, "missing");
  json::Value bare{{"lane", lane.lane.encode()}};
  const RigScoreLane read = RigScoreLane::decode(json::Reader(bare));
  EXPECT_EQ(read.hash, 0u);
  EXPECT_EQ(read.chunkCount, 0);
  EXPECT_FALSE(read.error);
  EXPECT_EQ(read.kind, RigScoreLane::Kind::pdf);
  EXPECT_EQ(RigScoreLane::decode(json::Reader(lane.encode())), lane);
  bare["kind"] = "png";
  EXPECT_THROW(RigScoreLane::decode(json::Reader(bare)), Error);
  bare["kind"] = "xml";
  EXPECT_EQ(RigScoreLane::decode(json::Reader(bare)).kind, RigScoreLane::Kind::musicXML);
  song.scoreLanes = {lane};
  EXPECT_EQ(song.scoreLane(lane.lane.id), &song.scoreLanes[0]);
  EXPECT_EQ(song.scoreLane(Uuid::random()), nullptr);
}

TEST(RigDocuments, SetlistsCarryWhatTheScreensShow) {
  Setlist setlist;
  setlist.name = "Friday";
  setlist.curfewMinute = 1380;
  SetlistEntry untitled;
  untitled.path = "Songs/Opener";
  untitled.title = "";
  SetlistEntry chained;
  chained.title = "Second";
  chained.atEnd = SongEnd::continueInto(untitled.id);
  chained.notes[""] = "  watch the drummer \n";
  const Uuid keys = Uuid::random();
  chained.notes[keys.string()] = "capo 2";
  SetlistEntry stopping;
  stopping.title = "Third";
  stopping.atEnd = SongEnd::stopThenSong(untitled.id);
  setlist.entries = {untitled, chained, stopping};

  const RigSetlistInfo info =
      RigSetlistInfo::from(setlist, 4, {{chained.id, {"Bass", "Keys"}}}, {{chained.id, 245.5}});
  ASSERT_EQ(info.entries.size(), 3u);
  EXPECT_EQ(info.entries[0].title, untitled.defaultTitle());
  EXPECT_EQ(info.revision, 4u);
  EXPECT_EQ(info.curfewMinute, 1380);

  const json::Value plain = info.entries[0].encode();
  EXPECT_EQ(plain.size(), 3u);  // only "id", "title" and "atEnd"
  const RigSetlistEntry plainRead = RigSetlistEntry::decode(json::Reader(plain));
  EXPECT_TRUE(plainRead.scores.empty());
  EXPECT_EQ(plainRead.seconds, 0.0);

  // Song ends travel without entry references.
  const RigSetlistInfo read = roundTrip(info);
  EXPECT_EQ(read.entries[1].atEnd, SongEnd::continueIntoNext());
  EXPECT_EQ(read.entries[2].atEnd, SongEnd::stop());
  EXPECT_EQ(read.entries[1].scores, (std::vector<std::string>{"Bass", "Keys"}));
  EXPECT_EQ(read.entries[1].seconds, 245.5);
  EXPECT_EQ(read.curfewMinute, 1380);
  EXPECT_EQ(read.content(), roundTrip(read).content());

  json::Value negative = info.entries[1].encode();
  negative["seconds"] = -5;
  EXPECT_EQ(RigSetlistEntry::decode(json::Reader(negative)).seconds, 0.0);

  EXPECT_EQ(info.entries[1].note(std::nullopt), "watch the drummer");
  EXPECT_EQ(info.entries[1].note(keys), "watch the drummer \u00B7 capo 2");
  EXPECT_EQ(info.entries[0].note(keys), "");

  for (const char* key : {"name", "entries", "revision"}) {
    SCOPED_TRACE(key);
    json::Value missing = info.encode();
    missing.erase(key);
    EXPECT_THROW(RigSetlistInfo::decode(json::Reader(missing)), Error);
  }
  json::Value bare = info.encode();
  bare.erase("players");
  bare.erase("curfewMinute");
  EXPECT_NO_THROW(RigSetlistInfo::decode(json::Reader(bare)));
}

TEST(RigDocuments, DisplaySwitchesReadLeniently) {
  EXPECT_EQ(DisplaySwitch::decode(json::Reader(parsed(R"({"tick": 5, "kind": "hologram"})"))),
            (DisplaySwitch{5, "", std::nullopt}));
  EXPECT_EQ(DisplaySwitch::decode(json::Reader(parsed(R"({"tick": 5, "kind": 3})"))),
            (DisplaySwitch{5, "", std::nullopt}));
  EXPECT_THROW(DisplaySwitch::decode(json::Reader(parsed(R"({"player": "Keys"})"))), Error);
  EXPECT_EQ((DisplaySwitch{0, "", std::nullopt}).encode(), parsed(R"({"tick": 0})"));
}

}  // namespace tavrin

namespace tavrin {

// The fuzzer's seeds are real documents: each one reads.
TEST(RigDocuments, TheFuzzSeedsRead) {
  const std::string folder = std::string(TAVRIN_TEST_SOURCE_DIR) + "/../fuzz/corpus/rig_document/";
  const auto read = [&](const char* name) { return json::readFile(folder + name); };
  const RigClock clock = RigClock::decode(json::Reader(read("clock.json")));
  EXPECT_EQ(clock.landing->id, 5u);
  EXPECT_EQ(RigSetlistInfo::decode(json::Reader(read("setlist.json"))).curfewMinute, 1380);
  const RigSong song = RigSong::decode(json::Reader(read("song_old.json")));
  EXPECT_EQ(song.transposition, 24);
  EXPECT_EQ(song.displaySwitches.size(), 1u);
}

}  // namespace tavrin

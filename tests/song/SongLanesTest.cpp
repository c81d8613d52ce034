#include <gtest/gtest.h>

#include "TavrinCore/players/DisplaySwitch.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {
namespace {

TextLane lane(const char* name, bool withRegion) {
  TextLane l = TextLane::make(Uuid::random(), name);
  if (withRegion) l.setRegions({TextRegion{Uuid::random(), 0, 960, "C", {}}});
  return l;
}

SongPart part(const char* name, int64_t start, int64_t end) {
  return SongPart{Uuid::random(), name, start, end, {}, {}};
}

ActionMarker marker(int64_t tick, MarkerAction action, bool enabled = true, const char* name = "") {
  return ActionMarker{Uuid::random(), tick, name, std::move(action), enabled};
}

TEST(SongLanes, PartsByTick) {
  Song song = Song::make(Uuid::random(), "Parts");
  song.setParts({part("A", 0, 3840), part("B", 3840, 7680)});
  EXPECT_EQ(song.part(int64_t{3840})->name, "B");
  EXPECT_EQ(song.part(int64_t{3839})->name, "A");
  EXPECT_EQ(song.part(int64_t{7680}), std::nullopt);
  EXPECT_EQ(song.partIndex(3840), 1u);
  song.setParts({part("A", 0, 3840), part("B", 1920, 5760)});
  EXPECT_EQ(song.part(int64_t{2000})->name, "A");
}

TEST(SongLanes, ChordLanesTheirEditsAndSwaps) {
  Song song = Song::make(Uuid::random(), "Chords");
  const Uuid master = song.chords.id;
  EXPECT_EQ(song.chordTracks().size(), 1u);
  EXPECT_FALSE(song.isSecondaryChords(master));
  EXPECT_TRUE(song.isMasterChords(master));
  EXPECT_FALSE(song.swapChordTracks());
  EXPECT_TRUE(song.editChordTrack(master, [](TextLane& l) { l.name = "Band"; }));
  EXPECT_EQ(song.chords.name, "Band");
  bool ran = false;
  EXPECT_FALSE(song.editChordTrack(Uuid::random(), [&](TextLane&) { ran = true; }));
  EXPECT_FALSE(ran);

  const TextLane guitar = lane("Guitar", true);
  song.setSecondaryChords(guitar);
  ASSERT_EQ(song.chordTracks().size(), 2u);
  EXPECT_EQ(song.chordTrack(guitar.id), guitar);
  EXPECT_TRUE(song.editChordTrack(guitar.id, [](TextLane& l) { l.lineBars = 2; }));
  EXPECT_EQ(song.secondaryChords->lineBars, 2);
  EXPECT_TRUE(song.swapChordTracks());
  EXPECT_EQ(song.chords.id, guitar.id);
  EXPECT_EQ(song.chords.lineBars, 2);
  EXPECT_EQ(song.secondaryChords->id, master);
  EXPECT_EQ(song.lyricLane(TextLane::defaultLyricsID())->name, "Lyrics");
  EXPECT_EQ(song.lyricLane(master), std::nullopt);
}

TEST(SongLanes, LegacyChordLanesResolve) {
  using Use = Song::LegacyChordUse;
  struct Case {
    const char* name;
    Use use;
    bool masterHasRegions;
    bool hasSecondary;
    bool secondaryHasRegions;
    // Expected: names of master, secondary ("" for none), legacy lanes.
    const char* master;
    const char* secondary;
    std::vector<std::string> legacy;
  };
  const Case cases[] = {
      {"master over a full master", Use::master, true, false, false, "L", "M", {"X"}},
      {"master with a secondary", Use::master, true, true, true, "L", "S", {"X", "M"}},
      {"master over an empty master", Use::master, false, false, false, "L", "", {"X"}},
      {"secondary over an empty one", Use::secondary, true, true, false, "M", "L", {"X"}},
      {"secondary over a full one", Use::secondary, true, true, true, "M", "L", {"X", "S"}},
      {"discard", Use::discard, true, true, true, "M", "S", {"X"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Song song = Song::make(Uuid::random(), "Legacy");
    song.chords = lane("M", c.masterHasRegions);
    if (c.hasSecondary) song.secondaryChords = lane("S", c.secondaryHasRegions);
    const TextLane l = lane("L", true);
    song.legacyChordLanes = {lane("X", true), l};
    const Song before = song;
    EXPECT_FALSE(song.resolveLegacyChordLane(Uuid::random(), c.use));
    EXPECT_EQ(song, before);
    EXPECT_TRUE(song.resolveLegacyChordLane(l.id, c.use));
    EXPECT_EQ(song.chords.name, c.master);
    EXPECT_EQ(song.secondaryChords ? song.secondaryChords->name : "", c.secondary);
    std::vector<std::string> legacy;
    for (const auto& x : song.legacyChordLanes) legacy.push_back(x.name);
    EXPECT_EQ(legacy, c.legacy);
  }
}

TEST(SongLanes, DefaultLyricLanes) {
  Song song = Song::make(Uuid::random(), "Lyrics");
  EXPECT_TRUE(song.lyricLanesAreDefault());
  song.lyricLanes.clear();
  EXPECT_TRUE(song.lyricLanesAreDefault());
  song.normalizeLanes();
  ASSERT_EQ(song.lyricLanes.size(), 1u);
  EXPECT_EQ(song.lyricLanes[0].id.string(), "C0DDC0DD-0000-4000-8000-000000000002");
  EXPECT_TRUE(song.lyricLanesAreDefault());
  const Song base = song;
  song.lyricLanes[0].setRegions({TextRegion{Uuid::random(), 0, 960, "la", {}}});
  EXPECT_FALSE(song.lyricLanesAreDefault());
  song = base;
  song.lyricLanes[0].name = "Words";
  EXPECT_FALSE(song.lyricLanesAreDefault());
  song = base;
  song.lyricLanes[0].lineBars = 2;
  EXPECT_FALSE(song.lyricLanesAreDefault());
  song = base;
  song.lockedLanes = {song.lyricLanes[0].id.string()};
  EXPECT_FALSE(song.lyricLanesAreDefault());
  song = base;
  song.lyricLanes.push_back(lane("Harmony", false));
  EXPECT_FALSE(song.lyricLanesAreDefault());
  // Lanes present: none is added, even when none is called "Lyrics".
  song.lyricLanes = {lane("Words", false)};
  song.normalizeLanes();
  EXPECT_EQ(song.lyricLanes.size(), 1u);
}

TEST(SongLanes, EnabledMarkersAndDisplaySwitches) {
  Song song = Song::make(Uuid::random(), "Markers");
  song.markers = {
      marker(50, MarkerAction{MarkerAction::Stop{}}, true, "second"),
      marker(-10, MarkerAction{MarkerAction::Display{" Bass\t", DisplayKind::lyrics}}),
      marker(50, MarkerAction{MarkerAction::Stop{}}, false, "off"),
      marker(20, MarkerAction{MarkerAction::Display{"Keys\n", std::nullopt}}),
      marker(50, MarkerAction{MarkerAction::NextSong{}}, true, "third"),
      marker(60, MarkerAction{MarkerAction::Display{"Drums", DisplayKind::giant}}, false),
  };
  std::vector<std::string> names;
  for (const auto& m : song.enabledMarkers()) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"", "", "second", "third"}));
  const std::vector<DisplaySwitch> expected = {{0, "Bass", DisplayKind::lyrics},
                                               {20, "Keys\n", std::nullopt}};
  EXPECT_EQ(DisplaySwitch::of(song), expected);
}

TEST(SongLanes, NormalisingSortsAndSettlesOnlyCrossfadingTracks) {
  auto region = [](double start, double end, double crossfade = 0) {
    AudioRegion r;
    r.id = Uuid::random();
    r.startSeconds = start;
    r.endSeconds = end;
    r.fileOffsetSeconds = start;
    r.crossfadeSeconds = crossfade;
    return r;
  };
  Track loose = Track::make(Uuid::random(), "Loose", AudioFileRef::noFile());
  loose.regions = {region(10, 20), region(0, 12)};  // out of order, overlapping
  Track zero = Track::make(Uuid::random(), "Zero", AudioFileRef::noFile());
  zero.regions = {region(0, 12), region(10, 20, 0)};
  Track fading = Track::make(Uuid::random(), "Fading", AudioFileRef::noFile());
  fading.regions = {region(0, 12), region(10, 20, 1)};  // 2 s overlap, 1 s crossfade
  Track lonely = Track::make(Uuid::random(), "Lonely", AudioFileRef::noFile());
  lonely.regions = {region(5, 8, 1)};  // no partner: the crossfade goes
  Song song = Song::make(Uuid::random(), "Settle");
  song.tracks = {TrackNode::track(loose), TrackNode::track(zero),
                 TrackNode::group(TrackGroup::make(
                     Uuid::random(), "G", false, false, 0, OutputRouting::inherit(),
                     {TrackNode::track(fading), TrackNode::track(lonely)}))};
  song.chords.regions = {TextRegion{Uuid::random(), 960, 1920, "D", {}},
                         TextRegion{Uuid::random(), 0, 960, "C", {}}};
  song.parts = {part("B", 3840, 7680), part("A", 0, 3840)};
  song.markers = {marker(9, MarkerAction{MarkerAction::Stop{}}),
                  marker(1, MarkerAction{MarkerAction::Stop{}})};
  song.normalizeLanes();
  EXPECT_EQ(song.chords.regions[0].text, "C");
  EXPECT_EQ(song.parts[0].name, "A");
  EXPECT_EQ(song.markers[0].tick, 1);
  EXPECT_EQ(song.track(loose.id)->regions, loose.regions);
  EXPECT_EQ(song.track(zero.id)->regions, zero.regions);
  const auto settled = song.track(fading.id)->regions;
  EXPECT_DOUBLE_EQ(settled[0].endSeconds, 11);
  EXPECT_DOUBLE_EQ(settled[1].crossfadeSeconds, 1);
  EXPECT_EQ(song.track(lonely.id)->regions[0].crossfadeSeconds, 0);
}

}  // namespace
}  // namespace tavrin

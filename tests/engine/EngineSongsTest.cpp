#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/song/SongFile.h"
#include "engine/SongRig.h"
#include "support/RealtimeGuard.h"

namespace tavrin {
namespace {

using test::SongRig;

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Track track(const std::string& name, AudioFileRef audio) {
  return Track::make(Uuid::random(), name, std::move(audio));
}

// A song's own tracks play as it says: each on its routed channels at its
// gain, a region at its place in the song from its offset in the file; the
// log names the song file, the rate, buffer and channels.
TEST(EngineSongs, TracksPlayTheirRoutesGainsAndRegions) {
  SongRig rig;
  Song song = Song::make(Uuid::random(), "Song A");
  const std::filesystem::path folder = rig.dir / "Song A";
  std::filesystem::create_directories(folder);
  Track drums = track("Drums", SongRig::stem(folder, "drums.wav", 0, 96000));
  Track bass = track("Bass", SongRig::stem(folder, "bass.wav", 1, 96000));
  bass.output = OutputRouting::deviceChannels(2, 2);
  bass.levelDb = -6.0;
  // The bass plays file 0.5 s … 1.0 s from song second 0.25.
  AudioRegion region;
  region.id = Uuid::random();
  region.startSeconds = 0.25;
  region.endSeconds = 0.75;
  region.fileOffsetSeconds = 0.5;
  bass.setRegions({region});
  rig.writeSong(song, {drums, bass});
  rig.install(song, folder);

  EXPECT_TRUE(rig.logHas(
      "Loaded 2 tracks from song Song A.zuvoror; device rate 48000 Hz, IO buffer 512 frames, 8 "
      "output channels"))
      << ::testing::PrintToString(rig.messages());
  const auto& infos = rig.engine->state().trackInfos;
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[1].name, "Bass");
  EXPECT_EQ(infos[1].id, 1);
  EXPECT_EQ(infos[1].lengthFrames, 96000);
  EXPECT_FALSE(rig.engine->songs().current()->isDirty);

  rig.engine->transport().play(false);
  std::vector<int64_t> blocks(100, 960);
  const test::Planar out = rig.render(blocks);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  // The play starts after the renderer's lead; find the first drum sample.
  size_t start = 0;
  while (start < out[0].size() && out[0][start] == 0.0f) ++start;
  ASSERT_LT(start + 48000, out[0].size());
  const float bassGain = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
  for (int64_t f = 0; f < 48000; f += 7) {
    const size_t at = start + static_cast<size_t>(f);
    ASSERT_EQ(out[0][at], test::pulseSample(0, f, 0)) << f;
    ASSERT_EQ(out[1][at], test::pulseSample(0, f, 1)) << f;
    const bool inRegion = f >= 12000 && f < 36000;
    const float bassLeft = inRegion ? test::pulseSample(1, f - 12000 + 24000, 0) * bassGain : 0.0f;
    ASSERT_NEAR(out[2][at], bassLeft, 1e-6) << f;
    ASSERT_EQ(out[4][at], 0.0f);
  }
}

// A song file whose references disagree with the files logs one note per
// track and loads clean; a missing track file fails the load with its
// display path and leaves nothing on stage.
TEST(EngineSongs, WrongReferencesAreCorrectedAndAMissingFileFailsTheLoad) {
  SongRig rig;
  Song song = Song::make(Uuid::random(), "Song B");
  const std::filesystem::path folder = rig.dir / "Song B";
  std::filesystem::create_directories(folder);
  AudioFileRef ref = SongRig::stem(folder, "keys.wav", 2, 4800);
  ref.frames = 5000;
  ref.channels = 1;
  rig.writeSong(song, {track("Keys", ref)});
  rig.install(song, folder);
  EXPECT_TRUE(rig.logHas(
      "Note: keys.wav is 48000 Hz / 4800 frames / 2 ch; song file said 48000 / 5000 / 1. Using "
      "the file."));
  const LoadedSong* loaded = rig.engine->songs().current();
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->isDirty);
  EXPECT_EQ(loaded->song.playableTracks()[0].track.audio.frames, 4800);
  EXPECT_EQ(loaded->savedSong, loaded->song);

  Song broken = Song::make(Uuid::random(), "Song C");
  TrackGroup band;
  band.id = Uuid::random();
  band.name = "Band";
  band.children.push_back(TrackNode::track(track("Gone", AudioFileRef{"gone.wav", 48000, 10, 2})));
  broken.tracks.push_back(TrackNode::group(band));
  const std::filesystem::path brokenFolder = rig.songFolder(broken);
  try {
    rig.install(broken, brokenFolder);
    FAIL() << "loaded a song whose track file is missing";
  } catch (const SongFile::LoadError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Track 'Band / Gone': cannot open gone.wav (", 0), 0u)
        << error.what();
  }
  EXPECT_FALSE(rig.engine->songs().hasSong());
  EXPECT_TRUE(rig.engine->context().opened.empty());
}

// A file at another rate streams converted; the info keeps the file's own
// facts and one note counts the converted tracks.
TEST(EngineSongs, AFileAtAnotherRateIsConverted) {
  SongRig rig;
  Song song = Song::make(Uuid::random(), "Song D");
  const std::filesystem::path folder = rig.dir / "Song D";
  std::filesystem::create_directories(folder);
  rig.writeSong(song, {track("Pad", SongRig::stem(folder, "pad.wav", 3, 44100, 44100.0))});
  rig.install(song, folder);
  EXPECT_TRUE(rig.logHas(
      "Note: 1 track(s) of 'Song D' at another rate were converted to 48000 Hz for streaming — "
      "export stems at the device rate for sample-exact playback"));
  const auto& info = rig.engine->state().trackInfos.at(0);
  EXPECT_EQ(info.sampleRate, 44100.0);
  EXPECT_EQ(info.lengthFrames, 44100);
  EXPECT_NEAR(static_cast<double>(rig.engine->songs().current()->longestFrames), 48000.0, 2.0);
}

// Installing over itself with keep carries the unsaved edits; without keep
// (or from another folder) the leaving song is autosaved first, or held
// when autosave is off, and Save writes what was held.
TEST(EngineSongs, TheLeavingRuleWritesOrHoldsEdits) {
  SongRig rig;
  auto [song, folder] = rig.drumSong("Song A", 0, 4800);
  const std::filesystem::path file = folder / "Song A.zuvoror";
  rig.install(song, folder);
  auto& songs = rig.engine->songs();
  songs.updateSong([](Song& s) { s.countInBars = 2; });
  EXPECT_TRUE(rig.engine->state().hasUnsavedChanges);

  songs.reloadCurrentSong(0);
  EXPECT_TRUE(songs.current()->isDirty);
  EXPECT_EQ(songs.current()->song.countInBars, 2);
  EXPECT_EQ(songs.current()->savedSong.countInBars, 0);

  // Another song: Song A leaves and is autosaved.
  Song other = Song::make(Uuid::random(), "Song B");
  const std::filesystem::path otherFolder = rig.dir / "Song B";
  std::filesystem::create_directories(otherFolder);
  rig.writeSong(other, {track("Keys", SongRig::stem(otherFolder, "keys.wav", 1, 4800))});
  rig.install(other, otherFolder);
  EXPECT_TRUE(rig.logHas("Autosaved 'Song A' to Song A.zuvoror"));
  EXPECT_EQ(SongFile::load(file).countInBars, 2);
  EXPECT_FALSE(rig.engine->state().hasUnsavedChanges);

  // Autosave off: the edits of Song B are held, the file stays as it was.
  songs.setAutosaveEnabled(false);
  const std::string before = fileText(otherFolder / "Song B.zuvoror");
  songs.updateSong([](Song& s) { s.countInBars = 4; });
  rig.install(SongFile::load(file), folder);
  EXPECT_TRUE(rig.logHas("Unsaved edits of 'Song B' held until Save"));
  EXPECT_EQ(fileText(otherFolder / "Song B.zuvoror"), before);
  EXPECT_EQ(rig.engine->state().heldSongs.size(), 1u);
  EXPECT_TRUE(rig.engine->state().hasUnsavedChanges);

  songs.storeUnsavedSongs(true);
  EXPECT_EQ(SongFile::load(otherFolder / "Song B.zuvoror").countInBars, 4);
  EXPECT_TRUE(rig.engine->state().heldSongs.empty());
  EXPECT_FALSE(rig.engine->state().hasUnsavedChanges);
}

// Edits 1 s apart autosave once, 1.5 s after the last.
TEST(EngineSongs, AutosaveWaitsForTheLastEdit) {
  SongRig rig;
  auto [song, folder] = rig.drumSong("Song A", 0, 4800);
  rig.install(song, folder);
  auto& songs = rig.engine->songs();
  const auto autosaves = [&] {
    int n = 0;
    for (const auto& line : rig.messages())
      if (line == "Autosaved 'Song A' to Song A.zuvoror") ++n;
    return n;
  };
  for (int edit = 1; edit <= 3; ++edit) {
    songs.updateSong([edit](Song& s) { s.countInBars = edit; });
    rig.queue.advance(rig.clock, 1.0);
    EXPECT_EQ(autosaves(), 0) << edit;
  }
  rig.queue.advance(rig.clock, 0.4);
  EXPECT_EQ(autosaves(), 0);
  rig.queue.advance(rig.clock, 0.2);
  EXPECT_EQ(autosaves(), 1);
  EXPECT_EQ(SongFile::load(folder / "Song A.zuvoror").countInBars, 3);
  rig.queue.advance(rig.clock, 5.0);
  EXPECT_EQ(autosaves(), 1);
}

// A song folder deleted mid-show: the autosave fails with the write's own
// reason, the song stays dirty and the folder is not made again.
TEST(EngineSongs, AutosaveIntoAVanishedFolderFailsAndKeepsTheEdits) {
  SongRig rig;
  auto [song, folder] = rig.drumSong("Song B", 0, 4800);
  rig.install(song, folder);
  rig.engine->songs().updateSong([](Song& s) { s.countInBars = 1; });
  std::filesystem::remove_all(folder);
  rig.queue.advance(rig.clock, 2.0);
  EXPECT_TRUE(rig.logHas("Autosave of 'Song B' failed: Could not write \"" +
                         (folder / "Song B.zuvoror").string() + "\": No such file or directory"));
  EXPECT_TRUE(rig.engine->songs().current()->isDirty);
  EXPECT_TRUE(rig.engine->state().hasUnsavedChanges);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// The untitled song: nothing loaded, an untitled song shown, edits of the
// leaving song written.
TEST(EngineSongs, TheUntitledSongLeavesNothingLoaded) {
  SongRig rig;
  auto [song, folder] = rig.drumSong("Song A", 0, 4800);
  rig.install(song, folder);
  rig.engine->songs().updateSong([](Song& s) { s.countInBars = 3; });
  rig.engine->songs().loadUntitledSong();
  EXPECT_TRUE(rig.logHas("Autosaved 'Song A' to Song A.zuvoror"));
  EXPECT_FALSE(rig.engine->songs().hasSong());
  EXPECT_TRUE(rig.engine->context().opened.empty());
  EXPECT_EQ(rig.engine->state().song.name, "Untitled");
  EXPECT_FALSE(rig.engine->state().songFolder);
  EXPECT_TRUE(rig.engine->state().trackInfos.empty());
  EXPECT_FALSE(rig.engine->state().hasUnsavedChanges);
}

// Dropping the staged next song: nothing staged changes nothing; a dirty
// next song is held (autosave off) and unloaded from the streamer.
TEST(EngineSongs, DroppingTheNextSongKeepsItsEdits) {
  SongRig rig;
  auto& songs = rig.engine->songs();
  EXPECT_EQ(songs.discardNext(), nullptr);

  auto [a, folderA] = rig.drumSong("Song A", 0, 4800);
  rig.install(a, folderA);

  Song b = Song::make(Uuid::random(), "Song B");
  const std::filesystem::path folderB = rig.dir / "Song B";
  std::filesystem::create_directories(folderB);
  rig.writeSong(b, {track("Keys", SongRig::stem(folderB, "keys.wav", 1, 4800))});
  auto& context = rig.engine->context();
  auto next = songs.loadSong(b, folderB, folderB / "Song B.zuvoror", 1, *context.streamer,
                             std::nullopt, TempoMatch::none());
  context.next = next;
  songs.setAutosaveEnabled(false);
  EXPECT_TRUE(rig.logHas("Autosave off: edits wait for File ▸ Save"));
  next->song.countInBars = 2;
  songs.refreshDirty(*next);
  EXPECT_TRUE(rig.engine->state().hasUnsavedChanges);

  EXPECT_EQ(songs.discardNext(), nullptr);
  EXPECT_EQ(context.next, nullptr);
  EXPECT_EQ(context.opened.count(next->program->id), 0u);
  EXPECT_TRUE(rig.logHas("Unsaved edits of 'Song B' held until Save"));
  ASSERT_EQ(rig.engine->state().heldSongs.size(), 1u);
  const HeldSong& held = rig.engine->state().heldSongs.begin()->second;
  EXPECT_EQ(held.song.countInBars, 2);
  EXPECT_EQ(held.saved.countInBars, 0);
  EXPECT_TRUE(held.inShow);
  EXPECT_TRUE(rig.engine->state().hasUnsavedChanges);
  // The current song stays.
  EXPECT_EQ(songs.current()->song.name, "Song A");
  EXPECT_EQ(context.opened.size(), 1u);
}

// Open progress: a reload reports one nested open, begin and end balanced,
// with its steps; a failing reload ends it too.
TEST(EngineSongs, AReloadReportsABalancedOpen) {
  SongRig rig;
  auto [song, folder] = rig.drumSong("Song A", 0, 4800);
  rig.install(song, folder);
  std::vector<OpenProgress> reports;
  rig.engine->songs().onOpenProgress = [&](const OpenProgress& p) { reports.push_back(p); };
  rig.engine->songs().reloadCurrentSong(0);
  ASSERT_GE(reports.size(), 4u);
  EXPECT_EQ(reports.front().kind, OpenProgress::Kind::begin);
  EXPECT_EQ(reports.front().title, "Reloading “Song A”");
  EXPECT_EQ(reports[1].detail, "Drums — track 1 of 1");
  EXPECT_EQ(reports[1].fraction, 0.0);
  EXPECT_EQ(reports[reports.size() - 2].detail, "Starting the audio engine");
  EXPECT_EQ(reports.back().kind, OpenProgress::Kind::end);

  reports.clear();
  std::filesystem::remove(folder / "drums.wav");
  EXPECT_THROW(rig.engine->songs().reloadCurrentSong(0), SongFile::LoadError);
  EXPECT_EQ(reports.back().kind, OpenProgress::Kind::end);
  EXPECT_EQ(rig.engine->state().openDepth, 0);
  // Nothing to reload now: nothing is reported.
  reports.clear();
  rig.engine->songs().reloadCurrentSong(0);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// A restage while playing lands in place: every output frame stays the
// stem frame the playing map puts there, across the switch.
TEST(EngineSongStage, ARestageWhilePlayingIsSeamless) {
  SongRig rig;
  Song song = Song::make(Uuid::random(), "Song A");
  const std::filesystem::path folder = rig.dir / "Song A";
  std::filesystem::create_directories(folder);
  rig.writeSong(
      song, {Track::make(Uuid::random(), "Drums", SongRig::stem(folder, "drums.wav", 0, 96000))});
  rig.install(song, folder);
  auto& songs = rig.engine->songs();
  rig.engine->transport().play(false);
  std::vector<int64_t> blocks(40, 256);
  test::Planar out = rig.render(blocks);
  EXPECT_EQ(songs.restageLeadFrames(), 4800);
  songs.restage(false);
  EXPECT_EQ(songs.restagesInPlace(), 1);
  EXPECT_FALSE(songs.restageAfterJump());
  const test::Planar more = rig.render(std::vector<int64_t>(100, 256));
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  for (size_t c = 0; c < out.size(); ++c)
    out[c].insert(out[c].end(), more[c].begin(), more[c].end());
  size_t start = 0;
  while (start < out[0].size() && out[0][start] == 0.0f) ++start;
  ASSERT_LT(start, 512u);
  for (size_t at = start; at < out[0].size(); ++at)
    ASSERT_EQ(out[0][at], test::pulseSample(0, static_cast<int64_t>(at - start), 0)) << at;
  // The renderer took the restage.
  EXPECT_GE(rig.engine->renderer().readStatus().lastStageID, 2);
}

// The next song becomes current once the renderer plays it: the log names
// it with its entry, the edits of the song that left are written, and the
// satellites' song follows.
TEST(EngineSongStage, PromotingTheNextSong) {
  SongRig rig;
  auto& songs = rig.engine->songs();
  EXPECT_FALSE(songs.rigSong());
  const std::filesystem::path show = rig.dir / "Gig";
  Setlist setlist;
  setlist.name = "Gig";
  for (const char* name : {"Song A", "Song B"}) {
    Song song = Song::make(Uuid::random(), name);
    const std::filesystem::path folder = show / name;
    std::filesystem::create_directories(folder);
    song.tracks.push_back(TrackNode::track(
        Track::make(Uuid::random(), "Drums", SongRig::stem(folder, "drums.wav", 0, 48000))));
    SongFile::save(song, folder / (std::string(name) + ".zuvoror"));
    setlist.entries.push_back(SetlistEntry::entry(folder, show, SongEnd::continueIntoNext()));
  }
  SetlistFile::save(setlist, show / "Gig.zararureze");
  songs.loadSetlist(show);
  songs.updateSong([](Song& s) { s.countInBars = 1; });
  auto next = songs.readEntrySong(1, TempoMatch::none());
  rig.engine->context().next = next;
  songs.promoteNextSong(next->program->id);
  EXPECT_TRUE(rig.logHas("Now: 'Song B' (setlist #2)"));
  EXPECT_TRUE(rig.logHas("Autosaved 'Song A' to Song A.zuvoror"));
  EXPECT_EQ(songs.current(), next.get());
  EXPECT_EQ(rig.engine->context().next, nullptr);
  EXPECT_EQ(rig.engine->context().opened.size(), 1u);
  EXPECT_EQ(rig.engine->state().currentEntryIndex, 1);
  const std::optional<RigSong> rigSong = songs.rigSong();
  ASSERT_TRUE(rigSong);
  EXPECT_EQ(rigSong->name, "Song B");
  EXPECT_EQ(rigSong->index, 1);
  EXPECT_DOUBLE_EQ(rigSong->lengthSeconds, 1.0);
}

}  // namespace
}  // namespace tavrin

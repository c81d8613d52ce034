#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <variant>

#include "TavrinCore/players/FormatClock.h"
#include "TavrinCore/song/SongFile.h"
#include "engine/ControlRig.h"
#include "support/RealtimeGuard.h"

namespace tavrin {
namespace {

using test::ControlRig;
using Timing = EngineTiming;

// A click-only song on stage: a song without stems.
void putClickOnlySong(MultitrackEngine& engine, Song song) {
  auto loaded = std::make_shared<LoadedSong>();
  loaded->song = song;
  engine.context().current = loaded;
  engine.context().state.song = song;
}

Song twoTempoSong() {
  Song song = Song::make(Uuid::random(), "Click");
  song.tempoMap = TempoMap({TempoEvent{0, 100.0, std::nullopt, std::nullopt},
                            TempoEvent{7680, 150.0, std::nullopt, std::nullopt}},
                           {MeterEvent{}});
  return song;
}

TEST(EngineTapTempo, FourTapsHalfASecondApartGive120AndScaleTheWholeMap) {
  ControlRig rig;
  putClickOnlySong(*rig.engine, twoTempoSong());
  auto& timing = rig.engine->timing();
  for (int64_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(timing.tapTempo(10.0 + 0.5 * static_cast<double>(n - 1)),
              Timing::TapOutcome(Timing::TapCounting{n}));
    EXPECT_EQ(timing.tapFeedback(), (Timing::TapFeedback{n, std::nullopt, true}));
  }
  const auto outcome = timing.tapTempo(11.5);
  const auto* found = std::get_if<Timing::TapTempoFound>(&outcome);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->bpm, 120.0);
  EXPECT_FALSE(found->fromBar);
  ASSERT_EQ(found->map.tempoEvents().size(), 2u);
  EXPECT_DOUBLE_EQ(found->map.tempoEvents()[0].bpm, 120.0);
  EXPECT_DOUBLE_EQ(found->map.tempoEvents()[1].bpm, 180.0);
  EXPECT_EQ(timing.tapFeedback(), (Timing::TapFeedback{4, 120.0, true}));

  // The flash ends after 0.15 s, the feedback 2 s after the last tap.
  rig.queue.advance(rig.clock, 0.16);
  EXPECT_EQ(timing.tapFeedback(), (Timing::TapFeedback{4, 120.0, false}));
  rig.queue.advance(rig.clock, 1.9);
  EXPECT_FALSE(timing.tapFeedback());

  // A tap 2.5 s after the last starts a new series.
  EXPECT_EQ(timing.tapTempo(14.0), Timing::TapOutcome(Timing::TapCounting{1}));
}

TEST(EngineTapTempo, ASecondTapInsideTheFlashKeepsItLit) {
  ControlRig rig;
  putClickOnlySong(*rig.engine, twoTempoSong());
  auto& timing = rig.engine->timing();
  timing.tapTempo(1.0);
  rig.queue.advance(rig.clock, 0.1);
  timing.tapTempo(1.1);
  rig.queue.advance(rig.clock, 0.1);  // the first tap's flash end comes and goes
  EXPECT_TRUE(timing.tapFeedback()->flash);
  rig.queue.advance(rig.clock, 0.1);
  EXPECT_FALSE(timing.tapFeedback()->flash);
}

TEST(EngineTapTempo, TheHeardTempoIsDividedByTheWarpRatio) {
  ControlRig rig;
  Song song = Song::make(Uuid::random(), "Warped");
  song.warp = Warp::make(1.1, 0);
  putClickOnlySong(*rig.engine, song);
  Timing::TapOutcome outcome;
  for (int n = 0; n < 4; ++n) outcome = rig.engine->timing().tapTempo(60.0 / 110.0 * n);
  const auto* found = std::get_if<Timing::TapTempoFound>(&outcome);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->bpm, 110.0);
  EXPECT_NEAR(found->map.tempoEvents()[0].bpm, 100.0, 1e-9);
}

TEST(EngineTapTempo, RefusalsComeBackWithTheirTextsAndEmptyTheTaps) {
  ControlRig rig;
  auto& timing = rig.engine->timing();
  EXPECT_EQ(timing.tapTempo(1.0), Timing::TapOutcome(Timing::TapRefused{"No song"}));
  EXPECT_FALSE(timing.tapFeedback());

  test::writePulseFile(rig.dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24,
                       test::kRate, 2, 4800, 0);
  rig.install({{"Stem.wav"}});
  EXPECT_TRUE(timing.songHasAudio());
  EXPECT_EQ(timing.tapTempo(2.0),
            Timing::TapOutcome(Timing::TapRefused{
                "The song has audio — its tempo is the recording's (Tap Tempo sets a "
                "click-only song)"}));
}

TEST(EngineTapTempo, NoTapDuringTheCountIn) {
  ControlRig rig;
  test::writePulseFile(rig.dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24,
                       test::kRate, 2, 4800, 0);
  Song song = Song::make(Uuid::random(), "Counted");
  song.countInBars = 1;
  rig.install({{"Stem.wav"}}, song);
  rig.engine->transport().play();
  rig.render({480, 480});
  // The count-in is checked before the audio: a click-only song would be
  // refused the same way; here the song's stems are dropped from the check.
  rig.engine->context().current->longestFrames = 0;
  ASSERT_TRUE(rig.engine->transport().isCountingIn());
  EXPECT_EQ(rig.engine->timing().tapTempo(1.0),
            Timing::TapOutcome(Timing::TapRefused{
                "Not during the count-in — tap before Play, or while the song plays"}));
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

TEST(EngineTapTempo, WhilePlayingTheTappedTempoStartsAtTheNextBarLine) {
  ControlRig rig;
  test::writePulseFile(rig.dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24,
                       test::kRate, 2, 8 * 48000, 0);
  rig.install({{"Stem.wav"}});
  rig.engine->transport().play(false);
  rig.render(std::vector<int64_t>(100, 480));  // 1 s into bar 1 (2 s a bar)
  // Heard as a click-only song: the stems are dropped from the audio check.
  rig.engine->context().current->longestFrames = 0;
  ASSERT_TRUE(rig.engine->renderer().readStatus().isPlaying);
  Timing::TapOutcome outcome;
  for (int n = 0; n < 4; ++n) outcome = rig.engine->timing().tapTempo(0.6 * n);
  const auto* found = std::get_if<Timing::TapTempoFound>(&outcome);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->bpm, 100.0);
  EXPECT_EQ(found->fromBar, 2);
  EXPECT_EQ(found->map.tempo(3839), 120.0);
  EXPECT_EQ(found->map.tempo(3840), 100.0);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// An engine with an open three-entry setlist.
struct UndoRig : ControlRig {
  UndoRig() {
    Setlist setlist;
    setlist.entries.resize(3);
    engine->songs().setSetlist(setlist);
  }
  const Setlist& setlist() { return *engine->state().setlist; }
};

TEST(EngineSetlistUndo, NamedChangesAreUndoneAndRedoneKeepingTheLayouts) {
  UndoRig rig;
  auto& undo = rig.engine->undo();
  const Setlist original = rig.setlist();
  undo.updateSetlist("Rename", [](Setlist& s) { s.name = "Friday"; });
  undo.updateSetlist("Move", [](Setlist& s) { std::swap(s.entries[0], s.entries[2]); });
  ASSERT_EQ(undo.setlistUndoSteps().size(), 2u);
  EXPECT_LT(undo.setlistUndoSteps()[0].serial, undo.setlistUndoSteps()[1].serial);
  const Setlist changed = rig.setlist();

  // The window layout moves after the changes; undo brings the entries back
  // and keeps the new layout.
  rig.engine->songs().setSetlist([&] {
    Setlist s = rig.setlist();
    s.layouts.current = "Stage";
    return s;
  }());
  undo.undoSetlist();
  undo.undoSetlist();
  EXPECT_EQ(rig.setlist(), original);
  EXPECT_EQ(rig.setlist().layouts.current, "Stage");
  EXPECT_EQ(test::logMessages(*rig.engine).back(), "Undo Rename");
  undo.undoSetlist();  // nothing left: nothing happens
  EXPECT_EQ(rig.setlist(), original);

  undo.redoSetlist();
  undo.redoSetlist();
  EXPECT_EQ(rig.setlist(), changed);
  EXPECT_EQ(test::logMessages(*rig.engine).back(), "Redo Move");
  EXPECT_EQ(undo.setlistUndoSteps().size(), 2u);

  // A new change empties the redo list; one that changes nothing records no
  // step and keeps it.
  undo.undoSetlist();
  undo.updateSetlist("Same", [](Setlist&) {});
  EXPECT_EQ(undo.setlistRedoSteps().size(), 1u);
  undo.updateSetlist("Notes", [](Setlist& s) { s.curfewMinute = 1380; });
  EXPECT_TRUE(undo.setlistRedoSteps().empty());
  // Without a name a change is not undoable.
  undo.updateSetlist(std::nullopt, [](Setlist& s) { s.name = "Saturday"; });
  EXPECT_EQ(undo.setlistUndoSteps().size(), 2u);
}

TEST(EngineSetlistUndo, TheHundredAndFirstStepDropsTheOldest) {
  UndoRig rig;
  auto& undo = rig.engine->undo();
  for (int n = 1; n <= 101; ++n)
    undo.updateSetlist("Edit " + std::to_string(n),
                       [n](Setlist& s) { s.name = "Name " + std::to_string(n); });
  ASSERT_EQ(undo.setlistUndoSteps().size(), 100u);
  EXPECT_EQ(undo.setlistUndoSteps().front().name, "Edit 2");
  EXPECT_EQ(undo.setlistUndoSteps().front().setlist.name, "Name 1");
  for (int n = 0; n < 100; ++n) undo.undoSetlist();
  EXPECT_EQ(rig.setlist().name, "Name 1");
}

TEST(EngineDiagnostics, ANewFolderIsMadeOrTakenEmptyOrRefusedByName) {
  test::TempDir dir;
  const auto nested = dir / "Shows" / "Friday" / "Set";
  EngineDiagnostics::prepareNewFolder(nested, "setlist");
  EXPECT_TRUE(std::filesystem::is_directory(nested));

  const auto hidden = dir / "Hidden";
  std::filesystem::create_directories(hidden);
  std::ofstream(hidden / ".DS_Store") << "x";
  EngineDiagnostics::prepareNewFolder(hidden, "song");
  EXPECT_TRUE(std::filesystem::exists(hidden / ".DS_Store"));

  const auto used = dir / "Name";
  std::filesystem::create_directories(used);
  std::ofstream(used / "song.tavrin.json") << "{}";
  std::ofstream(dir / "File") << "x";
  for (const auto& [path, kind] : std::vector<std::pair<std::filesystem::path, std::string>>{
           {used, "song"}, {dir / "File", "setlist"}}) {
    try {
      EngineDiagnostics::prepareNewFolder(path, kind);
      ADD_FAILURE() << path;
    } catch (const SongFile::LoadError& error) {
      EXPECT_EQ(std::string(error.what()), "“" + path.filename().string() +
                                               "” is already there — a new " + kind +
                                               " makes a new folder: choose another name");
    }
  }
  EXPECT_TRUE(std::filesystem::exists(used / "song.tavrin.json"));
}

TEST(EngineDiagnostics, ClearLogAndTheCurrentEntrysEnd) {
  ControlRig rig;
  Setlist setlist;
  setlist.entries.resize(2);
  setlist.entries[1].atEnd = SongEnd::keepPlaying();
  auto& diagnostics = rig.engine->diagnostics();
  EXPECT_FALSE(diagnostics.currentEntryEnd(setlist));
  test::writePulseFile(rig.dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24,
                       test::kRate, 2, 4800, 0);
  rig.install({{"Stem.wav"}}, Song::make(Uuid::random(), "S"), 1);
  EXPECT_EQ(diagnostics.currentEntryEnd(setlist), SongEnd::keepPlaying());
  setlist.entries.resize(1);
  EXPECT_FALSE(diagnostics.currentEntryEnd(setlist));

  rig.engine->appendLog("A line");
  diagnostics.clearLog();
  EXPECT_TRUE(rig.engine->log().empty());
}

TEST(EngineDiagnostics, ThePlayLatencyIsReportedOncePerPlay) {
  ControlRig rig;
  test::writePulseFile(rig.dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24,
                       test::kRate, 2, 48000, 0);
  rig.install({{"Stem.wav", OutputRouting::deviceChannels(0, 2)}});
  auto& diagnostics = rig.engine->diagnostics();
  rig.render({480});  // the staging seek fires first
  EXPECT_FALSE(diagnostics.logPlayLatency(rig.engine->renderer().readStatus()));
  rig.engine->transport().play(false);
  rig.render({480, 480});
  const TransportStatus status = rig.engine->renderer().readStatus();
  ASSERT_EQ(status.lastFireKind, 1);
  // The output tap saw the first audio 5 samples after the fire sample.
  PeakMeter& meter = rig.engine->graph().peakMeter();
  meter.arm(0);
  std::vector<float> left(64, 0.0f);
  left[5] = 0.5f;
  const float* planes[] = {left.data()};
  meter.process(TapBuffer{planes, 64, 1}, TapTime{status.lastFireSample, test::kRate, true});
  EXPECT_EQ(diagnostics.logPlayLatency(status), 5);
  const std::string line = test::logMessages(*rig.engine).back();
  EXPECT_EQ(line, "Play: fired on sample " + std::to_string(status.lastFireSample) + ", " +
                      std::to_string(status.lastFireTriggerLatencyFrames) + " frames (" +
                      fmt::format("{:.2f}",
                                  static_cast<double>(status.lastFireTriggerLatencyFrames) / 48.0) +
                      " ms) after the trigger; first audio +5 frames from the fire sample (IO "
                      "buffer 480)");
  const size_t lines = rig.engine->log().size();
  EXPECT_EQ(diagnostics.logPlayLatency(status), 5);
  EXPECT_EQ(rig.engine->log().size(), lines);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// A 16 s pulse song (eight bars at 120 BPM) whose seek stress test is driven
// by hand: 10 ms of main-queue time, then 10 ms of audio, until it is done.
struct StressRig : ControlRig {
  StressRig() {
    test::writePulseFile(dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24,
                         test::kRate, 2, 16 * 48000, 0);
    install({{"Stem.wav", OutputRouting::deviceChannels(0, 2)}});
    render({480});
  }

  std::optional<std::vector<EngineDiagnostics::StressResult>> run(int64_t iterations,
                                                                  uint64_t seed) {
    std::optional<std::vector<EngineDiagnostics::StressResult>> results;
    engine->diagnostics().runSeekStress(iterations, 0.2, 0.3, seed,
                                        [&](auto done) { results = std::move(done); });
    for (int step = 0; step < 20000 && !results; ++step) {
      queue.advance(clock, 0.01);
      render({480});
    }
    return results;
  }
};

std::vector<int64_t> barsOf(const std::vector<EngineDiagnostics::StressResult>& results) {
  std::vector<int64_t> bars;
  for (const auto& r : results) bars.push_back(r.targetBar);
  return bars;
}

TEST(EngineSeekStress, TwentySeeksLogALineEachAndASummaryAndRepeatWithTheSeed) {
  StressRig rig;
  auto results = rig.run(20, 42);
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 20u);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  EXPECT_FALSE(rig.engine->state().isStressRunning);
  EXPECT_TRUE(rig.engine->state().isPlaying);

  const auto lines = test::logMessages(*rig.engine);
  const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Seek stress: ", 0) == 0;
  });
  ASSERT_NE(header, lines.end());
  EXPECT_EQ(*header, "Seek stress: 20 seeks over bars 1…7, seed 42, launch " +
                         rig.engine->state().launchQuantization.label() + ", land " +
                         rig.engine->state().landQuantization.label());
  int seekLines = 0;
  for (const auto& line : lines)
    if (line.rfind("#", 0) == 0) ++seekLines;
  EXPECT_EQ(seekLines, 20);
  EXPECT_EQ(lines.back().rfind("Seek stress done: worst delta 0 frames, worst null peak ", 0), 0u)
      << lines.back();

  for (const auto& r : *results) {
    SCOPED_TRACE(r.id);
    EXPECT_GE(r.targetBar, 1);
    EXPECT_LE(r.targetBar, 7);
    EXPECT_EQ(r.targetSeconds, static_cast<double>(r.targetBar - 1) * 2.0);
    EXPECT_EQ(r.maxDeltaFrames, 0);
    EXPECT_GE(r.positionAfterDwell, r.targetSeconds + 0.4);
    EXPECT_LE(r.positionAfterDwell, r.targetSeconds + 0.7);
  }

  // The same seed seeks the same bars; SplitMix64's outputs pick them.
  SplitMix64 generator{42};
  std::vector<int64_t> expected;
  for (int k = 0; k < 20; ++k) expected.push_back(1 + static_cast<int64_t>(generator.next() % 7));
  EXPECT_EQ(barsOf(*results), expected);
  auto again = rig.run(20, 42);
  ASSERT_TRUE(again);
  EXPECT_EQ(barsOf(*again), expected);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

TEST(EngineSeekStress, ZeroSeeksNoSongAndARunUnderWay) {
  StressRig rig;
  auto results = rig.run(0, 0);
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->empty());
  EXPECT_EQ(test::logMessages(*rig.engine).back(),
            "Seek stress done: worst delta 0 frames, worst null peak -inf dB");

  // A second run while one is under way ends at once with nothing.
  bool secondDone = false;
  rig.engine->diagnostics().runSeekStress(3, 0.1, 0.1, 1, [](auto) {});
  rig.engine->diagnostics().runSeekStress(3, 0.1, 0.1, 1, [&](auto r) {
    secondDone = true;
    EXPECT_TRUE(r.empty());
  });
  EXPECT_TRUE(secondDone);

  ControlRig empty;
  const size_t lines = empty.engine->log().size();
  bool done = false;
  empty.engine->diagnostics().runSeekStress(5, 0.1, 0.1, 1, [&](auto r) {
    done = true;
    EXPECT_TRUE(r.empty());
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(empty.engine->log().size(), lines);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// A show folder with song folders "A" (4 s, two score lanes) and "B" (6 s);
// "C" has no folder.
struct SetRig : ControlRig {
  Setlist setlist;

  SetRig() {
    writeSong("A", 7680, {"Lead", "Bass"});
    writeSong("B", 11520, {});
    for (const char* path : {"A", "B", "C"}) {
      SetlistEntry entry;
      entry.path = path;
      setlist.entries.push_back(entry);
    }
    engine->context().state.setlistURL = dir / "Show.tavrinshow";
    engine->songs().setSetlist(setlist);
  }

  void writeSong(const std::string& name, int64_t endTick, const std::vector<std::string>& lanes) {
    Song song = Song::make(Uuid::random(), name);
    song.endTick = endTick;
    for (const auto& lane : lanes) song.scoreLanes.push_back(json::Value{{"name", lane}});
    std::filesystem::create_directories(dir / name);
    SongFile::save(song, dir / name / SongFile::defaultFileName);
  }
};

TEST(EngineSetTiming, LengthsNamesAndTheSetAfterAnEntry) {
  SetRig rig;
  auto& timing = rig.engine->timing();
  const auto facts = timing.setTiming(rig.setlist);
  ASSERT_EQ(facts.size(), 2u);
  const auto& a = facts.at(rig.setlist.entries[0].id);
  EXPECT_EQ(a.names, (std::vector<std::string>{"Lead", "Bass"}));
  EXPECT_DOUBLE_EQ(a.seconds, 4.0);
  EXPECT_DOUBLE_EQ(facts.at(rig.setlist.entries[1].id).seconds, 6.0);
  EXPECT_EQ(rig.engine->state().setLengths, (std::vector<double>{4.0, 6.0, 0.0}));
  EXPECT_EQ(rig.engine->state().setOverlaps, (std::vector<double>{0.0, 0.0, 0.0}));

  EXPECT_DOUBLE_EQ(timing.laterSetSeconds(-1), 10.0);
  EXPECT_DOUBLE_EQ(timing.laterSetSeconds(0), 6.0);
  EXPECT_DOUBLE_EQ(timing.laterSetSeconds(2), 0.0);
  EXPECT_DOUBLE_EQ(timing.laterSetSeconds(std::numeric_limits<int64_t>::min()), 10.0);

  const auto info = timing.rigSetlistInfo();
  ASSERT_TRUE(info);
  ASSERT_EQ(info->entries.size(), 3u);
  EXPECT_EQ(info->entries[0].scores, (std::vector<std::string>{"Lead", "Bass"}));
  EXPECT_EQ(info->entries[0].seconds, 4.0);
  EXPECT_EQ(info->entries[2].seconds, 0.0);
  EXPECT_EQ(info->revision, 0u);

  // Without a show folder: nothing, and the lengths stay.
  rig.engine->context().state.setlistURL.reset();
  EXPECT_TRUE(timing.setTiming(rig.setlist).empty());
  EXPECT_EQ(rig.engine->state().setLengths, (std::vector<double>{4.0, 6.0, 0.0}));
}

TEST(EngineSetTiming, ABrokenSongFileCountsZeroUntilItChanges) {
  SetRig rig;
  const auto file = rig.dir / "B" / SongFile::defaultFileName;
  std::ofstream(file) << "{ not a song";
  auto& timing = rig.engine->timing();
  EXPECT_EQ(timing.setTiming(rig.setlist).count(rig.setlist.entries[1].id), 0u);
  // Read once per stamp and size: the same broken file is not decoded again.
  EXPECT_EQ(timing.setTiming(rig.setlist).count(rig.setlist.entries[1].id), 0u);
  rig.writeSong("B", 3840, {});
  const auto facts = timing.setTiming(rig.setlist);
  ASSERT_EQ(facts.count(rig.setlist.entries[1].id), 1u);
  EXPECT_DOUBLE_EQ(facts.at(rig.setlist.entries[1].id).seconds, 2.0);
}

TEST(EngineSetTiming, ACrossfadeIntoTheNextSongTakesItsOverlapOff) {
  struct Case {
    int64_t bars;
    double seconds;
    double overlap;
  };
  // One bar overlaps 2 s of the 4 s song; four bars more than all of it.
  for (const auto& c : {Case{1, 2.0, 2.0}, Case{4, 0.0, 4.0}}) {
    SCOPED_TRACE(c.bars);
    SetRig rig;
    rig.setlist.entries[0].crossfade = CrossfadeLength::bars(c.bars);
    rig.setlist.entries[0].atEnd = SongEnd::continueIntoNext();
    const auto facts = rig.engine->timing().setTiming(rig.setlist);
    EXPECT_DOUBLE_EQ(rig.engine->state().setOverlaps[0], c.overlap);
    EXPECT_DOUBLE_EQ(rig.engine->state().setLengths[0], c.seconds);
    rig.engine->songs().setSetlist(rig.setlist);
    EXPECT_DOUBLE_EQ(rig.engine->timing().laterSetSeconds(0), 6.0 - c.overlap);
  }
  // A crossfade that continues into no entry keeps the whole song.
  SetRig rig;
  rig.setlist.entries[0].crossfade = CrossfadeLength::bars(1);
  rig.engine->timing().setTiming(rig.setlist);
  EXPECT_DOUBLE_EQ(rig.engine->state().setLengths[0], 4.0);
  EXPECT_DOUBLE_EQ(rig.engine->state().setOverlaps[0], 0.0);
}

TEST(EngineSetTiming, TheCurrentSongTakesItsEndFrameNotItsListedLength) {
  SetRig rig;
  test::writePulseFile(rig.dir / "A" / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24,
                       test::kRate, 2, 48000 * 5, 0);
  Song song = SongFile::load(rig.dir / "A" / SongFile::defaultFileName);
  song.endTick.reset();
  rig.engine->songs().installSong(song, rig.dir / "A", 0);
  const auto facts = rig.engine->timing().setTiming(rig.setlist);
  EXPECT_DOUBLE_EQ(facts.at(rig.setlist.entries[0].id).seconds,
                   static_cast<double>(rig.engine->transport().endFrame()) / 48000.0);
  EXPECT_NE(facts.at(rig.setlist.entries[0].id).seconds, 4.0);
}

TEST(FormatClock, MinutesAndSecondsWithMilliseconds) {
  EXPECT_EQ(formatClock(0), "00:00.000");
  EXPECT_EQ(formatClock(-3), "00:00.000");
  EXPECT_EQ(formatClock(125.25), "02:05.250");
  EXPECT_EQ(formatClock(3600.5), "60:00.500");
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

TEST(EngineTimecodePlan, DomainsFollowThePlanTheSongsAndTheSetlist) {
  SetRig rig;
  auto& timing = rig.engine->timing();
  EXPECT_TRUE(timing.timecodePlanDomains().empty());  // no plan
  rig.setlist.timecode = TimecodePlan::make(TimecodePlan::Mode::perSong, 10, TimecodeRate::fps25);
  rig.engine->songs().setSetlist(rig.setlist);
  EXPECT_TRUE(timing.timecodePlanDomains().empty());

  rig.setlist.timecode =
      TimecodePlan::make(TimecodePlan::Mode::continuous, 10, TimecodeRate::fps25);
  rig.engine->songs().setSetlist(rig.setlist);
  const auto first = timing.timecodePlanDomains();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first, rig.setlist.timecode->domains(timing.timecodePlanFacts(rig.setlist)));
  // Entry C has no song: the default facts, no length.
  const auto facts = timing.timecodePlanFacts(rig.setlist);
  EXPECT_EQ(facts[2], TimecodePlan::SongFacts{});
  EXPECT_DOUBLE_EQ(facts[0].seconds, 4.0);

  // A longer song A moves B's start once the plan is marked dirty.
  rig.writeSong("A", 15360, {});
  EXPECT_EQ(timing.timecodePlanDomains(), first);
  timing.markTimecodePlanDirty();
  const auto longer = timing.timecodePlanDomains();
  EXPECT_NE(longer[1], first[1]);

  // An unreadable song keeps its last facts.
  std::ofstream(rig.dir / "A" / SongFile::defaultFileName) << "broken";
  timing.markTimecodePlanDirty();
  EXPECT_EQ(timing.timecodePlanDomains(), longer);

  // A setlist that gains an entry gets fresh domains without the mark.
  rig.setlist.entries.push_back(SetlistEntry{});
  rig.engine->songs().setSetlist(rig.setlist);
  EXPECT_EQ(timing.timecodePlanDomains().size(), 4u);
}

TEST(EngineTimecodePlan, ACrossfadeIntoTheNextEntrySetsTheOverlap) {
  SetRig rig;
  rig.setlist.entries[0].crossfade = CrossfadeLength::bars(1);
  rig.setlist.entries[0].atEnd = SongEnd::continueIntoNext();
  const auto facts = rig.engine->timing().timecodePlanFacts(rig.setlist);
  EXPECT_DOUBLE_EQ(facts[0].overlapSeconds, 2.0);
  EXPECT_DOUBLE_EQ(facts[1].overlapSeconds, 0.0);
}

}  // namespace
}  // namespace tavrin

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/StageRig.h"
#include "support/RealtimeGuard.h"

namespace tavrin {
namespace {

Song chasingSong(ChaseSource source = ChaseSource::mtc) {
  Song song = Song::make(Uuid::random(), "Pulse");
  song.sync.in.source = source;
  return song;
}

// A rig whose chase thread is stopped: actions come only from the test, and
// the chase state stays what it was at the start.
struct ChaseRig : test::StageRig {
  ChaseRig() { engine->sync().syncIn()->stop(); }
};

// Carries an action the way the chase thread does: through the engine's
// handler and the main queue.
void deliver(ChaseRig& rig, const ChaseAction& action) {
  rig.engine->sync().actionHandler()(action);
  rig.queue.runDue();
}

// The renderer's last buffer began at 768 and held 256 frames: "now" is
// 1,024 and the earliest fire sample three buffers later, 1,792. A later
// action keeps its time; an earlier one moves, song frame and fire sample
// together, and is counted late.
TEST(EngineChase, LateActionsMoveByTheLeadRule) {
  struct Case {
    ChaseAction action;
    int64_t songFrame, fireAt, late;
    std::string line;
  };
  const Case cases[] = {
      {ChaseAction::locate(48000, 10000), 48000, 10000, 0,
       "Chase: locate → song frame 48000 on sample 10000 (00:01.000, in 187.0 ms)"},
      {ChaseAction::locate(47208, 1000), 48000, 1792, 1,
       "Chase: locate → song frame 48000 on sample 1792 (00:01.000, in 16.0 ms)"},
      {ChaseAction::locate(24000, -5000), 30792, 1792, 1,
       "Chase: locate → song frame 30792 on sample 1792 (00:00.642, in 16.0 ms)"},
      {ChaseAction::correct(96000, 1791), 96001, 1792, 1,
       "Chase: drift correction → song frame 96001 on sample 1792 (error 0.00 ms, master +0.0 "
       "ppm)"},
  };
  for (const auto& c : cases) {
    ChaseRig rig;
    rig.install(chasingSong());
    rig.engine->graph().startEngine();
    rig.render(1024, 256);
    deliver(rig, c.action);
    EXPECT_EQ(rig.messages().back(), c.line);
    EXPECT_EQ(rig.engine->state().lateChaseActions, c.late);
    if (c.action.isLocate()) {
      // Shown where the master is until the renderer takes the stage up.
      EXPECT_TRUE(rig.engine->state().isPlaying);
      EXPECT_EQ(rig.engine->transport().currentSongFrame(), c.songFrame);
      // The song starts exactly at the fire sample, at the moved frame.
      const test::Planar out = rig.render(c.fireAt - 1024 + 256, 256);
      EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
      const auto at = static_cast<size_t>(c.fireAt - 1024);
      EXPECT_EQ(out[0][at - 1], 0.0f);
      EXPECT_EQ(out[0][at], test::pulseSample(0, c.songFrame, 0));
      EXPECT_EQ(out[1][at + 7], test::pulseSample(0, c.songFrame + 7, 1));
    }
  }
}

// Before any render the buffer size is 0: the lead is still 3 samples.
TEST(EngineChase, AnEmptyBufferStillLeadsByThreeSamples) {
  ChaseRig rig;
  rig.install(chasingSong());
  deliver(rig, ChaseAction::locate(0, 0));
  EXPECT_TRUE(rig.engine->graph().isEngineRunning());
  EXPECT_EQ(rig.messages().back(),
            "Chase: locate → song frame 3 on sample 3 (00:00.000, in 0.1 ms)");
  EXPECT_EQ(rig.engine->state().lateChaseActions, 1);
}

// The source in force decides: the show's rig's own over the song's; off
// ignores every action, stop included; select and none leave no trace.
TEST(EngineChase, ActionsNeedASourceInForceAndASong) {
  ChaseRig rig;
  deliver(rig, ChaseAction::stop());
  rig.install(chasingSong(ChaseSource::off));
  const size_t lines = rig.engine->log().size();
  deliver(rig, ChaseAction::locate(0, 100000));
  deliver(rig, ChaseAction::stop());
  EXPECT_FALSE(rig.engine->state().isPlaying);

  Setlist show;
  show.entries.push_back(SetlistEntry{});
  show.rig = SetlistRig{};
  show.rig->syncIn = SyncSettings::Input{};
  show.rig->syncIn->source = ChaseSource::ltc;
  rig.engine->songs().setSetlist(show);
  EXPECT_EQ(rig.engine->sync().syncInputInForce().source, ChaseSource::ltc);
  deliver(rig, ChaseAction::select(0));
  deliver(rig, ChaseAction::none());
  EXPECT_EQ(rig.engine->log().size(), lines);

  deliver(rig, ChaseAction::stop());
  EXPECT_EQ(rig.messages().back(), "Chase: stop (Offline)");
  EXPECT_FALSE(rig.engine->state().isPlaying);

  show.rig->syncIn->source = ChaseSource::off;
  rig.engine->songs().setSetlist(show);
  const size_t before = rig.engine->log().size();
  deliver(rig, ChaseAction::stop());
  EXPECT_EQ(rig.engine->log().size(), before);
}

// A stop while playing stops the transport; the engine follows.
TEST(EngineChase, StopWhilePlayingStops) {
  ChaseRig rig;
  rig.install(chasingSong());
  rig.engine->transport().play(false);
  rig.render(4096, 512);
  ASSERT_TRUE(rig.engine->renderer().readStatus().isPlaying);
  deliver(rig, ChaseAction::stop());
  EXPECT_FALSE(rig.engine->state().isPlaying);
  EXPECT_EQ(rig.messages().back(), "Chase: stop (Offline)");
  rig.render(2048, 512);
  EXPECT_FALSE(rig.engine->renderer().readStatus().isPlaying);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// With the renderer's command ring full nothing is published or counted as
// sent, and one line says so.
TEST(EngineChase, AFullCommandRingSendsNothing) {
  ChaseRig rig;
  rig.install(chasingSong());
  rig.engine->graph().startEngine();
  TransportCommand filler(TransportCommand::Kind::stop);
  while (rig.engine->renderer().push(filler)) {
  }
  deliver(rig, ChaseAction::locate(0, 0));
  deliver(rig, ChaseAction::locate(0, 0));
  EXPECT_FALSE(rig.engine->state().isPlaying);
  EXPECT_EQ(rig.engine->state().lateChaseActions, 0);
  const std::vector<std::string> lines = rig.messages();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Transport busy: chase not sent"), 1);
  EXPECT_EQ(lines.back(), "Transport busy: chase not sent");
}

// The chase thread gets the current song's context once the settings in
// force chase; a song that does not chase leaves it alone.
TEST(EngineChase, TheChaseThreadGetsTheCurrentSongsContext) {
  ChaseRig rig;
  Song song = chasingSong(ChaseSource::off);
  song.timecode = TimecodeDomain::defaultDomain();
  rig.install(song);
  SyncIn& in = *rig.engine->sync().syncIn();
  EXPECT_EQ(in.currentContext().program, -1);
  const SyncIn::Context off = rig.engine->sync().syncInContext();
  EXPECT_EQ(off.program, -1);
  EXPECT_FALSE(off.entry);
  EXPECT_EQ(off.songLengthFrames, test::StageRig::songFrames);

  Setlist show;
  show.entries.push_back(SetlistEntry{});
  rig.engine->songs().setSetlist(show);
  rig.install(chasingSong(ChaseSource::mtc), 0);
  const SyncIn::Context context = in.currentContext();
  EXPECT_EQ(context.settings.source, ChaseSource::mtc);
  EXPECT_EQ(context.program, rig.engine->songs().current()->program->id);
  EXPECT_EQ(context.entry, 0);
  EXPECT_EQ(context.sampleRate, 48000.0);
  EXPECT_EQ(context.ioBufferFrames, 512);
  EXPECT_EQ(context.songLengthFrames, test::StageRig::songFrames);
}

}  // namespace
}  // namespace tavrin

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TavrinCore/engine/SyncOut.h"
#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "TavrinCore/sync/Texts.h"
#include "engine/ControlRig.h"
#include "support/RealtimeGuard.h"

namespace tavrin {
namespace {

using test::ControlRig;
using Bytes = std::vector<uint8_t>;

constexpr int64_t kFrames = 192000;  // 4 s: two bars at 120 BPM in 4/4

// One pulse stem of 4 s, a count-in of two bars, entry 1 of a two-entry set.
struct PulseRig : ControlRig {
  explicit PulseRig(bool withMIDI = true) : ControlRig(8, withMIDI) {
    test::writePulseFile(dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24,
                         test::kRate, 2, kFrames, 0);
    Setlist setlist;
    setlist.entries.resize(2);
    engine->songs().setSetlist(setlist);
    Song song = Song::make(Uuid::random(), "Pulse");
    song.countInBars = 2;
    SongPart verse;
    verse.id = Uuid::random();
    verse.name = "Verse";
    verse.endTick = 3840;
    SongPart chorus;
    chorus.id = Uuid::random();
    chorus.name = "Chorus";
    chorus.startTick = 3840;
    chorus.endTick = 7680;
    song.setParts({verse, chorus});
    install({{"Stem.wav", OutputRouting::deviceChannels(0, 2)}}, song, 0);
  }
};

TEST(EngineRig, AStoppedClockCarriesThePositionTheEndAndTheNeutralFields) {
  PulseRig rig;
  auto& context = rig.engine->context();
  context.state.outputLatencySeconds = 0.005;
  context.state.pendingEntryIndex = 1;
  rig.render({480});
  rig.engine->transport().setStoppedSongFrame(24000);

  const RigClock clock = rig.engine->rig().rigClock();
  const TransportStatus status = rig.engine->renderer().readStatus();
  EXPECT_FALSE(clock.isPlaying);
  EXPECT_EQ(clock.anchorSeconds, 0.5);
  EXPECT_EQ(clock.anchorHostNs, static_cast<int64_t>(status.lastRenderHost) + 5'000'000);
  EXPECT_EQ(clock.songIndex, 0);
  EXPECT_EQ(clock.pendingIndex, 1);
  EXPECT_EQ(clock.endSeconds, 4.0);
  EXPECT_EQ(clock.vampPartIndex, -1);
  EXPECT_EQ(clock.loopCount, -1);
  EXPECT_EQ(clock.loopPass, 0);
  EXPECT_EQ(clock.nextJump, RigNextJump{});
  EXPECT_FALSE(clock.crossfade);
  EXPECT_EQ(clock.countInBeats, 0);
  EXPECT_EQ(clock.sequence, 0u);
  EXPECT_EQ(clock.songRevision, 0u);

  // The vamp part by its place in the song; an id the song lacks is -1.
  context.state.vampPartID = rig.engine->state().song.parts[1].id;
  EXPECT_EQ(rig.engine->rig().rigClock().vampPartIndex, 1);
  context.state.vampPartID = Uuid::random();
  EXPECT_EQ(rig.engine->rig().rigClock().vampPartIndex, -1);
}

TEST(EngineRig, ACountInIsAnnouncedUntilTheSongPlays) {
  PulseRig rig;
  rig.engine->context().state.outputLatencySeconds = 0.01;
  rig.engine->transport().play();
  rig.render({480, 480});  // the first block is stamped at host time 0
  RigClock clock = rig.engine->rig().rigClock();
  TransportStatus status = rig.engine->renderer().readStatus();
  ASSERT_GE(status.pendingPlayFireAt, 0);
  EXPECT_EQ(clock.countInBeats, 8);
  EXPECT_EQ(clock.countInBeatNs, 500'000'000);
  const double toFire =
      static_cast<double>(status.pendingPlayFireAt - status.lastRenderSample) / 48000.0 + 0.01;
  EXPECT_EQ(clock.countInFireHostNs,
            static_cast<int64_t>(status.lastRenderHost) + std::llround(toFire * 1e9));

  // Playing: no count-in, the anchor runs with the render.
  std::vector<int64_t> blocks(410, 480);
  rig.render(blocks);
  clock = rig.engine->rig().rigClock();
  status = rig.engine->renderer().readStatus();
  ASSERT_TRUE(status.isPlaying);
  EXPECT_TRUE(clock.isPlaying);
  EXPECT_EQ(clock.countInBeats, 0);
  EXPECT_EQ(clock.countInFireHostNs, 0);
  EXPECT_EQ(clock.countInBeatNs, 0);
  EXPECT_EQ(
      clock.anchorSeconds,
      static_cast<double>(status.anchorSongFrame + status.lastRenderSample - status.anchorSample) /
          48000.0);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

TEST(EngineRig, HeardSecondsFollowTheRenderAndNeverFallBeforeTheAnchor) {
  PulseRig rig;
  auto& engine = *rig.engine;
  engine.transport().setStoppedSongFrame(12000);
  EXPECT_EQ(engine.rig().heardSeconds(0), 0.25);

  engine.transport().play(false);
  rig.render(std::vector<int64_t>(20, 480));
  engine.poller().poll();
  const TransportStatus status = engine.renderer().readStatus();
  const TransportClock& clock = engine.state().transportClock;
  ASSERT_TRUE(clock.isPlaying);
  const auto renderNs = static_cast<int64_t>(status.lastRenderHost);
  // 0.1 s after the last render's host time, 4,800 samples later.
  const double expected =
      clock.anchorSeconds +
      static_cast<double>(status.lastRenderSample + 4800 - clock.anchorSampleTime) / 48000.0;
  EXPECT_DOUBLE_EQ(engine.rig().heardSeconds(renderNs + 100'000'000), expected);
  EXPECT_EQ(engine.rig().heardSeconds(0), clock.anchorSeconds);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// The engine's sync output on the in-process MIDI loopback, its destination
// a device of its own.
struct PanicRig : PulseRig {
  MIDIEndpointRef drums = 0;

  PanicRig() {
    midi.addDevice("Drums", {}, {"Drums In"});
    drums = midi.endpointNamed("Drums", "Drums In");
    MIDISyncOutput& output = *engine->sync().midiOutput();
    output.selectDestination(MIDISystem::stableID("Drums", "Drums In"));
    output.sendsToVirtualSource.store(false);
  }
  std::vector<LoopbackMIDISystem::Delivery> deliver() {
    midi.deliverDue();
    auto out = midi.deliveries();
    midi.clearDeliveries();
    return out;
  }
};

std::vector<Bytes> panicBytes() {
  std::vector<Bytes> all;
  for (uint8_t channel = 0; channel < 16; ++channel)
    for (uint8_t controller : {64, 120, 123})
      all.push_back(Bytes{static_cast<uint8_t>(0xB0 | channel), controller, 0});
  return all;
}

TEST(EngineRig, PanicStopsEverythingAndSendsTheFortyEightControlChangesInOrder) {
  PanicRig rig;
  auto& engine = *rig.engine;
  engine.context().state.pendingEntryIndex = 1;
  engine.transport().play();
  rig.render({480, 480});
  ASSERT_TRUE(engine.transport().isCountingIn());

  engine.rig().panic();
  EXPECT_FALSE(engine.state().isPlaying);
  EXPECT_FALSE(engine.state().pendingEntryIndex);
  EXPECT_EQ(engine.state().panics, 1);
  EXPECT_EQ(engine.state().midiPanics, 1);
  EXPECT_EQ(test::logMessages(engine).back(), "Stop all");
  std::vector<Bytes> sent;
  for (const auto& d : rig.deliver()) {
    EXPECT_EQ(d.endpoint, rig.drums);
    sent.push_back(d.bytes);
  }
  EXPECT_EQ(sent, panicBytes());
  rig.render({480, 480, 480});
  EXPECT_FALSE(engine.transport().isCountingIn());
  EXPECT_FALSE(engine.renderer().readStatus().isPlaying);

  // A panic while stopped sends and counts all the same.
  engine.rig().panic();
  EXPECT_EQ(rig.deliver().size(), 48u);
  EXPECT_EQ(engine.state().panics, 2);

  engine.rig().midiPanic();
  EXPECT_EQ(rig.deliver().size(), 48u);
  EXPECT_EQ(engine.state().panics, 2);
  EXPECT_EQ(engine.state().midiPanics, 3);
  EXPECT_EQ(test::logMessages(engine).back(), "MIDI panic");
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

TEST(EngineRig, AMIDIPanicWithoutAnOutputSaysSoAndIsNotCounted) {
  PulseRig rig(false);
  auto& engine = *rig.engine;
  engine.rig().midiPanic();
  engine.rig().perform(RemoteAction::simple(RemoteAction::Kind::midiPanic));
  EXPECT_EQ(engine.state().midiPanics, 0);
  EXPECT_EQ(test::logMessages(engine).back(), "MIDI panic: no MIDI output, nothing sent");
  EXPECT_FALSE(engine.rig().selectActionsDestination(5, "Drums In"));

  engine.rig().panic();
  EXPECT_EQ(engine.state().panics, 1);
  EXPECT_EQ(engine.state().midiPanics, 0);
}

TEST(EngineRig, ActionsDestinationById) {
  PanicRig rig;
  EXPECT_FALSE(rig.engine->rig().selectActionsDestination(0, "Drums In"));
  EXPECT_EQ(
      rig.engine->rig().selectActionsDestination(MIDISystem::stableID("Drums", "Drums In"), ""),
      "Drums In");
}

TEST(EngineRig, GoToBarLandsInsideTheSong) {
  PulseRig rig;
  auto& engine = *rig.engine;
  struct Case {
    int64_t bar;
    int64_t frame;
  };
  // Two bars of 96,000 frames; the first bar number is 1.
  const Case cases[] = {
      {1, 0},
      {2, 96000},
      {0, 0},
      {-5, 0},
      {3, 96000},
      {std::numeric_limits<int64_t>::max(), 96000},
      {std::numeric_limits<int64_t>::min(), 0},
      {std::numeric_limits<int64_t>::max() - 1, 96000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bar);
    engine.transport().setStoppedSongFrame(12345);
    RemoteAction action = RemoteAction::simple(RemoteAction::Kind::goToBar);
    action.number = c.bar;
    engine.rig().perform(action);
    EXPECT_EQ(engine.transport().currentSongFrame(), c.frame);
  }
}

TEST(EngineRig, RemoteActionsThatCannotApplyChangeNothing) {
  PulseRig rig;
  auto& engine = *rig.engine;
  const auto lines = engine.log().size();
  for (int64_t index : {int64_t{-1}, int64_t{2}, std::numeric_limits<int64_t>::max()}) {
    RemoteAction select = RemoteAction::simple(RemoteAction::Kind::selectSong);
    select.number = index;
    engine.rig().perform(select);
    RemoteAction part = RemoteAction::simple(RemoteAction::Kind::jumpToPart);
    part.number = index;
    engine.rig().perform(part);
  }
  engine.rig().perform(RemoteAction::command("play", std::nullopt));
  EXPECT_EQ(engine.log().size(), lines);
  EXPECT_EQ(engine.state().currentEntryIndex, 0);
  EXPECT_FALSE(engine.state().isPlaying);

  RemoteAction click = RemoteAction::simple(RemoteAction::Kind::click);
  click.flag = true;
  engine.rig().perform(click);
  EXPECT_TRUE(engine.state().metronomeEnabled);
}

TEST(EngineRig, VampActionsAndAPanicThatEndsTheVamp) {
  PulseRig rig;
  auto& engine = *rig.engine;
  const Uuid verse = engine.state().song.parts[0].id;
  RemoteAction vamp = RemoteAction::simple(RemoteAction::Kind::vamp);
  vamp.flag = true;
  engine.rig().perform(vamp);
  EXPECT_EQ(engine.state().vampPartID, verse);
  // A second vamp(true) while one runs changes nothing.
  engine.transport().setStoppedSongFrame(100000);
  engine.rig().perform(vamp);
  EXPECT_EQ(engine.state().vampPartID, verse);
  engine.rig().panic();
  EXPECT_FALSE(engine.state().vampPartID);
  EXPECT_FALSE(engine.loops().vampOn());
}

TEST(EngineRig, ToggleStopsACountInAndTopGoesBackToTheStart) {
  PulseRig rig;
  auto& engine = *rig.engine;
  engine.rig().perform(RemoteAction::simple(RemoteAction::Kind::toggle));
  EXPECT_TRUE(engine.state().isPlaying);
  rig.render({480, 480});
  ASSERT_TRUE(engine.transport().isCountingIn());
  engine.rig().perform(RemoteAction::simple(RemoteAction::Kind::toggle));
  rig.render({480, 480});
  EXPECT_FALSE(engine.transport().isCountingIn());
  EXPECT_FALSE(engine.state().isPlaying);

  engine.transport().setStoppedSongFrame(50000);
  engine.rig().perform(RemoteAction::simple(RemoteAction::Kind::top));
  EXPECT_EQ(engine.transport().currentSongFrame(), 0);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

}  // namespace
}  // namespace tavrin

#include <gtest/gtest.h>

#include <thread>

#include "RendererRig.h"
#include "TavrinCore/song/ActionMarker.h"
#include "guide/GuideTestSupport.h"
#include "support/RealtimeGuard.h"

namespace tavrin {
namespace {

using Kind = TransportCommand::Kind;

struct Rig {
  StemStreamer streamer{test::kRate};
  std::shared_ptr<StemProgram> program = streamer.addProgram(1);
  TransportRenderer renderer{test::kRate};
  std::vector<std::vector<float>> buffers =
      std::vector<std::vector<float>>(4, std::vector<float>(TransportRenderer::maxFrames));
  float* outputs[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
  int64_t sample = 0;

  Rig() { renderer.attach(&streamer); }

  TransportStatus block(int64_t frames = 64, int channels = 2) {
    {
      RealtimeScope scope;
      renderer.render(sample, host(sample), frames, outputs, channels);
    }
    sample += frames;
    return renderer.readStatus();
  }
  static uint64_t host(int64_t s) { return static_cast<uint64_t>(s) * 20833; }
  void send(TransportCommand c) { ASSERT_TRUE(renderer.push(c)); }
  void startPlaying() {
    StreamSet& set = streamer.set(0);
    set.ensureRings(1, 4096);
    set.rings[0]->reset(0, std::numeric_limits<int64_t>::max(), 1);
    const std::vector<float> ones(4096, 1.0f);
    set.rings[0]->write(ones.data(), nullptr, 4096);
    streamer.offer(false, 1, 0, 0, program.get(), nullptr);
    TransportCommand seek(Kind::seek);
    seek.stageID = 1;
    send(seek);
    block();
    send(TransportCommand(Kind::play));
    block();  // playing from sample 64 at song frame 0
  }
};

// Counts frees of handed-over objects and notes whether one ever happened on
// the render thread.
struct FreeCounter {
  int freed = 0;
  int freedInRealtime = 0;
  std::vector<int64_t> ids;
  std::thread::id mainThread = std::this_thread::get_id();
  bool offMain = false;
  template <class T>
  std::shared_ptr<const T> track(T* object, int64_t id) {
    return std::shared_ptr<const T>(object, [this, id](const T* o) {
      freed += 1;
      freedInRealtime += RealtimeScope::active() ? 1 : 0;
      offMain = offMain || std::this_thread::get_id() != mainThread;
      ids.push_back(id);
      delete o;
    });
  }
};

TEST(TransportRendererCycle, ObjectsPostedWhilePlayingAreInstalledAndFreedOnlyOnTheMainSide) {
  FreeCounter counter;  // outlives the renderer, which frees what it still holds
  test::GuideRig voice;
  Rig rig;
  rig.startPlaying();
  {
    rig.renderer.publish(counter.track(new TransportConfig(test::configFields(11)), 11));
    rig.renderer.publish(counter.track(new GuideTables(21, {}, test::kRate, voice.voice), 21));
    auto clip = new SoundCheckClip{31, std::vector<float>(10, 0.1f), 10, 0, 1};
    rig.renderer.publish(counter.track(clip, 31));
  }
  auto s = rig.block();
  EXPECT_EQ(rig.renderer.configAck.load(), 11);
  EXPECT_EQ(s.configID, 11);
  EXPECT_EQ(rig.renderer.guideAck.load(), 21);
  EXPECT_EQ(rig.renderer.soundCheckAck.load(), 31);

  rig.renderer.publish(counter.track(new TransportConfig(test::configFields(12)), 12));
  rig.renderer.publish(counter.track(new GuideTables(22, {}, test::kRate, voice.voice), 22));
  rig.renderer.publish(counter.track(new SoundCheckClip{32, {}, 0, 0, 1}, 32));
  EXPECT_EQ(counter.freed, 0);  // nothing newer acknowledged yet: all still in use
  rig.block();
  EXPECT_EQ(rig.renderer.configAck.load(), 12);
  EXPECT_EQ(counter.freed, 0);  // the render thread never frees
  rig.renderer.collect();
  EXPECT_EQ(counter.freed, 3);
  EXPECT_EQ(counter.ids, (std::vector<int64_t>{11, 21, 31}));
  EXPECT_EQ(counter.freedInRealtime, 0);
  EXPECT_FALSE(counter.offMain);
  EXPECT_EQ(rig.renderer.retainedConfigs(), 1u);
}

TEST(TransportRendererCycle, DiscontinuityAndTheFirstConfigurationAdvanceTheGeneration) {
  struct Case {
    const char* name;
    bool firstDiscontinuous;
    bool secondDiscontinuous;
    uint64_t afterFirst;
    uint64_t afterSecond;
  };
  const Case cases[] = {
      {"first always counts, a smooth second does not", false, false, 1, 1},
      {"a discontinuous second counts", false, true, 1, 2},
      {"both discontinuous", true, true, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    auto first = test::configFields(1);
    first.discontinuity = c.firstDiscontinuous;
    rig.renderer.publish(std::make_shared<const TransportConfig>(first));
    EXPECT_EQ(rig.block().generation, c.afterFirst);
    // An equal configuration still counts when it is marked discontinuous.
    auto second = test::configFields(2);
    second.discontinuity = c.secondDiscontinuous;
    rig.renderer.publish(std::make_shared<const TransportConfig>(second));
    EXPECT_EQ(rig.block().generation, c.afterSecond);
  }
}

TEST(TransportRendererCycle, TimelineResetsAreCountedExceptAfterCreationAndAttach) {
  Rig rig;
  rig.sample = 123456;
  EXPECT_EQ(rig.block().timelineResets, 0);
  EXPECT_EQ(rig.block().timelineResets, 0);
  rig.sample += 10;  // a gap
  EXPECT_EQ(rig.block().timelineResets, 1);
  rig.renderer.attach(&rig.streamer);
  rig.sample = 5;
  const auto s = rig.block();
  EXPECT_EQ(s.timelineResets, 1);
  EXPECT_EQ(s.callbacks, 1);
  // A callback of no frames still takes commands and publishes.
  TransportCommand play(Kind::play);
  play.fireAt = 999999;
  rig.send(play);
  EXPECT_EQ(rig.block(0).pendingPlayFireAt, 999999);
}

TEST(TransportRendererCycle, LongHostBuffersAndWideDevicesLeaveNoStaleSamples) {
  TransportRenderer renderer(test::kRate);
  renderer.keyboard.gain.store(0.0f);
  constexpr int64_t frames = 20000;
  std::vector<std::vector<float>> buffers(70, std::vector<float>(frames, 0.7f));
  std::vector<float*> table;
  for (auto& b : buffers) table.push_back(b.data());
  SoundCheckClip clip{5, std::vector<float>(frames, 0.25f), frames, 0, 1};
  renderer.publish(std::make_shared<const SoundCheckClip>(clip));
  {
    RealtimeScope scope;
    renderer.render(0, 0, frames, table.data(), 70);
  }
  // Channel 0 carries the clip over every frame, the rest is silence.
  for (int64_t f = 0; f < frames; ++f) ASSERT_EQ(buffers[0][f], 0.25f) << f;
  for (size_t c = 1; c < buffers.size(); ++c)
    for (int64_t f = 0; f < frames; ++f) ASSERT_EQ(buffers[c][f], 0.0f) << c << " " << f;
  const auto s = renderer.readStatus();
  EXPECT_EQ(s.lastRenderSample, 16384);  // the second block of the buffer
  EXPECT_EQ(s.lastRenderFrames, frames - 16384);
  EXPECT_EQ(renderer.soundCheckPlayed.load(), frames);
}

TEST(TransportRendererCycle, OutputGainsRampAndTheSoundCheckIsNotScaledButYieldsToAPlay) {
  Rig rig;
  SoundCheckClip clip{1, std::vector<float>(1000, 0.5f), 1000, 1, 1};
  rig.renderer.publish(std::make_shared<const SoundCheckClip>(clip));
  rig.renderer.outputGains[1].store(0.0f);
  rig.block();
  // The gain ramp does not touch the clip: added after it.
  for (int f = 0; f < 64; ++f) ASSERT_EQ(rig.buffers[1][f], 0.5f);
  EXPECT_EQ(rig.renderer.soundCheckPlayed.load(), 64);
  EXPECT_EQ(rig.renderer.outputPeaks[1].load(), 0.5f);

  TransportCommand play(Kind::play);
  play.fireAt = 100000;
  rig.send(play);
  rig.block();
  for (int f = 0; f < 64; ++f) ASSERT_EQ(rig.buffers[1][f], 0.0f);
  EXPECT_EQ(rig.renderer.soundCheckPlayed.load(), 1000);  // abandoned

  // An output gain moving from 1 to 0 reaches exactly 0 on the last sample.
  Rig ramp;
  ramp.startPlaying();
  ramp.renderer.outputGains[0].store(0.0f);
  ramp.block();
  EXPECT_EQ(ramp.buffers[0][0], 1.0f - 1.0f / 64.0f);
  EXPECT_EQ(ramp.buffers[0][31], 0.5f);
  EXPECT_EQ(ramp.buffers[0][63], 0.0f);
  EXPECT_EQ(ramp.buffers[1][63], 1.0f);  // the other side keeps its gain
  ramp.block();
  EXPECT_EQ(ramp.buffers[0][0], 0.0f);
}

TEST(TransportRendererCycle, MarkerMIDIIsStampedForTheSenderAndDropsAreCounted) {
  Rig rig;
  SyncEvent note;
  note.count = 3;
  note.bytes = {0x90, 60, 100};
  std::vector<int64_t> frames = {100, 100, 5000};
  std::vector<SyncEvent> events = {note, note, note};
  events[1].bytes[1] = 61;
  for (int i = 0; i < 70; ++i) {
    frames.push_back(8000);
    events.push_back(note);
  }
  auto table = std::make_shared<const MIDIMarkerTable>(frames, events);
  auto fields = test::configFields(1);
  fields.presentationLatencySeconds = 0.001;
  fields.midiMarkers = table;
  rig.renderer.publish(std::make_shared<const TransportConfig>(fields));
  rig.startPlaying();  // song frame 0 at sample 64
  auto& queue = rig.renderer.midiEvents();
  while (queue.pop()) {
  }
  while (queue.tryTake()) {
  }
  const auto s = rig.block();  // 128 ..< 192: song frames 64 ..< 128
  EXPECT_EQ(s.markerEvents, 2);
  ASSERT_TRUE(queue.tryTake());  // the sender was woken once
  EXPECT_FALSE(queue.tryTake());
  const auto first = queue.pop();
  const auto second = queue.pop();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->event.sampleTime, 164);
  EXPECT_EQ(first->event.bytes[1], 60);
  EXPECT_EQ(second->event.bytes[1], 61);  // same frame: song order kept
  // Due 36 samples after the block's host time, plus the latency.
  const double seconds = 0.001 + 36.0 / test::kRate;
  EXPECT_EQ(first->hostTime, Rig::host(128) + static_cast<uint64_t>(std::llround(seconds * 1e9)));

  while (rig.sample < 8000) rig.block(1024);
  const auto after = rig.renderer.readStatus();
  EXPECT_EQ(after.markerEvents, 2 + 1 + 64);
  EXPECT_EQ(after.markerEventsDropped, 6);
}

TEST(MIDIMarkerTable, BuildsBytesAndFramesFromMarkers) {
  auto marker = [](int64_t tick, MIDIMessage::Kind kind, int64_t channel, int64_t d1, int64_t d2,
                   bool enabled = true) {
    ActionMarker m;
    m.tick = tick;
    m.isEnabled = enabled;
    m.action.value = MarkerAction::Midi{MIDIMessage{kind, channel, d1, d2, std::nullopt}};
    return m;
  };
  using K = MIDIMessage::Kind;
  std::vector<ActionMarker> markers = {
      marker(960, K::noteOn, 0, 60, 200),         // channel 0 → nibble 0, velocity → 127
      marker(960, K::controlChange, 17, 7, 64),   // same tick, later in the song; nibble 15
      marker(-5, K::programChange, 2, 5, 99),     // negative tick reads as 0
      marker(1920, K::noteOff, 1, 60, 0, false),  // disabled: left out
  };
  ActionMarker stop;
  stop.action.value = MarkerAction::Stop{};
  markers.push_back(stop);
  const auto table = MIDIMarkerTable::make(markers, TempoMap(), test::kRate);
  ASSERT_EQ(table.frames(), (std::vector<int64_t>{0, 24000, 24000}));
  const auto& e = table.events();
  EXPECT_EQ(e[0].count, 2);
  EXPECT_EQ(e[0].bytes[0], 0xC1);
  EXPECT_EQ(e[0].bytes[2], 0);
  EXPECT_EQ(e[1].bytes[0], 0x90);
  EXPECT_EQ(e[1].bytes[2], 127);
  EXPECT_EQ(e[2].bytes[0], 0xBF);
  EXPECT_EQ(e[2].kind, SyncEvent::Kind::marker);
  auto lowerBound = [](const MIDIMarkerTable& t, int64_t frame) {
    return test::inRealtime([&] { return t.lowerBound(frame); });
  };
  EXPECT_EQ(lowerBound(table, 1), 1u);
  EXPECT_EQ(lowerBound(table, 24001), 3u);
  EXPECT_EQ(lowerBound(MIDIMarkerTable({}, {}), 5), 0u);
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// Host times that advance as if the device ran at 48,005 Hz: after a second
// the status reports the measured rate; a command's host time gives its
// trigger latency; a fire after the asked sample counts as late.
TEST(TransportRendererCycle, MeasuredRateTriggerLatencyAndLateFires) {
  StemStreamer streamer(test::kRate);
  auto program = streamer.addProgram(1);
  TransportRenderer renderer(test::kRate);
  renderer.attach(&streamer);
  std::vector<float> left(512), right(512);
  float* outputs[2] = {left.data(), right.data()};
  auto hostOf = [](int64_t sample) {
    return static_cast<uint64_t>(std::llround(static_cast<double>(sample) / 48005.0 * 1e9));
  };
  int64_t sample = 0;
  auto block = [&] {
    RealtimeScope scope;
    renderer.render(sample, hostOf(sample), 512, outputs, 2);
    sample += 512;
  };
  while (sample < 48000) block();
  EXPECT_EQ(renderer.readStatus().measuredSampleRate, 0.0);  // under a second: nominal
  while (sample < 2 * 48000) block();
  auto s = renderer.readStatus();
  EXPECT_NEAR(s.measuredSampleRate, 48005.0, 0.5);
  EXPECT_NEAR(s.clockRatioPpm, 104.2, 0.2);

  StreamSet& set = streamer.set(0);
  set.ensureRings(1, 4096);
  set.rings[0]->reset(0, std::numeric_limits<int64_t>::max(), 1);
  streamer.offer(false, 1, 0, 0, program.get(), nullptr);
  TransportCommand seek(TransportCommand::Kind::seek);
  seek.stageID = 1;
  ASSERT_TRUE(renderer.push(seek));
  block();
  // Issued 10 ms of host time before the block that fires it, asked for a
  // sample already gone.
  TransportCommand play(TransportCommand::Kind::play);
  play.fireAt = sample - 100;
  play.hostTime = hostOf(sample) - 10'000'000;
  ASSERT_TRUE(renderer.push(play));
  const int64_t fired = sample;
  block();
  s = renderer.readStatus();
  EXPECT_EQ(s.lastFireSample, fired);
  EXPECT_EQ(s.lateFires, 1);
  EXPECT_EQ(s.lastFireRequested, fired - 100);
  EXPECT_EQ(s.lastFireTriggerLatencyFrames, 480);  // 10 ms at the nominal rate
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

TEST(TransportRendererCycle, TheSongGuideSpeaksItsCuesOnBothChannelsOfItsPair) {
  test::GuideRig voice;  // the fake speaker: words are ready at once
  Rig rig;
  const auto word = voice.voice.wordID("Chorus");
  auto table = test::frameTable({500}, {600}, {word});
  voice.speakAll({table});
  rig.renderer.publish(std::shared_ptr<const GuideTables>(
      new GuideTables(3, {{rig.program->id, table}}, test::kRate, voice.voice)));
  rig.renderer.guideGain.store(0.5f);
  rig.renderer.guideRouting.store(OutputRoute::word(2, 2));
  rig.startPlaying();  // song frame 0 at sample 64
  const auto clip = voice.clip("Chorus");
  std::vector<float> third, fourth;
  while (rig.sample < 2048) {
    rig.block(64, 4);
    third.insert(third.end(), rig.buffers[2].begin(), rig.buffers[2].begin() + 64);
    fourth.insert(fourth.end(), rig.buffers[3].begin(), rig.buffers[3].begin() + 64);
  }
  // third[k] is sample 128 + k: the cue at song frame 500 sounds at sample 564.
  for (int64_t s = 128; s < 564; ++s) ASSERT_EQ(third[s - 128], 0.0f) << s;
  for (int64_t k = 0; k < 1000; ++k) {
    ASSERT_EQ(third[564 - 128 + k], 0.5f * clip[k]) << k;
    ASSERT_EQ(fourth[564 - 128 + k], third[564 - 128 + k]) << k;
  }
  EXPECT_EQ(rig.renderer.readStatus().guideWords, 1);
}

TEST(TransportRendererCycle, AFullMIDIRingDropsTheNewestAndCountsThem) {
  Rig rig;
  std::vector<int64_t> frames;
  std::vector<SyncEvent> events;
  for (int64_t f = 0; f < 64 * 80; ++f) {
    frames.push_back(f);
    events.push_back(SyncEvent{});
  }
  auto fields = test::configFields(1);
  fields.midiMarkers = std::make_shared<const MIDIMarkerTable>(frames, events);
  rig.renderer.publish(std::make_shared<const TransportConfig>(fields));
  rig.startPlaying();
  auto& queue = rig.renderer.midiEvents();
  while (queue.pop()) {
  }
  while (queue.tryTake()) {
  }
  for (int i = 0; i < 64; ++i) rig.block();  // 64 events each: 4,096 queued, none sent
  EXPECT_EQ(queue.count(), 4096);
  EXPECT_EQ(rig.renderer.readStatus().midiEventsDropped, 0);
  while (queue.tryTake()) {
  }
  const auto s = rig.block();
  EXPECT_EQ(s.midiEventsDropped, 64);
  EXPECT_FALSE(queue.tryTake());  // nothing fitted: no wake
  EXPECT_EQ(queue.count(), 4096);
}

}  // namespace
}  // namespace tavrin

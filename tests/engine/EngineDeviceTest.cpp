#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/timebase/TimeMath.h"
#include "engine/QuietDevices.h"
#include "support/RealtimeGuard.h"
#include "support/TempDir.h"
#include "transport/StemFiles.h"

namespace tavrin {
namespace {

using audiodevice::NullDevice;

std::string message(const std::string& line) {
  return line.substr(line.find("] ") + 2);
}

int64_t logCount(const MultitrackEngine& engine, const std::string& text) {
  int64_t n = 0;
  for (const auto& line : engine.log())
    if (message(line) == text) ++n;
  return n;
}

NullDevice::Config deviceConfig(const std::string& uid, std::vector<uint32_t> outputs) {
  NullDevice::Config config;
  config.id = 0;  // given below
  config.uid = uid;
  config.name = "Stage " + uid;
  config.outputStreams = std::move(outputs);
  config.paced = false;
  return config;
}

// An engine over a machine whose only devices are null devices: the default
// one (2 channels) and those a test adds, all pumped by hand.
struct DeviceRig {
  ManualHostClock clock{1'000'000'000};
  test::QuietDevices devices{clock};
  MainQueue queue{clock};
  std::shared_ptr<MultitrackEngine> engine;

  DeviceRig() {
    EngineOptions options;
    options.timeOfDay = [] { return std::string("00:00:00.000"); };
    options.manualStemReader = true;
    engine = MultitrackEngine::create(clock, queue, options);
  }

  std::shared_ptr<audiodevice::NullDevice> add(uint32_t id, const std::string& uid,
                                               std::vector<uint32_t> outputs) {
    auto config = deviceConfig(uid, std::move(outputs));
    config.id = id;
    return devices.layer.addNullDevice(config);
  }

  // Moves time on by whole device cycles, the device and the stem reader
  // keeping up, and lets the poll timer run.
  void run(audiodevice::NullDevice& device, double seconds) {
    const int64_t steps = static_cast<int64_t>(seconds / 0.02);
    for (int64_t i = 0; i < steps; ++i) {
      clock.advanceNanos(20'000'000);
      device.pump();
      engine->songs().runStemReader();
      queue.runDue();
    }
  }
};

// Devices of 1, 8 and 96 outputs: graphs of 2, 8 and 64 channels, each graph
// channel on its own device channel, the rest of a wide device unused.
TEST(EngineDevice, GraphAndChannelMapFollowThePinnedDevice) {
  struct Case {
    std::vector<uint32_t> streams;
    int64_t graph;
    int64_t total;
  };
  const Case cases[] = {{{1}, 2, 1}, {{8}, 8, 8}, {{32, 64}, 64, 96}};
  uint32_t id = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    DeviceRig rig;
    const std::string uid = "pinned." + std::to_string(id);
    auto device = rig.add(id++, uid, c.streams);
    rig.engine->device().setOutputDevice(uid);
    EXPECT_TRUE(rig.engine->state().pinnedDevicePresent);
    rig.engine->graph().startEngine();
    const EngineState& s = rig.engine->state();
    EXPECT_EQ(s.graphOutputChannels, c.graph);
    EXPECT_EQ(s.deviceOutputChannels, c.graph);
    EXPECT_EQ(s.deviceTotalOutputChannels, c.total);
    EXPECT_EQ(s.deviceName, "Stage " + uid);
    std::vector<int32_t> map(static_cast<size_t>(c.total), -1);
    for (int64_t i = 0; i < std::min(c.graph, c.total); ++i)
      map[static_cast<size_t>(i)] = int32_t(i);
    EXPECT_EQ(rig.engine->graph().outputChannelMap(), map);
    // The graph runs on that device: its cycles reach the renderer.
    rig.clock.advanceNanos(100'000'000);
    EXPECT_GT(device->pump(), 0);
    EXPECT_GT(rig.engine->renderer().readStatus().callbacks, 0);
    // A second start leaves one procedure on the device.
    rig.engine->graph().startEngine();
    const int64_t before = rig.engine->renderer().readStatus().callbacks;
    const int64_t cycles = device->pump() + [&] {
      rig.clock.advanceNanos(100'000'000);
      return device->pump();
    }();
    EXPECT_EQ(rig.engine->renderer().readStatus().callbacks - before, cycles);
  }
  EXPECT_EQ(EngineGraph::channelMap(2, 0), std::vector<int32_t>{});
}

// Timecode never goes to the first pair: a channel that clamps below 2
// publishes none and the configuration carries LTC off.
TEST(EngineDevice, LTCChannelIsClampedAndNeverOnTheFirstPair) {
  struct Case {
    int64_t graph;
    int64_t song;
    int64_t posted;
    bool on;
  };
  const Case cases[] = {{16, 15, 15, true}, {16, 40, 15, true}, {16, 1, 1, false},
                        {16, 0, 0, false},  {16, -3, 0, false}, {2, 5, 1, false},
                        {4, 5, 3, true},    {2, 2, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.graph) + "/" + std::to_string(c.song));
    DeviceRig rig;
    rig.engine->graph().useOfflineOutput(48000.0, c.graph);
    rig.engine->graph().startEngine();
    LoadedSong song;
    song.song = Song::make(Uuid::random(), "Code");
    song.song.sync.out.ltc.enabled = true;
    song.song.sync.out.ltc.channel = c.song;
    song.song.sync.out.mtc.offsetMs = 250;
    const auto config = rig.engine->poller().transportConfig(song);
    EXPECT_EQ(config->ltcChannel(), c.posted);
    EXPECT_EQ(config->ltcEnabled(), c.on);
    EXPECT_EQ(config->sync().mtcOffsetSeconds, 0.25);
    EXPECT_EQ(EngineGraph::ltcDeviceChannel(c.song, c.graph),
              c.on ? std::optional<int64_t>(c.posted) : std::nullopt);
    // The same song built again is the same configuration.
    EXPECT_EQ(rig.engine->poller().transportConfig(song), config);
  }
}

// A pinned device that goes away and comes back logs one line each way;
// other changes of the device list log nothing.
TEST(EngineDevice, UnplugAndReplugOfThePinnedDevice) {
  DeviceRig rig;
  rig.add(60, "pinned.60", {2});
  rig.engine->device().setOutputDevice("pinned.60");
  rig.engine->graph().startEngine();
  const std::string gone =
      "Pinned output device pinned.60 disappeared; playing through the system default until it "
      "returns";
  const std::string back = "Pinned output device is back — switching to it";

  rig.add(61, "other.61", {2});
  rig.devices.layer.checkDeviceList();
  rig.queue.runDue();
  rig.devices.layer.removeDevice(60);
  rig.devices.layer.checkDeviceList();
  rig.queue.runDue();
  EXPECT_EQ(logCount(*rig.engine, gone), 1);
  EXPECT_FALSE(rig.engine->state().pinnedDevicePresent);
  EXPECT_EQ(rig.engine->state().outputDeviceUID, "pinned.60");
  // The graph lost its device: the poll timer restarts it on the default.
  rig.clock.advanceNanos(50'000'000);
  rig.queue.runDue();
  EXPECT_EQ(logCount(*rig.engine, "Output device pinned.60 not found — using the system default"),
            1);
  EXPECT_TRUE(rig.engine->graph().isEngineRunning());
  EXPECT_EQ(rig.engine->state().deviceName, "Null Output");

  rig.add(60, "pinned.60", {2});
  rig.devices.layer.checkDeviceList();
  rig.queue.runDue();
  EXPECT_EQ(logCount(*rig.engine, back), 1);
  EXPECT_TRUE(rig.engine->state().pinnedDevicePresent);
  rig.devices.layer.removeDevice(61);
  rig.devices.layer.checkDeviceList();
  rig.queue.runDue();
  EXPECT_EQ(logCount(*rig.engine, gone), 1);
  EXPECT_EQ(logCount(*rig.engine, back), 1);

  // The same pin twice changes nothing; unpinning marks the default present.
  rig.engine->device().setOutputDevice("pinned.60");
  rig.engine->device().setOutputDevice(std::nullopt);
  EXPECT_TRUE(rig.engine->state().pinnedDevicePresent);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// A stream reopened under the running graph (a new IO buffer size) restarts
// it with the peak tap and says where the transport stopped.
TEST(EngineDevice, ReopenedStreamRestartsTheGraph) {
  DeviceRig rig;
  rig.engine->graph().startEngine();
  auto device = rig.devices.layer.find(1);
  ASSERT_TRUE(device);
  rig.clock.advanceNanos(30'000'000);
  EXPECT_GT(rig.devices.layer.nullDevice().pump(), 0);
  ASSERT_EQ(device->setBufferSize(256), 0);
  rig.engine->device().refreshDeviceInfo();
  rig.clock.advanceNanos(50'000'000);
  rig.devices.layer.nullDevice().pump();
  rig.queue.runDue();
  EXPECT_EQ(logCount(*rig.engine,
                     "Engine configuration changed (device rate 48000 Hz, IO buffer "
                     "256 frames). Transport stopped at 00:00.000."),
            1);
  EXPECT_TRUE(rig.engine->state().tapInstalled);
  EXPECT_TRUE(rig.engine->graph().isEngineRunning());
  bool released = false;
  rig.engine->device().configChangeWaiter = [&](bool value) { released = value; };
  rig.engine->device().handleConfigurationChange();
  EXPECT_TRUE(released);
  EXPECT_FALSE(rig.engine->device().configChangeWaiter);
}

// The device's rate changes 10 s into a song: the song is reloaded at the
// new rate at the same played second, and the log says where it stopped.
TEST(EngineDevice, RateChangeReloadsAtTheSamePlayedSecond) {
  test::TempDir dir;
  constexpr int64_t frames = 12 * 48000;
  test::writePulseFile(dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24, 48000.0, 2,
                       frames, 0);
  DeviceRig rig;
  NullDevice& device = rig.devices.layer.nullDevice();
  Song song = Song::make(Uuid::random(), "Long");
  song.countInBars = 0;
  rig.engine->songs().installSong(song, dir.path(), std::nullopt);
  rig.engine->songs().runStemReader();
  rig.engine->transport().play(false);
  rig.run(device, 10.0);
  ASSERT_TRUE(rig.engine->state().isPlaying);
  const int64_t at48 = rig.engine->transport().currentSongFrame();
  EXPECT_GT(at48, 9 * 48000);

  ASSERT_EQ(device.setSampleRate(44100.0), 0);
  rig.clock.advanceNanos(40'000'000);
  rig.queue.runDue();
  EXPECT_EQ(rig.engine->state().outputSampleRate, 44100.0);
  EXPECT_FALSE(rig.engine->state().isPlaying);
  const double played = static_cast<double>(at48) / 48000.0;
  EXPECT_EQ(rig.engine->transport().currentSongFrame(), timemath::roundedInt64(played * 44100.0));
  const int64_t millis = timemath::roundedInt64(played * 1000.0);
  const std::string clock =
      fmt::format("{:02}:{:02}.{:03}", millis / 60000, (millis / 1000) % 60, millis % 1000);
  EXPECT_EQ(logCount(*rig.engine,
                     "Engine configuration changed (device rate 44100 Hz, IO buffer "
                     "512 frames). Transport stopped at " +
                         clock + "."),
            1);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// Pinning another device while a song plays: the song stops, moves to that
// device's rate at the same played second, under one open report.
TEST(EngineDevice, PinningAnotherDeviceReloadsTheSongThere) {
  test::TempDir dir;
  test::writePulseFile(dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24, 48000.0, 2,
                       4 * 48000, 0);
  DeviceRig rig;
  auto config = deviceConfig("pinned.70", {8});
  config.id = 70;
  config.sampleRate = 96000;
  auto other = rig.devices.layer.addNullDevice(config);
  std::vector<OpenProgress> seen;
  rig.engine->context().state.onOpenProgress = [&](const OpenProgress& p) { seen.push_back(p); };
  Song song = Song::make(Uuid::random(), "Pulse");
  song.countInBars = 0;
  rig.engine->songs().installSong(song, dir.path(), std::nullopt);
  rig.engine->songs().runStemReader();
  rig.engine->transport().play(false);
  rig.run(rig.devices.layer.nullDevice(), 1.0);
  const int64_t at48 = rig.engine->transport().currentSongFrame();
  EXPECT_GT(at48, 0);

  rig.engine->device().setOutputDevice("pinned.70");
  EXPECT_FALSE(rig.engine->state().isPlaying);
  EXPECT_EQ(rig.engine->state().outputSampleRate, 96000.0);
  EXPECT_EQ(rig.engine->state().graphOutputChannels, 8);
  EXPECT_EQ(rig.engine->state().deviceName, "Stage pinned.70");
  EXPECT_EQ(rig.engine->transport().currentSongFrame(), at48 * 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, OpenProgress::Kind::begin);
  EXPECT_EQ(seen[0].title, "Reloading “Pulse”");
  EXPECT_EQ(seen[1].kind, OpenProgress::Kind::end);
  EXPECT_EQ(rig.engine->state().openDepth, 0);
  // It plays on the new device.
  rig.engine->transport().play(false);
  const int64_t callbacks = rig.engine->renderer().readStatus().callbacks;
  rig.run(*other, 0.2);
  EXPECT_GT(rig.engine->renderer().readStatus().callbacks, callbacks);
  EXPECT_TRUE(rig.engine->renderer().readStatus().isPlaying);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// A restart while playing ends stopped where it was, on a fresh graph with
// the peak tap; a restart that cannot open the pinned device says so and
// still keeps the song where it was.
TEST(EngineDevice, RestartKeepsThePositionAndSaysWhenItFails) {
  test::TempDir dir;
  test::writePulseFile(dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24, 48000.0, 2,
                       4 * 48000, 0);
  DeviceRig rig;
  Song song = Song::make(Uuid::random(), "Pulse");
  song.countInBars = 0;
  rig.engine->songs().installSong(song, dir.path(), std::nullopt);
  rig.engine->songs().runStemReader();
  rig.engine->transport().play(false);
  NullDevice& device = rig.devices.layer.nullDevice();
  rig.run(device, 1.0);
  const int64_t at = rig.engine->transport().currentSongFrame();
  const int64_t configs = rig.engine->state().nextConfigID;
  rig.engine->device().restartEngine();
  EXPECT_FALSE(rig.engine->state().isPlaying);
  EXPECT_TRUE(rig.engine->state().tapInstalled);
  EXPECT_TRUE(rig.engine->graph().isEngineRunning());
  EXPECT_EQ(rig.engine->state().nextConfigID, configs + 1);
  EXPECT_EQ(rig.engine->transport().currentSongFrame(), at);
  rig.run(device, 0.1);
  EXPECT_EQ(rig.engine->transport().currentSongFrame(), at);

  // The only device goes away: nothing to start on.
  rig.devices.layer.nullDevice().unplug();
  rig.engine->device().restartEngine();
  int64_t failures = 0;
  for (const auto& line : rig.engine->log())
    if (message(line).rfind("Engine restart failed: ", 0) == 0) ++failures;
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(rig.engine->graph().isEngineRunning());
  EXPECT_EQ(rig.engine->transport().currentSongFrame(), at);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// A song that chases LTC gets an input tap on the output device when the
// graph starts; a device without inputs leaves the chase waiting, naming no
// input device.
TEST(EngineDevice, LTCInputTapFollowsTheChaseSettings) {
  DeviceRig rig;
  Song song = Song::make(Uuid::random(), "Chased");
  song.sync.in.source = ChaseSource::ltc;
  song.sync.in.ltcChannel = 1;
  rig.engine->context().state.song = song;
  rig.engine->graph().startEngine();
  EXPECT_EQ(logCount(*rig.engine, "LTC chase: input Null Output (2 inputs at 48000 Hz), input 2"),
            1);
  EXPECT_EQ(rig.engine->state().inputDeviceName, "Null Output");
  EXPECT_EQ(rig.engine->state().deviceInputChannels, 2);
  EXPECT_EQ(rig.engine->device().ltcInputChannels(), 2);

  auto config = deviceConfig("deaf.80", {2});
  config.id = 80;
  config.inputStreams = {};
  rig.devices.layer.addNullDevice(config);
  rig.engine->device().setOutputDevice("deaf.80");
  rig.engine->graph().startEngine();
  int64_t waiting = 0;
  for (const auto& line : rig.engine->log()) {
    const std::string text = message(line);
    if (text.rfind("LTC chase: ", 0) == 0 &&
        text.size() > std::string(" — chase stays waiting").size() &&
        text.substr(text.size() - std::string(" — chase stays waiting").size()) ==
            " — chase stays waiting")
      ++waiting;
  }
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(rig.engine->state().inputDeviceName, "");
  EXPECT_EQ(rig.engine->state().deviceInputChannels, 0);
  EXPECT_EQ(rig.engine->device().ltcInputChannels(), 0);

  // No chase: no tap.
  rig.engine->context().state.song.sync.in.source = ChaseSource::off;
  rig.engine->device().setOutputDevice(std::nullopt);
  rig.engine->graph().startEngine();
  EXPECT_EQ(rig.engine->state().inputDeviceName, "");
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// Opens nest: one begin and one end for the outermost, its title kept.
TEST(EngineDevice, OpenProgressReportsTheOutermostOpen) {
  DeviceRig rig;
  EngineDevice& device = rig.engine->device();
  std::vector<OpenProgress> seen;
  device.beginOpen("Opening “Show”", true);
  rig.engine->context().state.onOpenProgress = [&](const OpenProgress& p) { seen.push_back(p); };
  device.beginOpen("Opening “Song”", false);
  device.reportOpenStep("Stem.wav", 0.5, true);
  device.endOpen();
  EXPECT_TRUE(seen.size() == 1);
  device.endOpen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, OpenProgress::Kind::step);
  EXPECT_EQ(seen[0].title, "Opening “Show”");
  EXPECT_TRUE(seen[0].isSlow);
  EXPECT_EQ(seen[1].kind, OpenProgress::Kind::end);
  EXPECT_EQ(seen[1].title, "Opening “Show”");
  // An end without a begin reports nothing and the next open begins afresh.
  device.endOpen();
  device.beginOpen("Reloading “Song”", false);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].kind, OpenProgress::Kind::begin);
  EXPECT_EQ(seen[2].detail, "");
}

}  // namespace
}  // namespace tavrin

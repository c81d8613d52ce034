#include "TavrinCore/engine/MultitrackEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TavrinCore/engine/EngineSettings.h"
#include "TavrinCore/platform/midi/Texts.h"
#include "TavrinCore/players/StageMessage.h"
#include "TavrinCore/song/SongFile.h"
#include "engine/QuietDevices.h"
#include "guide/FakeSpeaker.h"

namespace tavrin {
namespace {

// A machine without a MIDI sequencer: every client is refused, as the
// sequencer layer refuses one when /dev/snd/seq cannot be opened.
class NoSequencer final : public MIDISystem {
 public:
  explicit NoSequencer(const HostClock& clock) : clock_(clock) {}
  std::unique_ptr<MIDIClient> createClient(const std::string&, SetupChanged) override {
    throw MIDIError(-2, texts::midiSystem::kClientCreate);
  }
  std::vector<MIDIEndpointInfo> endpoints() const override { return {}; }
  const HostClock& clock() const override { return clock_; }

 private:
  const HostClock& clock_;
};

struct EngineRig {
  ManualHostClock clock{1'000'000'000};
  test::QuietDevices devices{clock};
  MainQueue queue{clock};
  NoSequencer midi{clock};
  std::shared_ptr<MultitrackEngine> engine = MultitrackEngine::create(clock, queue, [this] {
    EngineOptions options;
    options.timeOfDay = [] { return std::string("12:00:00.000"); };
    options.stageMessageSequence = 1000u;
    options.midi = &midi;
    options.guideSpeaker = std::make_shared<test::FakeSpeaker>();
    options.guideSynchronous = true;
    return options;
  }());
};

// Strips the "[time] " stamp.
std::string message(const std::string& line) {
  return line.substr(line.find("] ") + 2);
}

TEST(MultitrackEngine, StartsWithEveryStoredValueAtItsStartingValue) {
  EngineRig rig;
  const EngineState& s = rig.engine->state();
  ASSERT_EQ(rig.engine->log().size(), 2u);
  EXPECT_EQ(message(rig.engine->log()[0]),
            "MIDI unavailable: MIDIClientCreate failed (-2) — MTC/MIDI Clock disabled");
  EXPECT_EQ(message(rig.engine->log()[1]),
            "MIDI input unavailable: MIDIClientCreate failed (-2) — MTC chase disabled");
  // Both threads run without MIDI; the poll timer is set.
  ASSERT_TRUE(rig.engine->sync().syncOut());
  ASSERT_TRUE(rig.engine->sync().syncIn());
  EXPECT_TRUE(rig.engine->sync().syncOut()->isRunning());
  EXPECT_TRUE(rig.engine->sync().syncIn()->isRunning());
  EXPECT_FALSE(rig.engine->sync().midiOutput());
  EXPECT_FALSE(rig.engine->sync().midiInput());
  EXPECT_FALSE(rig.queue.isEmpty());
  EXPECT_EQ(rig.engine->sync().syncOut()->readStatus(), SyncOut::Status());
  EXPECT_EQ(rig.engine->sync().syncIn()->readStatus().chase.state, ChaseState::offline);
  EXPECT_EQ(rig.engine->log()[0].substr(0, 15), "[12:00:00.000] ");

  EXPECT_FALSE(s.isPlaying);
  EXPECT_EQ(s.song.name, "Untitled");
  EXPECT_FALSE(s.songFolder);
  EXPECT_FALSE(s.songURL);
  EXPECT_TRUE(s.trackRoutes.empty());
  EXPECT_FALSE(s.isStressRunning);
  // The device's facts are read; the transport clock keeps 48 kHz whatever
  // the device runs at.
  EXPECT_EQ(s.deviceSampleRate, 48000.0);
  EXPECT_EQ(s.deviceName, "Null Output");
  EXPECT_EQ(s.ioBufferFrames, 512);
  EXPECT_EQ(s.deviceSampleRates.size(), 6u);
  EXPECT_EQ(s.deviceOutputChannels, 0);
  EXPECT_EQ(s.deviceTotalOutputChannels, 0);
  EXPECT_EQ(s.graphOutputChannels, 2);
  EXPECT_FALSE(s.ltcDeviceChannel);
  EXPECT_FALSE(s.preferredIOBufferFrames);
  EXPECT_EQ(s.deviceInputChannels, 0);
  EXPECT_EQ(s.inputDeviceName, "");
  EXPECT_FALSE(s.outputDeviceUID);
  EXPECT_TRUE(s.pinnedDevicePresent);
  EXPECT_EQ(s.outputLatencySeconds, 0.0);
  EXPECT_EQ(s.outputSampleRate, 48000.0);
  EXPECT_FALSE(s.metronomeEnabled);
  EXPECT_FLOAT_EQ(s.metronomeLevel, 0.6f);
  EXPECT_EQ(s.clickRouting, OutputRouting::deviceChannels(0, 2));
  EXPECT_FALSE(s.guideEnabled);
  EXPECT_EQ(s.guideLevelDb, 0.0);
  EXPECT_EQ(s.guideLead, GuideLead::bar);
  EXPECT_FALSE(s.guideRouting);
  EXPECT_EQ(s.nextGuideID, 1);
  EXPECT_EQ(rig.engine->stage().guideBoxes(), 0u);
  EXPECT_FALSE(rig.engine->stage().guideVoiceIdentifier());
  EXPECT_EQ(rig.engine->renderer().guideGain.load(), 0.0f);
  EXPECT_EQ(rig.engine->renderer().clickGain.load(), 0.0f);
  EXPECT_FALSE(rig.engine->stage().soundCheck());
  EXPECT_EQ(rig.engine->stage().soundCheckClips(), 0u);
  EXPECT_EQ(s.soundCheckAskedSample, 0);
  EXPECT_EQ(s.soundCheckGapEnd, 0);
  EXPECT_FALSE(s.messageExpiry);
  EXPECT_FALSE(rig.engine->warp().warpSwapAtStop());
  EXPECT_TRUE(rig.engine->warp().renders());
  EXPECT_TRUE(s.soundCheckAdvances);
  EXPECT_EQ(s.nextSoundCheckID, 1);
  EXPECT_FALSE(s.soundCheckMessage);
  EXPECT_TRUE(s.keyboardSoundEnabled);
  EXPECT_FALSE(s.keyboardSoundArmed);
  EXPECT_FALSE(s.keyboardSoundSuspended);
  EXPECT_EQ(s.keyboardSoundRouting, OutputRouting::deviceChannels(0, 2));
  EXPECT_EQ(rig.engine->renderer().keyboard.gain.load(), 0.0f);
  EXPECT_EQ(s.launchQuantization, Quantization::off());
  EXPECT_EQ(s.landQuantization, Quantization::off());
  EXPECT_EQ(s.showQuantization, Quantization::off());
  EXPECT_FALSE(s.songQuantizationActive);
  EXPECT_EQ(s.transportClock.sampleRate, 48000.0);
  EXPECT_FALSE(s.transportClock.isPlaying);
  EXPECT_EQ(s.transportClock.anchorSampleTime, 0);
  EXPECT_EQ(s.transportClock.anchorSeconds, 0.0);
  EXPECT_EQ(s.transportClock.generation, 0u);
  EXPECT_EQ(s.transportClock.tempoMap, TempoMap());
  EXPECT_EQ(s.lateChaseActions, 0);
  EXPECT_FALSE(s.setlist);
  EXPECT_FALSE(s.stageMessage);
  EXPECT_EQ(s.stageMessageSequence, 1000u);
  EXPECT_EQ(s.setStartHostNs, 0);
  EXPECT_FALSE(s.currentEntryIndex);
  EXPECT_FALSE(s.pendingEntryIndex);
  EXPECT_EQ(s.songEndsReached, 0);
  EXPECT_EQ(s.chainSwitches, 0);
  EXPECT_FALSE(s.vampCount);
  EXPECT_EQ(s.markersFired, 0);
  EXPECT_FALSE(s.armedEventLabel);
  EXPECT_EQ(s.nextConfigID, 1);
  EXPECT_EQ(s.nextMixID, 1);
  EXPECT_FALSE(s.pluginsSuspended);
  EXPECT_TRUE(s.timecodePlanDirty);
  EXPECT_FALSE(s.isSwitchingRate);
  EXPECT_EQ(s.panics, 0);
  EXPECT_EQ(s.midiPanics, 0);
}

// Releasing the engine joins its threads; a chase action the chase thread
// hands over afterwards becomes a block that finds no engine.
TEST(MultitrackEngine, ReleasedEngineJoinsItsThreadsAndLateChaseActionsReachNothing) {
  EngineRig rig;
  auto handler = rig.engine->sync().actionHandler();
  SyncIn* in = rig.engine->sync().syncIn();
  ASSERT_TRUE(in->isRunning());
  rig.engine.reset();
  handler(ChaseAction::locate(48000, 96000));
  handler(ChaseAction::stop());
  EXPECT_EQ(rig.queue.runDue(), 2u);
  EXPECT_TRUE(rig.queue.isEmpty());
}

TEST(MultitrackEngine, EveryEngineMakesItsOwnUntitledSong) {
  EngineRig a, b;
  EXPECT_NE(a.engine->state().song.id, b.engine->state().song.id);
}

// Without a current song the poll timer fires and changes nothing; once the
// engine is released the timer is gone and the queue runs nothing for it.
TEST(MultitrackEngine, PollTimerPollsOnlyWithASongAndStopsWithTheEngine) {
  EngineRig rig;
  rig.queue.advance(rig.clock, 1.0);
  EXPECT_EQ(rig.engine->poller().polls(), 0);
  EXPECT_FALSE(rig.queue.isEmpty());
  rig.engine.reset();
  EXPECT_TRUE(rig.queue.isEmpty());
  rig.queue.advance(rig.clock, 1.0);
}

// Asking for the buffer the device has logs nothing; another size is set,
// logged and read back; the same value again touches nothing.
TEST(MultitrackEngine, PreferredIOBufferIsAskedOfTheDevice) {
  EngineRig rig;
  const size_t lines = rig.engine->log().size();
  rig.engine->device().setPreferredIOBufferFrames(512);
  EXPECT_EQ(rig.engine->log().size(), lines);
  rig.engine->device().setPreferredIOBufferFrames(256);
  EXPECT_EQ(message(rig.engine->log().back()), "IO buffer set to 256 frames");
  EXPECT_EQ(rig.engine->state().ioBufferFrames, 256);
  rig.engine->device().setPreferredIOBufferFrames(256);
  rig.engine->device().setPreferredIOBufferFrames(std::nullopt);
  EXPECT_EQ(rig.engine->log().size(), lines + 1);
  rig.engine->device().setPreferredIOBufferFrames(100000);
  EXPECT_EQ(rig.engine->state().ioBufferFrames, 256);
  EXPECT_NE(message(rig.engine->log().back()).find("100000"), std::string::npos);
}

TEST(EngineLog, KeepsTheNewest400Lines) {
  EngineLog log([] { return std::string("t"); });
  for (int i = 1; i <= 401; ++i) log.append(std::to_string(i), nullptr);
  ASSERT_EQ(log.lines().size(), 400u);
  EXPECT_EQ(log.lines().front(), "[t] 2");
  EXPECT_EQ(log.lines().back(), "[t] 401");
  for (int i = 402; i <= 1000; ++i) log.append(std::to_string(i), nullptr);
  EXPECT_EQ(log.lines().front(), "[t] 601");
}

struct EndCase {
  const char* text;
  std::optional<int64_t> tick;  // nothing: refused (or empty when `message` is null)
  const char* message;
};

TEST(EngineSettings, ReadsTypedSongEnds) {
  const TempoMap map;  // 120 BPM, 4/4, first bar 1
  const int64_t bar = TempoMap::ticksPerQuarter * 4;
  const int64_t second = TempoMap::ticksPerQuarter * 2;
  const std::vector<EndCase> cases = {
      {"", std::nullopt, nullptr},
      {"   \t ", std::nullopt, nullptr},
      {" 17 ", 16 * bar, nullptr},
      {"17.", 16 * bar, nullptr},
      {".3", 2 * bar, nullptr},
      {"17..3", 16 * bar + 2 * TempoMap::ticksPerQuarter, nullptr},
      {"17.9", 18 * bar, nullptr},
      {"-5", 0, nullptr},
      {"0", 0, nullptr},
      {"1:23.5", second * 83 + TempoMap::ticksPerQuarter, nullptr},
      {"1:60", 120 * second, nullptr},
      {"1.5:00", 90 * second, nullptr},
      {"0:0", 0, nullptr},
      {"17.0", std::nullopt, "'17.0' is not a bar (17 or 17.3) or a time (1:23.5)"},
      {"17.-1", std::nullopt, "'17.-1' is not a bar (17 or 17.3) or a time (1:23.5)"},
      {"17.3.1", std::nullopt, "'17.3.1' is not a bar (17 or 17.3) or a time (1:23.5)"},
      {".", std::nullopt, "'.' is not a bar (17 or 17.3) or a time (1:23.5)"},
      {"17 .3", std::nullopt, "'17 .3' is not a bar (17 or 17.3) or a time (1:23.5)"},
      {" x", std::nullopt, "' x' is not a bar (17 or 17.3) or a time (1:23.5)"},
      {"1:2:3", std::nullopt, "'1:2:3' is not a time (m:ss.mmm)"},
      {":30", std::nullopt, "':30' is not a time (m:ss.mmm)"},
      {"-1:00", std::nullopt, "'-1:00' is not a time (m:ss.mmm)"},
      {"1:x", std::nullopt, "'1:x' is not a time (m:ss.mmm)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.message) {
      try {
        EngineSettings::endTick(c.text, map);
        ADD_FAILURE() << "not refused";
      } catch (const SongFile::LoadError& error) {
        EXPECT_STREQ(error.what(), c.message);
      }
    } else {
      EXPECT_EQ(EngineSettings::endTick(c.text, map), c.tick);
    }
  }
}

TEST(EngineSettings, QuantizationLandsAndSongQuantizationComesAndGoes) {
  EngineState state;
  EngineSettings::setQuantization(state, Quantization::bars(4));
  EXPECT_EQ(state.launchQuantization, Quantization::bars(4));
  EXPECT_EQ(state.landQuantization, Quantization::bar());
  EngineSettings::setQuantization(state, Quantization::partEnd());
  EXPECT_EQ(state.landQuantization, Quantization::bar());
  EngineSettings::setQuantization(state, Quantization::beat());
  EXPECT_EQ(state.landQuantization, Quantization::beat());

  EngineSettings::applySongQuantization(state, Quantization::bar());
  EXPECT_TRUE(state.songQuantizationActive);
  EXPECT_EQ(state.launchQuantization, Quantization::bar());
  EngineSettings::setShowQuantization(state, Quantization::off());
  EXPECT_EQ(state.launchQuantization, Quantization::bar());
  EngineSettings::applySongQuantization(state, std::nullopt);
  EXPECT_FALSE(state.songQuantizationActive);
  EXPECT_EQ(state.launchQuantization, Quantization::off());
}

TEST(StageMessage, CleansSpacesAndCutsAtCharactersAndBytes) {
  EXPECT_EQ(StageMessage::clean("  Next \t song\n\nnow  "), "Next song now");
  EXPECT_EQ(StageMessage::clean(std::string(200, 'a')), std::string(160, 'a'));
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\xF0\x9F\x8E\xB8";  // four bytes each
  const std::string cleaned = StageMessage::clean(wide);
  EXPECT_EQ(cleaned.size(), 480u);
  EXPECT_EQ(cleaned, wide.substr(0, 480));
  EXPECT_EQ(StageMessage::clean(" \xE3\x80\x80 "), "");
  EXPECT_EQ(StageMessage::clean("a\r\nb"), "a b");
  // Malformed bytes read as U+FFFD and never swallow the space after them.
  EXPECT_EQ(StageMessage::clean("\xC0\xAF x\xE2 "), "\xEF\xBF\xBD\xEF\xBF\xBD x\xEF\xBF\xBD");
}

TEST(MultitrackEngine, StageMessagesLogAndTakeFreshSequences) {
  EngineRig rig;
  rig.engine->stage().clearStageMessage();  // nothing shown: nothing happens
  EXPECT_FALSE(rig.engine->state().stageMessage);
  rig.engine->stage().sendStageMessage("  Watch   the  drummer ", std::nullopt, std::nullopt);
  ASSERT_TRUE(rig.engine->state().stageMessage);
  EXPECT_EQ(rig.engine->state().stageMessage->text, "Watch the drummer");
  EXPECT_EQ(rig.engine->state().stageMessage->sequence, 1001u);
  EXPECT_EQ(message(rig.engine->log().back()), "Stage message to everyone: Watch the drummer");
  rig.engine->stage().clearStageMessage();
  EXPECT_EQ(rig.engine->state().stageMessage->text, "");
  EXPECT_EQ(rig.engine->state().stageMessage->sequence, 1002u);
  EXPECT_EQ(message(rig.engine->log().back()), "Stage message cleared");
  const size_t lines = rig.engine->log().size();
  rig.engine->stage().clearStageMessage();
  EXPECT_EQ(rig.engine->log().size(), lines);
}

}  // namespace
}  // namespace tavrin

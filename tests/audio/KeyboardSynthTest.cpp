#include "TavrinCore/audio/KeyboardSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "support/ListenFile.h"

namespace tavrin {

namespace {

constexpr double kRate = 48000.0;
constexpr int64_t kNow = 10'000'000'000;

using Kind = KeyboardSynth::Event::Kind;

KeyboardSynth::Event on(int note, int velocity = 100, int64_t hostNs = kNow) {
  return {Kind::on, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity), hostNs};
}
KeyboardSynth::Event off(int note) {
  return {Kind::off, static_cast<uint8_t>(note), 0, kNow};
}
KeyboardSynth::Event of(Kind kind) {
  return {kind, 0, 0, kNow};
}

// Output channels of a render, as the callback would hand them over.
struct Outputs {
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
  Outputs(int channels, int64_t frames) : data(channels, std::vector<float>(frames, 0.0f)) {
    for (auto& c : data) pointers.push_back(c.data());
  }
  float peak(int channel) const {
    float p = 0.0f;
    for (float s : data[channel]) p = std::max(p, std::fabs(s));
    return p;
  }
};

// Renders one block inside the realtime guard.
void render(KeyboardSynth& synth, Outputs& out, int64_t frames, int64_t offset = 0,
            int64_t nowNs = kNow) {
  RealtimeScope scope;
  synth.render(frames, kRate, nowNs, out.pointers.data(), static_cast<int64_t>(out.data.size()),
               offset);
}

int activeVoices(const KeyboardSynth& synth) {
  int n = 0;
  for (int i = 0; i < KeyboardSynth::maxVoices; ++i) n += synth.voice(i).active ? 1 : 0;
  return n;
}

const KeyboardSynth::Voice* voiceFor(const KeyboardSynth& synth, int note, bool released) {
  for (int i = 0; i < KeyboardSynth::maxVoices; ++i) {
    const auto& v = synth.voice(i);
    if (v.active && v.note == note && v.released == released) return &v;
  }
  return nullptr;
}

}  // namespace

TEST(KeyboardSynth, OneVoiceSoundsAsTheToneFormula) {
  KeyboardSynth synth;
  synth.gain.store(1.0f);
  // A warm-up block: the gain ramps up from 0 over the first block it sees.
  Outputs warm(2, 64);
  render(synth, warm, 64);
  synth.push(on(57, 90));
  Outputs out(2, 2048);
  render(synth, out, 2048);

  // The same voice, computed plainly from the formula with the library sine.
  const double v = 90.0 / 127.0;
  const double f = 440.0 * std::pow(2.0, -1.0);
  const double longDecay = 2.2 * std::pow(2.0, 3.0 / 24.0);
  auto decay = [](double t) { return std::exp(-1.0 / (kRate * t)); };
  double eBody = 1, eTine = 1, eTineLevel = 1, eFast = 1, eLong = 1, phase = 0;
  const double vIdx = 0.65 * v + 0.35, vAmp = 0.8 * v + 0.2;
  const double tineLevel = 0.45;
  for (int k = 0; k < 2048; ++k) {
    const double a = k < kRate * 0.002 ? k / (kRate * 0.002) : 1.0;
    const double amp = (0.5 * eFast + 0.5 * eLong) * vAmp * a;
    const double th = 2 * std::numbers::pi * phase;
    const double body = std::sin(th + vIdx * (1.5 * eBody + 0.3) * std::sin(th));
    const double tine = std::sin(th + 1.2 * vIdx * eTine * std::sin(14 * th));
    const float expected = static_cast<float>(0.2 * amp * (body + tineLevel * eTineLevel * tine));
    ASSERT_NEAR(out.data[0][k], expected, 2e-7) << k;
    ASSERT_EQ(out.data[1][k], out.data[0][k]) << k;
    eLong *= decay(longDecay);
    eFast *= decay(0.4);
    eTineLevel *= decay(0.2);
    eTine *= decay(0.035);
    eBody *= decay(0.3);
    phase += f / kRate;
    if (phase >= 1) phase -= 1;
  }
  EXPECT_EQ(synth.notesPlayed.load(), 1);
  EXPECT_EQ(synth.voicesSounding.load(), 1);
}

TEST(KeyboardSynth, VoiceSettingsFollowThePitch) {
  struct Case {
    const char* name;
    int note;
    double tineLevel, longDecay;
  };
  const Case cases[] = {
      {"middle C", 60, 0.45, 2.2},
      {"top of the piano", 108, 0.0, 0.55},
      {"bottom clamps at 5 s", 21, 0.45, 5.0},
      {"note 127 clamps at 0.5 s", 127, 0.0, 0.5},
      {"between 700 and 1400 Hz", 81, 0.45 * (1400 - 880.0) / 700, 2.2 * std::pow(2.0, -21 / 24.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardSynth synth;
    synth.gain.store(1.0f);
    synth.push(on(c.note, 127));
    Outputs out(2, 1);
    render(synth, out, 1);
    const auto* v = voiceFor(synth, c.note, false);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->tineLevel, c.tineLevel, 1e-9);
    EXPECT_NEAR(v->dLong, std::exp(-1.0 / (kRate * c.longDecay)), 1e-15);
    EXPECT_DOUBLE_EQ(v->vIdx, 1.0);
    EXPECT_DOUBLE_EQ(v->vAmp, 1.0);
    EXPECT_DOUBLE_EQ(v->attackFrames, 96.0);
  }
}

TEST(KeyboardSynth, OffSoundsNothingAndForgetsQueuedNotes) {
  KeyboardSynth synth;
  synth.push(on(60));
  Outputs out(2, 256);
  render(synth, out, 256);
  EXPECT_EQ(out.peak(0), 0.0f);
  synth.gain.store(0.5f);
  render(synth, out, 256);
  EXPECT_EQ(out.peak(0), 0.0f);
  EXPECT_EQ(synth.notesPlayed.load(), 0);
}

TEST(KeyboardSynth, StaleNoteOnsAreDroppedAndCounted) {
  KeyboardSynth synth;
  synth.gain.store(1.0f);
  synth.push(on(60, 100, kNow - 600'000'000));
  synth.push(on(64, 100, kNow - 400'000'000));
  synth.push(on(67, 100, kNow + 1'000'000));  // stamped a little after the block
  Outputs out(2, 64);
  render(synth, out, 64);
  EXPECT_EQ(synth.eventsDropped.load(), 1);
  EXPECT_EQ(synth.notesPlayed.load(), 2);
  EXPECT_EQ(voiceFor(synth, 60, false), nullptr);
  EXPECT_NE(voiceFor(synth, 64, false), nullptr);
}

TEST(KeyboardSynth, StrikingANoteAgainReleasesTheFirstVoice) {
  KeyboardSynth synth;
  synth.gain.store(1.0f);
  synth.push(on(60));
  synth.push(on(60));
  Outputs out(2, 64);
  render(synth, out, 64);
  EXPECT_EQ(activeVoices(synth), 2);
  EXPECT_NE(voiceFor(synth, 60, true), nullptr);
  EXPECT_NE(voiceFor(synth, 60, false), nullptr);
}

TEST(KeyboardSynth, TheTwentyFifthNoteStealsTheOldestOrTheQuietestReleasingVoice) {
  KeyboardSynth synth;
  synth.gain.store(1.0f);
  Outputs out(2, 64);
  for (int n = 0; n < 24; ++n) {
    synth.push(on(40 + n));
    render(synth, out, 64);
  }
  EXPECT_EQ(activeVoices(synth), 24);
  synth.push(on(90));
  render(synth, out, 64);
  EXPECT_EQ(voiceFor(synth, 40, false), nullptr);  // the oldest went
  EXPECT_NE(voiceFor(synth, 41, false), nullptr);
  EXPECT_NE(voiceFor(synth, 90, false), nullptr);

  // Release two: the one released earlier has decayed further and goes first,
  // even though another held note is older.
  synth.push(off(50));
  render(synth, out, 64);
  for (int b = 0; b < 20; ++b) render(synth, out, 64);
  synth.push(off(55));
  render(synth, out, 64);
  synth.push(on(91));
  render(synth, out, 64);
  EXPECT_EQ(voiceFor(synth, 50, true), nullptr);
  EXPECT_NE(voiceFor(synth, 55, true), nullptr);
  EXPECT_NE(voiceFor(synth, 41, false), nullptr);
}

TEST(KeyboardSynth, SustainPedalHoldsReleasedKeysUntilItComesUp) {
  KeyboardSynth synth;
  synth.gain.store(1.0f);
  Outputs out(2, 64);
  synth.push(KeyboardSynth::Event(MIDINoteEvent{MIDINoteEvent::Kind::pedal, 0, 64, 1, kNow}));
  synth.push(on(60));
  synth.push(off(60));
  render(synth, out, 64);
  EXPECT_TRUE(synth.sustain());
  const auto* held = voiceFor(synth, 60, false);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->sustained);
  EXPECT_FALSE(held->keyDown);

  synth.push(KeyboardSynth::Event(MIDINoteEvent{MIDINoteEvent::Kind::pedal, 0, 63, 1, kNow}));
  render(synth, out, 64);
  EXPECT_FALSE(synth.sustain());
  EXPECT_NE(voiceFor(synth, 60, true), nullptr);
}

TEST(KeyboardSynth, AllOffReleasesEveryVoiceAndLiftsThePedal) {
  KeyboardSynth synth;
  synth.gain.store(1.0f);
  Outputs out(2, 64);
  synth.push(of(Kind::pedalDown));
  for (int n : {60, 64, 67}) synth.push(on(n));
  synth.push(off(64));
  synth.push(of(Kind::allOff));
  render(synth, out, 64);
  EXPECT_FALSE(synth.sustain());
  for (int n : {60, 64, 67}) {
    const auto* v = voiceFor(synth, n, true);
    ASSERT_NE(v, nullptr) << n;
    EXPECT_FALSE(v->keyDown);
    EXPECT_FALSE(v->sustained);
  }
  // Released voices die away and stop counting as sounding.
  Outputs tail(2, 512);
  for (int b = 0; b < 200; ++b) render(synth, tail, 512);
  EXPECT_EQ(synth.voicesSounding.load(), 0);
  EXPECT_EQ(activeVoices(synth), 0);
}

TEST(KeyboardSynth, RoutingPicksTheOutputChannels) {
  struct Case {
    const char* name;
    int64_t routing;
    int left, right;  // -1: none
  };
  const Case cases[] = {
      {"pair beyond the device falls back to 0 and 1", 7 * 256 + 2, 0, 1},
      {"last pair", 6 * 256 + 2, 6, 7},
      {"one channel", 3 * 256 + 1, 3, -1},
      {"code 0 counts as one channel", 5 * 256 + 0, 5, -1},
      {"negative first channel", -1 * 256 + 2, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardSynth synth;
    synth.gain.store(1.0f);
    synth.routing.store(c.routing);
    synth.push(on(60));
    Outputs out(8, 256);
    render(synth, out, 256);
    for (int ch = 0; ch < 8; ++ch) {
      const bool expected = ch == c.left || ch == c.right;
      EXPECT_EQ(out.peak(ch) > 0.0f, expected) << ch;
    }
  }
  // A pair on a one-channel device plays the left side alone.
  KeyboardSynth mono;
  mono.gain.store(1.0f);
  mono.push(on(60));
  Outputs one(1, 256);
  render(mono, one, 256);
  EXPECT_GT(one.peak(0), 0.0f);
}

TEST(KeyboardSynth, GainRampsOverTheBlockAndSwitchingOffFadesThenCuts) {
  KeyboardSynth synth;
  synth.gain.store(1.0f);
  synth.push(on(60));
  Outputs first(1, 1000);
  render(synth, first, 1000);
  // The first block ramps from 0: frame j gets (j + 1) / 1000 of the sound.
  KeyboardSynth reference;
  reference.gain.store(1.0f);
  Outputs warm(1, 1);
  render(reference, warm, 1);
  reference.push(on(60));
  Outputs plain(1, 1000);
  render(reference, plain, 1000);
  for (int j : {0, 499, 999}) {
    EXPECT_NEAR(first.data[0][j], plain.data[0][j] * (j + 1) / 1000.0f, 1e-6) << j;
  }

  synth.gain.store(0.0f);
  Outputs fading(1, 1000);
  render(synth, fading, 1000);
  EXPECT_GT(std::fabs(fading.data[0][10]), 0.0f);
  EXPECT_EQ(fading.data[0][999], 0.0f);  // the last frame reaches gain 0
  EXPECT_EQ(synth.voicesSounding.load(), 0);
  Outputs after(1, 1000);
  render(synth, after, 1000);
  EXPECT_EQ(after.peak(0), 0.0f);
}

TEST(KeyboardSynth, BlockSizesDoNotChangeHeldNotes) {
  auto play = [](bool randomBlocks) {
    KeyboardSynth synth;
    synth.gain.store(0.8f);
    Outputs warm(2, 16);
    render(synth, warm, 16);
    for (int n : {48, 55, 60, 64, 67, 71}) synth.push(on(n, 80 + n % 30));
    const int64_t total = 48000;
    Outputs out(2, total);
    std::mt19937 random(7);
    int64_t done = 0;
    bool firstBlock = true;
    while (done < total) {
      int64_t n = randomBlocks ? std::uniform_int_distribution<int64_t>(1, 2048)(random) : 512;
      // Every note starts in the first block, whatever its size.
      if (firstBlock) n = std::max<int64_t>(n, 1);
      firstBlock = false;
      n = std::min(n, total - done);
      render(synth, out, n, done);
      done += n;
    }
    return out;
  };
  const auto fixed = play(false);
  const auto random = play(true);
  EXPECT_EQ(fixed.data, random.data);
  test::writeListenFile("KeyboardSynth.chord", fixed.data, kRate);
}

TEST(KeyboardSynth, LimiterIsSoftAboveEightTenths) {
  EXPECT_NEAR(KeyboardSynth::limit(1.0f), 0.95232f, 1e-5);
  EXPECT_NEAR(KeyboardSynth::limit(-1.0f), -0.95232f, 1e-5);
  EXPECT_EQ(KeyboardSynth::limit(0.8f), 0.8f);
  EXPECT_EQ(KeyboardSynth::limit(-0.8f), -0.8f);
  EXPECT_EQ(KeyboardSynth::limit(0.3f), 0.3f);
  EXPECT_LE(KeyboardSynth::limit(100.0f), 1.0f);
  EXPECT_LT(KeyboardSynth::limit(1.2f), 1.0f);
}

TEST(KeyboardSynth, EventsFromMidiAndAFullQueue) {
  using M = MIDINoteEvent;
  struct Case {
    const char* name;
    M event;
    KeyboardSynth::Event expected;
  };
  const Case cases[] = {
      {"on", {M::Kind::on, 60, 100, 3, 5}, {Kind::on, 60, 100, 5}},
      {"on clamps", {M::Kind::on, 300, -4, 3, 5}, {Kind::on, 127, 0, 5}},
      {"off drops velocity", {M::Kind::off, 61, 40, 1, 6}, {Kind::off, 61, 0, 6}},
      {"all off", {M::Kind::allOff, 9, 9, 1, 7}, {Kind::allOff, 0, 0, 7}},
      {"pedal 63 is up", {M::Kind::pedal, 0, 63, 1, 8}, {Kind::pedalUp, 0, 0, 8}},
      {"pedal 64 is down", {M::Kind::pedal, 0, 64, 1, 8}, {Kind::pedalDown, 0, 0, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyboardSynth::Event(c.event), c.expected);
  }
  EXPECT_FALSE(KeyboardSynth::Event::kindFromRaw(5));
  EXPECT_EQ(KeyboardSynth::Event::kindFromRaw(4), Kind::pedalUp);

  KeyboardSynth synth;
  for (int i = 0; i < KeyboardSynth::queueCapacity; ++i) ASSERT_TRUE(synth.push(on(60)));
  EXPECT_FALSE(synth.push(on(60)));
  std::vector<M> list = {{M::Kind::on, 1, 1, 1, 0}, {M::Kind::off, 1, 0, 1, 0}};
  EXPECT_FALSE(synth.push(list));
  EXPECT_EQ(synth.eventsDropped.load(), 3);
}

}  // namespace tavrin

#include "TavrinCore/platform/audiodevice/AudioInputTap.h"

#include <gtest/gtest.h>

#include <vector>

#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"
#include "TavrinCore/realtime/RealtimeScope.h"
#include "audio/DeviceFixture.h"

namespace tavrin {
namespace {

using audiodevice::NullDevice;

// What the handler saw; filled without allocating (it runs on the IO thread).
struct Seen {
  Seen() { samples.reserve(1 << 16); }
  std::vector<float> samples;
  int64_t calls = 0;
  int64_t lastFrames = 0;
  int64_t lastSampleTime = -1;
  uint64_t lastHostTime = 0;
  AudioInputTap::Handler handler() {
    return [this](const float* s, int64_t frames, int64_t sampleTime, uint64_t host) {
      ++calls;
      lastFrames = frames;
      lastSampleTime = sampleTime;
      lastHostTime = host;
      if (samples.size() + static_cast<size_t>(frames) <= samples.capacity())
        samples.insert(samples.end(), s, s + frames);
    };
  }
};

class AudioInputTapTest : public test::DeviceFixture {
 protected:
  // Two stereo input streams; input channel c carries c × 1000 + frame.
  std::shared_ptr<NullDevice> twoStreams() {
    NullDevice::Config c;
    c.id = 40;
    c.uid = "two-streams";
    c.name = "Two Streams";
    c.inputStreams = {2, 2};
    c.outputStreams = {2};
    c.bufferFrames = 64;
    c.paced = false;
    auto device = layer.addNullDevice(c);
    device->setInputScript([](uint32_t channel, int64_t frame) {
      return static_cast<float>(channel * 1000 + frame % 1000);
    });
    return device;
  }
};

TEST_F(AudioInputTapTest, DeliversTheScriptedChannelAcrossStreams) {
  auto device = twoStreams();
  AtomicInt64 channel(3);  // the second channel of the second stream
  Seen seen;
  AudioInputTap tap(40, channel, seen.handler(), clock);
  EXPECT_EQ(tap.channelCount(), 4);
  EXPECT_EQ(tap.sampleRate(), 48000);
  EXPECT_EQ(tap.latencySeconds(), 0);
  tap.start();
  tap.start();  // harmless
  run(0.01, *device);
  ASSERT_GE(seen.calls, 7);
  EXPECT_EQ(seen.lastFrames, 64);
  for (size_t i = 0; i < 64 * 7; ++i) EXPECT_EQ(seen.samples[i], 3000.0f + static_cast<float>(i));
  EXPECT_EQ(seen.lastSampleTime, (seen.calls - 1) * 64);
  EXPECT_GT(seen.lastHostTime, 1'000'000'000u);

  // Channel changes reach the next cycle; a channel past the device's
  // channels gets no calls while the callbacks keep counting.
  channel.store(4);
  const int64_t calls = seen.calls;
  const int64_t counted = tap.callbacks().load();
  run(0.01, *device);
  EXPECT_EQ(seen.calls, calls);
  EXPECT_GT(tap.callbacks().load(), counted);
  channel.store(-5);  // taken as 0
  seen.samples.clear();
  run(0.002, *device);
  ASSERT_FALSE(seen.samples.empty());
  EXPECT_LT(seen.samples[0], 1000.0f);
  tap.stop();
  tap.stop();  // harmless
  const int64_t stopped = tap.callbacks().load();
  run(0.01, *device);
  EXPECT_EQ(tap.callbacks().load(), stopped);
}

TEST_F(AudioInputTapTest, AnOutputOnlyDeviceIsRefusedByName) {
  NullDevice::Config c;
  c.id = 41;
  c.uid = "speakers";
  c.name = "Desk Speakers";
  c.inputStreams = {};
  c.paced = false;
  layer.addNullDevice(c);
  AtomicInt64 channel(0);
  Seen seen;
  try {
    AudioInputTap tap(41, channel, seen.handler(), clock);
    FAIL() << "no error";
  } catch (const AudioDeviceControl::DeviceError& e) {
    EXPECT_STREQ(e.what(), "Desk Speakers has no inputs");
  }
}

TEST_F(AudioInputTapTest, StartingOnADeviceThatWentAwayFails) {
  auto device = twoStreams();
  AtomicInt64 channel(0);
  Seen seen;
  AudioInputTap tap(40, channel, seen.handler(), clock);
  layer.removeDevice(40);
  try {
    tap.start();
    FAIL() << "no error";
  } catch (const AudioDeviceControl::DeviceError& e) {
    EXPECT_STREQ(e.what(), "Could not create the input IO proc (-19)");
  }
  EXPECT_FALSE(tap.running());
}

// A device whose IO cycles the test writes by hand: odd layouts and time
// stamps a real card may hand over.
class HandDevice : public audiodevice::LayerDevice {
 public:
  uint32_t id() const override { return 50; }
  std::optional<std::string> uid() const override { return "hand"; }
  std::optional<std::string> name() const override { return "Hand"; }
  std::optional<std::vector<uint32_t>> streams(audiodevice::Scope) const override {
    return std::vector<uint32_t>{2};
  }
  int32_t sampleRate(double& r) const override {
    r = 48000;
    return 0;
  }
  int32_t setSampleRate(double) override { return -1; }
  int32_t sampleRateRanges(std::vector<std::pair<double, double>>&) const override { return -1; }
  int32_t bufferSize(uint32_t&) const override { return -1; }
  int32_t setBufferSize(uint32_t) override { return -1; }
  int32_t bufferRange(double&, double&) const override { return -1; }
  int32_t latency(audiodevice::Scope, uint32_t& f) const override {
    f = 240;
    return 0;
  }
  int32_t safetyOffset(audiodevice::Scope, uint32_t& f) const override {
    f = 48;
    return 0;
  }
  int32_t createIOProc(audiodevice::IOProc p, int& id) override {
    proc = std::move(p);
    id = 1;
    return 0;
  }
  int32_t startIOProc(int) override { return startStatus; }
  int32_t stopIOProc(int) override { return 0; }
  int32_t destroyIOProc(int) override {
    proc = nullptr;
    return 0;
  }
  audiodevice::IOProc proc;
  int32_t startStatus = 0;
};

class HandLayer : public audiodevice::DeviceLayer {
 public:
  std::optional<std::vector<std::shared_ptr<audiodevice::LayerDevice>>> devices() override {
    return std::vector<std::shared_ptr<audiodevice::LayerDevice>>{device};
  }
  std::shared_ptr<audiodevice::LayerDevice> find(uint32_t id) override {
    return id == 50 ? device : nullptr;
  }
  int32_t defaultOutputDevice(uint32_t& id) override {
    id = 50;
    return 0;
  }
  int addDeviceListListener(std::function<void()>) override { return -1; }
  void removeDeviceListListener(int) override {}
  std::shared_ptr<HandDevice> device = std::make_shared<HandDevice>();
};

TEST(AudioInputTapHandTest, InterleavedChannelTimeStampsAndAFailedStart) {
  HandLayer hand;
  AudioDeviceControl::useLayer(&hand);
  ManualHostClock clock(777);
  AtomicInt64 channel(1);
  Seen seen;
  AudioInputTap tap(50, channel, seen.handler(), clock);
  EXPECT_DOUBLE_EQ(tap.latencySeconds(), 288.0 / 48000);
  tap.start();
  ASSERT_TRUE(hand.device->proc);
  std::vector<float> data(1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i);
  audiodevice::AudioBuffer empty{0, 0, nullptr};
  audiodevice::AudioBuffer buffer{2, 512 * 2 * 4, data.data()};
  audiodevice::AudioBuffer buffers[] = {empty, buffer};
  audiodevice::AudioBufferList list{2, buffers};
  audiodevice::AudioTimeStamp time;
  time.sampleTime = 1000.9;
  time.hostTimeValid = false;
  {
    RealtimeScope scope;
    hand.device->proc(&list, nullptr, time, 512);
  }
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.lastFrames, 512);
  for (size_t k = 0; k < 512; ++k) EXPECT_EQ(seen.samples[k], static_cast<float>(2 * k + 1));
  EXPECT_EQ(seen.lastSampleTime, 1000);
  EXPECT_EQ(seen.lastHostTime, 777u);
  tap.stop();

  hand.device->startStatus = -16;
  try {
    tap.start();
    FAIL() << "no error";
  } catch (const AudioDeviceControl::DeviceError& e) {
    EXPECT_STREQ(e.what(), "Could not start the input IO proc (-16)");
  }
  EXPECT_FALSE(hand.device->proc);  // nothing left installed
  AudioDeviceControl::useLayer(nullptr);
}

}  // namespace
}  // namespace tavrin

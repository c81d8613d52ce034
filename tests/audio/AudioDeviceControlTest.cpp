#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"

#include <gtest/gtest.h>

#include <atomic>

#include "TavrinCore/platform/audiodevice/OfflineRender.h"
#include "audio/DeviceFixture.h"

namespace tavrin {
namespace {

using audiodevice::NullDevice;
using Scope = AudioDeviceControl::Scope;

class AudioDeviceControlTest : public test::DeviceFixture {};

template <class F>
std::string messageOf(F&& f) {
  try {
    f();
  } catch (const AudioDeviceControl::DeviceError& e) {
    return e.what();
  }
  return "(no error)";
}

NullDevice::Config config(uint32_t id, std::string uid, std::vector<uint32_t> in,
                          std::vector<uint32_t> out) {
  NullDevice::Config c;
  c.id = id;
  c.uid = std::move(uid);
  c.name = "Test " + c.uid;
  c.inputStreams = std::move(in);
  c.outputStreams = std::move(out);
  c.paced = false;
  return c;
}

TEST_F(AudioDeviceControlTest, WithoutSoundCardsTheNullDeviceIsListed) {
  const auto all = AudioDeviceControl::allDevices();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], (AudioDeviceControl::Device{"tavrin.null", 1, "Null Output", 2, 2}));
  EXPECT_EQ(AudioDeviceControl::outputDevices(), all);
  EXPECT_EQ(AudioDeviceControl::inputDevices(), all);
  EXPECT_EQ(AudioDeviceControl::device("tavrin.null")->deviceID, 1u);
  EXPECT_FALSE(AudioDeviceControl::device("Tavrin.null"));
  EXPECT_FALSE(AudioDeviceControl::device("tavrin.null "));
  EXPECT_EQ(AudioDeviceControl::outputDeviceID(0), 1u);
  EXPECT_EQ(AudioDeviceControl::outputDeviceID(7), 7u);
  EXPECT_EQ(AudioDeviceControl::name(99), "Unknown device");
  EXPECT_EQ(AudioDeviceControl::channelCount(99, Scope::output), 0);
}

TEST_F(AudioDeviceControlTest, ListsDevicesByTheirChannels) {
  layer.addNullDevice(config(10, "mic", {2}, {}));
  layer.addNullDevice(config(11, "silent", {}, {}));
  layer.addNullDevice(config(12, "interface", {2, 2}, {8, 8}));
  auto ids = [](const std::vector<AudioDeviceControl::Device>& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(d.id);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(AudioDeviceControl::allDevices()), (V{"tavrin.null", "mic", "interface"}));
  EXPECT_EQ(ids(AudioDeviceControl::inputDevices()), (V{"tavrin.null", "mic", "interface"}));
  EXPECT_EQ(ids(AudioDeviceControl::outputDevices()), (V{"tavrin.null", "interface"}));
  EXPECT_EQ(AudioDeviceControl::channelCount(12, Scope::output), 16);
  EXPECT_EQ(AudioDeviceControl::channelCount(12, Scope::input), 4);
}

TEST_F(AudioDeviceControlTest, NullDeviceCallsTheRenderProcedureAtItsPace) {
  auto& null = layer.nullDevice();
  AudioDeviceControl::setSampleRate(48000, 1);
  AudioDeviceControl::setIOBufferSize(64, 1);
  EXPECT_EQ(AudioDeviceControl::sampleRate(1), 48000);
  EXPECT_EQ(AudioDeviceControl::ioBufferSize(1), 64u);

  std::atomic<int64_t> frames{0};
  std::atomic<int64_t> lastSampleTime{-1};
  std::atomic<bool> sawBadBlock{false};
  int id = 0;
  ASSERT_EQ(null.createIOProc(
                [&](const audiodevice::AudioBufferList*, audiodevice::AudioBufferList* out,
                    const audiodevice::AudioTimeStamp& time, uint32_t n) {
                  // Render thread: the null device opened a realtime scope.
                  if (out->count != 1 || out->buffers[0].numberChannels != 2) sawBadBlock = true;
                  out->buffers[0].data[0] = 0.5f;
                  frames += n;
                  lastSampleTime = static_cast<int64_t>(time.sampleTime);
                },
                id),
            0);
  ASSERT_EQ(null.startIOProc(id), 0);

  struct Case {
    const char* name;
    double rate;
    uint32_t buffer;
  };
  const Case cases[] = {{"48 kHz, 64 frames", 48000, 64},
                        {"96 kHz after a reopen", 96000, 64},
                        {"44.1 kHz, 256 frames", 44100, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioDeviceControl::setSampleRate(c.rate, 1);
    AudioDeviceControl::setIOBufferSize(c.buffer, 1);
    frames = 0;
    run(1.0, null);
    EXPECT_NEAR(static_cast<double>(frames.load()), c.rate, c.rate * 0.01);
    // A reopened stream counts its frames from 0 again.
    EXPECT_EQ(lastSampleTime.load(), frames.load() - c.buffer);
  }
  EXPECT_FALSE(sawBadBlock);
  ASSERT_EQ(null.stopIOProc(id), 0);
  const int64_t stopped = null.cycles();
  run(0.1, null);
  EXPECT_EQ(null.cycles(), stopped);
  null.destroyIOProc(id);
}

TEST_F(AudioDeviceControlTest, RefusedSettingsGiveTheirMessages) {
  EXPECT_EQ(messageOf([] { AudioDeviceControl::setSampleRate(44100.5, 1); }),
            "Device refused sample rate 44100 Hz (-22)");
  EXPECT_EQ(messageOf([] { AudioDeviceControl::setIOBufferSize(8192, 1); }),
            "Device refused an IO buffer of 8192 frames (-22)");
  EXPECT_EQ(AudioDeviceControl::sampleRate(1), 48000);  // unchanged
  EXPECT_EQ(AudioDeviceControl::availableSampleRates(1),
            (std::vector<double>{44100, 48000, 88200, 96000, 176400, 192000}));
  const auto range = AudioDeviceControl::ioBufferRange(1);
  EXPECT_EQ(range.lower, 16u);
  EXPECT_EQ(range.upper, 4096u);
  EXPECT_EQ(AudioDeviceControl::inputLatencyFrames(1), 0);
}

TEST_F(AudioDeviceControlTest, ADeviceThatDisappearsAnswersNoSuchDevice) {
  layer.addNullDevice(config(20, "usb-interface", {2}, {16}));
  ASSERT_TRUE(AudioDeviceControl::device("usb-interface"));
  layer.removeDevice(20);
  EXPECT_FALSE(AudioDeviceControl::device("usb-interface"));
  EXPECT_EQ(messageOf([] { AudioDeviceControl::sampleRate(20); }),
            "Could not read device sample rate (-19)");
  EXPECT_EQ(messageOf([] { AudioDeviceControl::ioBufferSize(20); }),
            "Could not read the IO buffer size (-19)");
  EXPECT_EQ(messageOf([] { AudioDeviceControl::ioBufferRange(20); }),
            "Could not read the IO buffer range (-19)");
  EXPECT_EQ(messageOf([] { AudioDeviceControl::availableSampleRates(20); }),
            "Could not list device sample rates (-19)");
  EXPECT_EQ(messageOf([] { AudioDeviceControl::setIOBufferSize(4096, 20); }),
            "Device refused an IO buffer of 4096 frames (-19)");
}

TEST_F(AudioDeviceControlTest, DeviceListChangesReachTheHandlerUntilTheTokenGoes) {
  int calls = 0;
  auto token = AudioDeviceControl::observeDeviceList([&] { ++calls; });
  ASSERT_TRUE(token);
  layer.checkDeviceList();
  EXPECT_EQ(calls, 0);  // nothing changed
  layer.addNullDevice(config(30, "plugged", {}, {2}));
  layer.checkDeviceList();
  EXPECT_EQ(calls, 1);
  layer.removeDevice(30);
  layer.checkDeviceList();
  EXPECT_EQ(calls, 2);
  token.reset();
  layer.addNullDevice(config(31, "again", {}, {2}));
  layer.checkDeviceList();
  EXPECT_EQ(calls, 2);
}

// A layer whose system knows no default output device.
class NoDefaultLayer : public audiodevice::DeviceLayer {
 public:
  std::optional<std::vector<std::shared_ptr<audiodevice::LayerDevice>>> devices() override {
    return std::nullopt;
  }
  std::shared_ptr<audiodevice::LayerDevice> find(uint32_t) override { return nullptr; }
  int32_t defaultOutputDevice(uint32_t&) override { return -2; }
  int addDeviceListListener(std::function<void()>) override { return -1; }
  void removeDeviceListListener(int) override {}
};

TEST_F(AudioDeviceControlTest, NoDefaultOutputDeviceAndAnUnreadableList) {
  NoDefaultLayer none;
  AudioDeviceControl::useLayer(&none);
  EXPECT_EQ(messageOf([] { AudioDeviceControl::outputDeviceID(0); }),
            "No default output device (-2)");
  EXPECT_TRUE(AudioDeviceControl::allDevices().empty());
  EXPECT_FALSE(AudioDeviceControl::observeDeviceList([] {}));
  AudioDeviceControl::useLayer(&layer);
}

TEST(OfflineRenderTest, PullsBuffersBackToBackWithRunningSampleTimes) {
  audiodevice::OfflineRender render(48000, 2, 64);
  std::vector<int64_t> times;
  const auto out = render.render(
      [&](const audiodevice::AudioBufferList*, audiodevice::AudioBufferList* list,
          const audiodevice::AudioTimeStamp& time, uint32_t n) {
        times.push_back(static_cast<int64_t>(time.sampleTime));
        for (uint32_t f = 0; f < n; ++f)
          list->buffers[0].data[2 * f] = static_cast<float>(time.sampleTime + f);
      },
      200);
  ASSERT_EQ(out.size(), 400u);
  EXPECT_EQ(times, (std::vector<int64_t>{0, 64, 128, 192}));
  for (size_t f = 0; f < 200; ++f) EXPECT_EQ(out[2 * f], static_cast<float>(f));
  EXPECT_EQ(render.sampleTime(), 200);
}

}  // namespace
}  // namespace tavrin

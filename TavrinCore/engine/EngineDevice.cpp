// The output device: facts, IO buffer size, pinning, configuration changes.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "TavrinCore/engine/EngineDevice.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace {

// "mm:ss.mmm" of seconds, negative as 0.
std::string clockOf(double seconds) {
  const double s = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  const int64_t minutes = timemath::flooredInt64(s / 60.0);
  return fmt::format("{:02}:{:06.3f}", minutes, s - static_cast<double>(minutes) * 60.0);
}

}  // namespace

void EngineDevice::refreshDeviceInfo() {
  try {
    const uint32_t device = AudioDeviceControl::outputDeviceID(engine_.graph().outputDeviceID());
    state_.deviceSampleRate = AudioDeviceControl::sampleRate(device);
    state_.deviceSampleRates = AudioDeviceControl::availableSampleRates(device);
    state_.deviceName = AudioDeviceControl::name(device);
    try {
      state_.ioBufferFrames = AudioDeviceControl::ioBufferSize(device);
    } catch (const std::exception&) {
      state_.ioBufferFrames = 0;
    }
  } catch (const std::exception& error) {
    // What was read before the failure stays; the next refresh reads again.
    context_.appendLog(
        fmt::format(fmt::runtime(texts::engine::kDeviceInfoUnavailable), error.what()));
  }
}

void EngineDevice::setPreferredIOBufferFrames(std::optional<int64_t> frames) {
  if (frames == state_.preferredIOBufferFrames) return;
  state_.preferredIOBufferFrames = frames;
  applyPreferredIOBuffer();
}

void EngineDevice::applyPreferredIOBuffer() {
  if (!state_.preferredIOBufferFrames) return;
  const int64_t preferred = *state_.preferredIOBufferFrames;
  try {
    const uint32_t device = AudioDeviceControl::outputDeviceID(engine_.graph().outputDeviceID());
    if (static_cast<int64_t>(AudioDeviceControl::ioBufferSize(device)) != preferred) {
      AudioDeviceControl::setIOBufferSize(
          static_cast<uint32_t>(std::clamp<int64_t>(preferred, 0, UINT32_MAX)), device);
      context_.appendLog(fmt::format(fmt::runtime(texts::engine::kIOBufferSet), preferred));
    }
  } catch (const std::exception& error) {
    context_.appendLog(error.what());
    return;
  }
  refreshDeviceInfo();
}

void EngineDevice::setOutputDevice(std::optional<std::string> uid) {
  if (uid == state_.outputDeviceUID) return;
  state_.outputDeviceUID = uid;
  const bool present = !uid || AudioDeviceControl::device(*uid).has_value();
  if (present != state_.pinnedDevicePresent) state_.pinnedDevicePresent = present;
  reloadOnOutputDevice();
}

void EngineDevice::selectOutputDevice() {
  if (!state_.outputDeviceUID) {
    engine_.graph().setOutputDeviceID(0);
    return;
  }
  const auto device = AudioDeviceControl::device(*state_.outputDeviceUID);
  if (!device) {
    engine_.graph().setOutputDeviceID(0);
    context_.appendLog(
        fmt::format(fmt::runtime(texts::engine::kOutputDeviceNotFound), *state_.outputDeviceUID));
    return;
  }
  // Our graph takes any listed device; a device that refuses to run says so
  // when the graph starts on it.
  if (engine_.graph().outputDeviceID() == device->deviceID) return;
  engine_.graph().setOutputDeviceID(device->deviceID);
}

int64_t EngineDevice::frame(double forPlayedSeconds, double atRate) const {
  // A song plays at its recorded time until warp plans reach the stage, so
  // the played second is the same second at any rate.
  return timemath::roundedInt64(forPlayedSeconds * atRate);
}

void EngineDevice::reloadOnOutputDevice() {
  if (!context_.current) {
    engine_.graph().stopAudio();
    selectOutputDevice();
    refreshDeviceInfo();
    return;
  }
  const int64_t playhead = engine_.transport().currentSongFrame();
  const double oldRate = state_.outputSampleRate;
  if (state_.isPlaying) engine_.transport().stop();
  const double played = oldRate > 0.0 ? static_cast<double>(playhead) / oldRate : 0.0;
  engine_.graph().removePeakTap();
  engine_.graph().stopAudio();
  selectOutputDevice();
  double rate = oldRate;
  if (!state_.offlineSampleRate) {
    try {
      rate = AudioDeviceControl::sampleRate(
          AudioDeviceControl::outputDeviceID(engine_.graph().outputDeviceID()));
    } catch (const std::exception&) {
      rate = oldRate;
    }
  }
  const std::string name = context_.current->song.name;
  beginOpen(fmt::format(fmt::runtime(texts::engine::kReloadingTitle), name), false);
  try {
    state_.outputSampleRate = rate;
    reloadCurrentSong(frame(played, rate));
  } catch (const std::exception& error) {
    context_.appendLog(
        fmt::format(fmt::runtime(texts::engine::kReloadFailed), state_.deviceName, error.what()));
  }
  endOpen();
}

void EngineDevice::reloadCurrentSong(int64_t startFrame) {
  const std::shared_ptr<LoadedSong> kept = context_.current;
  if (!kept) return;
  engine_.graph().stopAudio();
  // The stem streamer reads at one output rate: a new rate takes a new one.
  if (context_.streamer && context_.streamer->sampleRate != state_.outputSampleRate) {
    context_.streamer->stop();
    context_.renderer->attach(nullptr);
    context_.streamer.reset();
    context_.current.reset();
  }
  engine_.songs().installSong(kept->song, kept->folder, kept->entryIndex);
  engine_.graph().startEngine();
  engine_.poller().postConfig(true);
  if (context_.current)
    engine_.transport().stageSeek(*context_.current, std::max<int64_t>(startFrame, 0));
}

void EngineDevice::checkPinnedDevice() {
  if (!state_.outputDeviceUID) {
    if (!state_.pinnedDevicePresent) state_.pinnedDevicePresent = true;
    return;
  }
  const auto device = AudioDeviceControl::device(*state_.outputDeviceUID);
  const bool present = device.has_value();
  if (present == state_.pinnedDevicePresent) return;
  state_.pinnedDevicePresent = present;
  if (!present) {
    context_.appendLog(
        fmt::format(fmt::runtime(texts::engine::kPinnedDeviceGone), *state_.outputDeviceUID));
    return;
  }
  context_.appendLog(texts::engine::kPinnedDeviceBack);
  if (engine_.graph().outputDeviceID() != device->deviceID) reloadOnOutputDevice();
}

void EngineDevice::handleConfigurationChange() {
  const int64_t playhead = engine_.transport().currentSongFrame();
  const double oldRate = state_.outputSampleRate;
  if (state_.isPlaying) state_.isPlaying = false;
  const double played = oldRate > 0.0 ? static_cast<double>(playhead) / oldRate : 0.0;
  engine_.graph().removePeakTap();
  double rate = oldRate;
  if (const auto& device = engine_.graph().device()) {
    double now = 0.0;
    if (device->sampleRate(now) == audiodevice::kOK && now > 0.0) rate = now;
  } else if (!state_.offlineSampleRate) {
    try {
      rate = AudioDeviceControl::sampleRate(
          AudioDeviceControl::outputDeviceID(engine_.graph().outputDeviceID()));
    } catch (const std::exception&) {
      rate = oldRate;
    }
  }
  bool succeeded = true;
  try {
    if (context_.current && rate != oldRate) {
      engine_.transport().stop();
      state_.outputSampleRate = rate;
      reloadCurrentSong(frame(played, rate));
    } else {
      // Stop the renderer too: the device's timeline started over.
      if (context_.current) engine_.transport().stop();
      engine_.graph().stopAudio();
      engine_.graph().startEngine();
      engine_.graph().installPeakTap();
      if (context_.current) {
        engine_.poller().postConfig(true);
        if (context_.current) engine_.transport().stageSeek(*context_.current, playhead);
      }
    }
  } catch (const std::exception& error) {
    succeeded = false;
    context_.appendLog(
        fmt::format(fmt::runtime(texts::engine::kRestartFailedAfterChange), error.what()));
  }
  if (succeeded && !state_.isSwitchingRate) {
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kConfigurationChanged),
                                   static_cast<int64_t>(state_.outputSampleRate),
                                   state_.ioBufferFrames, clockOf(played)));
  }
  if (configChangeWaiter) {
    auto waiter = std::move(configChangeWaiter);
    configChangeWaiter = nullptr;
    waiter(true);
  }
}

void EngineDevice::restartEngine() {
  const int64_t playhead = engine_.transport().currentSongFrame();
  if (state_.isPlaying) engine_.transport().stop();
  engine_.graph().removePeakTap();
  engine_.graph().stopAudio();
  try {
    engine_.graph().startEngine();
    if (!state_.offlineSampleRate) engine_.graph().installPeakTap();
  } catch (const std::exception& error) {
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kRestartFailed), error.what()));
  }
  engine_.poller().postConfig(true);
  if (context_.current) {
    engine_.transport().stageSeek(*context_.current, std::max<int64_t>(playhead, 0));
  } else {
    engine_.transport().setStoppedSongFrame(std::max<int64_t>(playhead, 0));
  }
}

int64_t EngineDevice::ltcInputChannels() const {
  try {
    const uint32_t device = AudioDeviceControl::outputDeviceID(engine_.graph().outputDeviceID());
    return AudioDeviceControl::channelCount(device, audiodevice::Scope::input);
  } catch (const std::exception&) {
    return 0;
  }
}

void EngineDevice::observeDeviceList() {
  std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
  MainQueue* queue = &context_.queue;
  listener_ = AudioDeviceControl::observeDeviceList([weak, queue] {
    // The layer's thread: hop to the main queue, holding the engine weakly.
    queue->post([weak] {
      if (auto engine = weak.lock()) engine->device().checkPinnedDevice();
    });
  });
}

void EngineDevice::beginOpen(const std::string& title, bool eager) {
  state_.openDepth += 1;
  if (state_.openDepth != 1) return;
  state_.openTitle = title;
  state_.openEager = eager;
  if (state_.onOpenProgress) {
    OpenProgress progress;
    progress.kind = OpenProgress::Kind::begin;
    progress.title = title;
    state_.onOpenProgress(progress);
  }
}

void EngineDevice::reportOpenStep(const std::string& detail, std::optional<double> fraction,
                                  bool slow) {
  if (state_.openDepth <= 0 || !state_.onOpenProgress) return;
  OpenProgress progress;
  progress.kind = OpenProgress::Kind::step;
  progress.title = state_.openTitle;
  progress.detail = detail;
  progress.fraction = fraction;
  progress.isSlow = slow && state_.openEager;
  state_.onOpenProgress(progress);
}

void EngineDevice::endOpen() {
  // An end without its begin must not leave the count below 0: every later
  // open would then go unreported.
  if (state_.openDepth <= 0) return;
  state_.openDepth -= 1;
  if (state_.openDepth != 0 || !state_.onOpenProgress) return;
  OpenProgress progress;
  progress.kind = OpenProgress::Kind::end;
  progress.title = state_.openTitle;
  state_.onOpenProgress(progress);
}

}  // namespace tavrin

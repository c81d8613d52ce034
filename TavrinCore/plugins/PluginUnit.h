#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Lv2Host.h"
#include "TavrinCore/realtime/AtomicFloat.h"
#include "TavrinCore/realtime/AtomicInt64.h"
#include "TavrinCore/song/PluginComponent.h"

struct TvPullBlock;
struct tv_pull_context;

namespace tavrin {

// Why a plug-in could not be loaded; `what()` is the text the user reads.
class PluginError : public Error {
 public:
  enum class Kind { notInstalled, notStereo, instantiate };
  PluginError(Kind kind, const PluginComponent& component, const std::string& reason = {});
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// One loaded plug-in effect: the live instance behind one insert. The render
// thread runs a stereo buffer through it in place (process); everything else
// happens on the main side. A dry copy of the input, delayed by the latency
// the plug-in reported when the unit was made, stands in for the plug-in's
// output while the insert is bypassed or when a chunk comes out broken, so
// the substitute lines up in time with the processed sound.
class PluginUnit {
 public:
  static constexpr int64_t maxFramesToRender = 4096;

  // Instantiates, restores `state` (ignored when refused), activates, and
  // runs once on silence so that the latency is known. Never on the render
  // thread. Throws PluginError.
  PluginUnit(const PluginComponent& component, double sampleRate,
             const std::optional<std::string>& state = std::nullopt);
  ~PluginUnit();
  PluginUnit(const PluginUnit&) = delete;
  PluginUnit& operator=(const PluginUnit&) = delete;

  const PluginComponent& component() const { return component_; }
  double sampleRate() const { return sampleRate_; }
  // The latency the plug-in reports now (it may change after creation; the
  // dry delay keeps the length it had then).
  int64_t latencyFrames() const;
  int64_t delayFrames() const { return delayFrames_; }
  double tailSeconds() const { return tailSeconds_; }
  // Frames handed to the plug-in since creation.
  int64_t sampleTime() const { return static_cast<int64_t>(timeStamp_); }

  // Input controls by symbol. Setting one marks the state as changed; it
  // reaches the plug-in at the next chunk.
  bool setParameter(std::string_view symbol, float value);
  std::optional<float> parameter(std::string_view symbol) const;

  // Main side. Nothing when the state cannot be written.
  std::optional<std::string> saveState();
  // Only while the render thread cannot be inside process for this unit. A
  // state that is refused (too big, damaged, of the wrong shape) is ignored.
  void restoreState(std::string_view data);
  // Clears the plug-in's signal state and the dry delay. Only while the
  // render thread cannot be inside process for this unit.
  void resetWhileCut();

  // Render thread: no allocation, no locks. Runs the two buffers through the
  // plug-in in chunks of at most maxFramesToRender frames.
  void process(float* left, float* right, int64_t frames) noexcept;

  AtomicInt64 bypassed{0};
  AtomicInt64 renderErrors{0};
  AtomicInt64 parametersChanged{0};

 private:
  void applyControls() noexcept;

  PluginComponent component_;
  double sampleRate_;
  double tailSeconds_ = 0.0;
  std::unique_ptr<lv2::Instance> instance_;
  std::unique_ptr<tv_pull_context> context_;
  TvPullBlock* pullBlock_ = nullptr;
  float* buffers_[2] = {nullptr, nullptr};
  double timeStamp_ = 0.0;
  int64_t delayFrames_ = 0;
  std::unique_ptr<float[]> delayL_, delayR_;
  int64_t delayIndex_ = 0;
  std::unique_ptr<float[]> holdL_, holdR_;
  // One target per input control (main side writes, the render thread copies
  // into the plug-in's port before each chunk).
  std::unique_ptr<AtomicFloat[]> controls_;
  size_t controlCount_ = 0;
  // Counts changes of the targets; the render thread copies them into the
  // ports only when it moved (render side: controlsSeen_).
  AtomicInt64 controlsChanged_{0};
  int64_t controlsSeen_ = -1;
  AtomicFloat latency_{0.0f};
};

}  // namespace tavrin

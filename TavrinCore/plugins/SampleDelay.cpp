#include "TavrinCore/plugins/SampleDelay.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "TavrinCore/song/PluginComponent.h"

namespace tavrin {

namespace {

enum Port : uint32_t { inLeft, inRight, outLeft, outRight, delay, portCount };

class SampleDelayEffect final : public lv2::BuiltInEffect {
 public:
  // One slot more than the longest delay: the newest sample is written
  // before the delayed one is read, so a delay of 0 passes straight through
  // and the buffers may be the same memory (the host runs effects in place).
  SampleDelayEffect()
      : length_(static_cast<size_t>(SampleDelay::maxDelayFrames) + 1),
        left_(std::make_unique<float[]>(length_)),
        right_(std::make_unique<float[]>(length_)) {}

  void connect(uint32_t port, float* data) noexcept override {
    if (port < portCount) ports_[port] = data;
  }

  void activate() noexcept override {
    std::fill_n(left_.get(), length_, 0.0f);
    std::fill_n(right_.get(), length_, 0.0f);
    write_ = 0;
  }

  void run(uint32_t frames) noexcept override {
    const float* inL = ports_[inLeft];
    const float* inR = ports_[inRight];
    float* outL = ports_[outLeft];
    float* outR = ports_[outRight];
    if (!inL || !inR || !outL || !outR) return;
    const size_t d = delayFrames();
    size_t w = write_;
    for (uint32_t i = 0; i < frames; ++i) {
      left_[w] = inL[i];
      right_[w] = inR[i];
      const size_t r = w >= d ? w - d : w + length_ - d;
      outL[i] = left_[r];
      outR[i] = right_[r];
      if (++w == length_) w = 0;
    }
    write_ = w;
  }

 private:
  // The control rounded to whole frames (halves away from zero) and held in
  // range, whatever the port holds.
  size_t delayFrames() const noexcept {
    const float* control = ports_[delay];
    if (!control || !std::isfinite(*control) || *control <= 0.0f) return 0;
    const auto max = static_cast<float>(SampleDelay::maxDelayFrames);
    return static_cast<size_t>(std::round(std::min(*control, max)));
  }

  size_t length_;
  std::unique_ptr<float[]> left_, right_;
  size_t write_ = 0;
  float* ports_[portCount] = {};
};

}  // namespace

lv2::BuiltInPlugin SampleDelay::plugin() {
  const PluginComponent& c = PluginComponent::sampleDelay();
  lv2::BuiltInPlugin p;
  p.info.uri = uri;
  p.info.name = c.name;
  p.info.maintainer = c.vendor;
  p.info.className = "Delay Plugin";
  using Kind = lv2::BuiltInPort::Kind;
  p.ports = {{Kind::audioIn, "in_left", 0, 0, 0},
             {Kind::audioIn, "in_right", 0, 0, 0},
             {Kind::audioOut, "out_left", 0, 0, 0},
             {Kind::audioOut, "out_right", 0, 0, 0},
             {Kind::controlIn, delaySymbol, 0, 0, static_cast<float>(maxDelayFrames)}};
  p.make = [](double) -> std::unique_ptr<lv2::BuiltInEffect> {
    return std::make_unique<SampleDelayEffect>();
  };
  return p;
}

}  // namespace tavrin

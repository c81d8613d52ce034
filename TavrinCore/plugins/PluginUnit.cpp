#include "TavrinCore/plugins/PluginUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "TavrinCore/plugins/PluginCatalog.h"
#include "TavrinCore/plugins/PluginState.h"
#include "TavrinCore/plugins/Texts.h"
#include "TavrinStretch/PluginRun.h"

namespace tavrin {

namespace {

std::string describe(PluginError::Kind kind, const PluginComponent& c, const std::string& reason) {
  switch (kind) {
    case PluginError::Kind::notInstalled:
      return c.displayName() + texts::plugins::kNotInstalled;
    case PluginError::Kind::notStereo:
      return c.displayName() + texts::plugins::kNotStereo;
    case PluginError::Kind::instantiate:
      break;
  }
  return c.displayName() + texts::plugins::kCouldNotLoad + reason;
}

int64_t roundedFrames(double frames) {
  if (!std::isfinite(frames)) return 0;
  return static_cast<int64_t>(std::round(std::clamp(frames, -1e12, 1e12)));
}

}  // namespace

PluginError::PluginError(Kind kind, const PluginComponent& component, const std::string& reason)
    : Error(describe(kind, component, reason)), kind_(kind) {}

PluginUnit::PluginUnit(const PluginComponent& component, double sampleRate,
                       const std::optional<std::string>& state)
    : component_(component), sampleRate_(sampleRate) {
  const auto info = PluginCatalog::find(component);
  if (!info) throw PluginError(PluginError::Kind::notInstalled, component);
  if (info->audioInputs != 2 || info->audioOutputs != 2 || info->instrument)
    throw PluginError(PluginError::Kind::notStereo, component);
  tailSeconds_ = PluginCatalog::tailSeconds(*info);
  try {
    instance_ =
        lv2::Instance::create(info->uri, sampleRate, static_cast<uint32_t>(maxFramesToRender));
  } catch (const std::runtime_error& e) {
    throw PluginError(PluginError::Kind::instantiate, component, e.what());
  }
  controlCount_ = instance_->controls().size();
  controls_ = std::make_unique<AtomicFloat[]>(std::max<size_t>(controlCount_, 1));
  for (size_t i = 0; i < controlCount_; ++i)
    controls_[i].store(instance_->controls()[i].defaultValue);

  // The saved state goes in before the plug-in is activated.
  if (state) restoreState(*state);
  applyControls();
  instance_->activate();

  context_ = std::make_unique<tv_pull_context>();
  context_->io = nullptr;
  pullBlock_ = tv_au_make_pull_block(
      context_.get(), instance_->runDescriptor(), instance_->runHandle(), instance_->audioIn(0),
      instance_->audioIn(1), instance_->audioOut(0), instance_->audioOut(1),
      instance_->inPlaceBroken() ? 1 : 0, static_cast<uint32_t>(maxFramesToRender));
  if (!pullBlock_) throw PluginError(PluginError::Kind::instantiate, component, "no render block");

  // A plug-in reports its latency through a port it writes while running.
  instance_->runSilent(256);
  latency_.store(static_cast<float>(instance_->reportedLatency()));
  delayFrames_ = std::max<int64_t>(0, latencyFrames());
  const auto delayLength = static_cast<size_t>(std::max<int64_t>(delayFrames_, 1));
  delayL_ = std::make_unique<float[]>(delayLength);
  delayR_ = std::make_unique<float[]>(delayLength);
  holdL_ = std::make_unique<float[]>(maxFramesToRender);
  holdR_ = std::make_unique<float[]>(maxFramesToRender);
}

PluginUnit::~PluginUnit() {
  tv_block_release(pullBlock_);
  if (instance_) instance_->deactivate();
}

int64_t PluginUnit::latencyFrames() const {
  // The plug-in reports in frames at the rate it runs at: the unit's own.
  return roundedFrames(static_cast<double>(latency_.load()));
}

bool PluginUnit::setParameter(std::string_view symbol, float value) {
  const auto& ports = instance_->controls();
  for (size_t i = 0; i < controlCount_; ++i) {
    if (ports[i].symbol != symbol) continue;
    if (!std::isfinite(value)) return false;
    controls_[i].store(
        std::clamp(value, ports[i].minimum, std::max(ports[i].minimum, ports[i].maximum)));
    controlsChanged_.add(1);
    parametersChanged.store(1);
    return true;
  }
  return false;
}

std::optional<float> PluginUnit::parameter(std::string_view symbol) const {
  const auto& ports = instance_->controls();
  for (size_t i = 0; i < controlCount_; ++i)
    if (ports[i].symbol == symbol) return controls_[i].load();
  return std::nullopt;
}

std::optional<std::string> PluginUnit::saveState() {
  PluginState state;
  const auto& ports = instance_->controls();
  for (size_t i = 0; i < controlCount_; ++i) state.controls[ports[i].symbol] = controls_[i].load();
  state.values = instance_->saveState();
  std::string bytes = state.write();
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

void PluginUnit::restoreState(std::string_view data) {
  const auto state = PluginState::read(data);
  if (!state) return;  // a refused state is ignored: the plug-in keeps its own
  const auto& ports = instance_->controls();
  for (size_t i = 0; i < controlCount_; ++i) {
    auto it = state->controls.find(ports[i].symbol);
    if (it == state->controls.end()) continue;
    controls_[i].store(
        std::clamp(it->second, ports[i].minimum, std::max(ports[i].minimum, ports[i].maximum)));
  }
  if (!state->values.empty()) instance_->restoreState(state->values);
  controlsChanged_.add(1);
  applyControls();
}

void PluginUnit::resetWhileCut() {
  // The plug-in standard has no reset: a deactivate and activate clears the
  // signal state of every plug-in that follows it.
  instance_->deactivate();
  instance_->activate();
  const auto delayLength = static_cast<size_t>(std::max<int64_t>(delayFrames_, 1));
  std::fill_n(delayL_.get(), delayLength, 0.0f);
  std::fill_n(delayR_.get(), delayLength, 0.0f);
}

void PluginUnit::applyControls() noexcept {
  const int64_t changed = controlsChanged_.load();
  if (changed == controlsSeen_) return;
  controlsSeen_ = changed;
  float* ports = instance_->controlValues();
  const auto& controls = instance_->controls();
  for (size_t i = 0; i < controlCount_; ++i) ports[controls[i].index] = controls_[i].load();
}

void PluginUnit::process(float* left, float* right, int64_t frames) noexcept {
  if (frames < 1) return;
  for (int64_t pos = 0; pos < frames;) {
    const int64_t n = std::min(frames - pos, maxFramesToRender);
    float* l = left + pos;
    float* r = right + pos;
    if (delayFrames_ == 0) {
      std::memcpy(holdL_.get(), l, static_cast<size_t>(n) * sizeof(float));
      std::memcpy(holdR_.get(), r, static_cast<size_t>(n) * sizeof(float));
    } else {
      int64_t k = delayIndex_;
      for (int64_t i = 0; i < n; ++i) {
        holdL_[static_cast<size_t>(i)] = delayL_[static_cast<size_t>(k)];
        holdR_[static_cast<size_t>(i)] = delayR_[static_cast<size_t>(k)];
        delayL_[static_cast<size_t>(k)] = l[i];
        delayR_[static_cast<size_t>(k)] = r[i];
        if (++k == delayFrames_) k = 0;
      }
      delayIndex_ = k;
    }
    applyControls();
    instance_->prepareRun();
    buffers_[0] = l;
    buffers_[1] = r;
    const int32_t status = tv_au_render_in_place(pullBlock_, context_.get(), &timeStamp_,
                                                 static_cast<uint32_t>(n), buffers_);
    context_->io = nullptr;
    timeStamp_ += static_cast<double>(n);
    latency_.store(static_cast<float>(instance_->reportedLatency()));
    if (status != tv_au_status_ok) renderErrors.add(1);
    if (status != tv_au_status_ok || bypassed.load() != 0) {
      std::memcpy(l, holdL_.get(), static_cast<size_t>(n) * sizeof(float));
      std::memcpy(r, holdR_.get(), static_cast<size_t>(n) * sizeof(float));
    }
    pos += n;
  }
}

}  // namespace tavrin

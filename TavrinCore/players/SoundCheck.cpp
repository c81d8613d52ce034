#include "TavrinCore/players/SoundCheck.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/players/Texts.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {

namespace {

// Samples in `seconds` at `rate`, truncated; none for a rate no device runs at.
size_t samplesIn(double seconds, double rate) {
  if (!std::isfinite(rate) || rate <= 0.0 || rate > 1'000'000.0) return 0;
  return static_cast<size_t>(seconds * rate);
}

void fade(float* samples, size_t count, size_t fadeLength) {
  fadeLength = std::min(fadeLength, count / 2);
  for (size_t i = 0; i < fadeLength; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(fadeLength);
    samples[i] *= g;
    samples[count - 1 - i] *= g;
  }
}

void walk(const Song& song, const std::vector<TrackNode>& nodes, int64_t depth,
          std::vector<SoundCheckStep>& out) {
  for (const TrackNode& node : nodes) {
    SoundCheckStep step;
    step.nodeID = node.id();
    step.depth = depth;
    const std::string_view name = text::trimmed(node.name());
    const TrackGroup* group = node.asGroup();
    step.kind = group ? SoundCheckStep::Kind::group : SoundCheckStep::Kind::track;
    step.name = !name.empty() ? std::string(name)
                : group       ? texts::players::kSoundCheckGroup
                              : texts::players::kSoundCheckTrack;
    const OutputRouting& own = group ? group->output : node.asTrack()->output;
    SoundCheckPlan::channels(own.isInherit() ? song.inheritedRouting(node.id()) : own, step.first,
                             step.count);
    out.push_back(std::move(step));
    if (group) walk(song, group->children, depth + 1, out);
  }
}

}  // namespace

std::string SoundCheckStep::spokenOutputs() const {
  if (count < 2) return texts::players::kOutput + std::to_string(first + 1);
  return texts::players::kOutputs + std::to_string(first + 1) + texts::players::kAnd +
         std::to_string(first + 2);
}

std::string SoundCheckStep::line() const {
  return name + texts::players::kStepDash + spokenOutputs();
}

void SoundCheckPlan::channels(const OutputRouting& routing, int64_t& first, int64_t& count) {
  first = 0;
  count = 2;
  if (const auto* device = routing.channels()) {
    first = std::max<int64_t>(device->first, 0);
    count = device->count < 2 ? 1 : 2;
  }
}

std::vector<SoundCheckStep> SoundCheckPlan::steps(const Song& song, const OutputRouting& click,
                                                  const std::optional<OutputRouting>& guide) {
  std::vector<SoundCheckStep> out;
  SoundCheckStep clickStep;
  clickStep.kind = SoundCheckStep::Kind::click;
  clickStep.name = texts::players::kSoundCheckClick;
  channels(click, clickStep.first, clickStep.count);
  out.push_back(clickStep);
  if (guide && !guide->isInherit()) {
    SoundCheckStep guideStep;
    guideStep.kind = SoundCheckStep::Kind::guide;
    guideStep.name = texts::players::kSoundCheckGuide;
    channels(*guide, guideStep.first, guideStep.count);
    out.push_back(guideStep);
  }
  walk(song, song.tracks, 0, out);
  return out;
}

std::vector<float> SoundCheckSignal::signal(double sampleRate) {
  const size_t noise = samplesIn(noiseSeconds, sampleRate);
  const size_t tone = samplesIn(toneSeconds, sampleRate);
  const size_t fadeLength = samplesIn(fadeSeconds, sampleRate);
  std::vector<float> out(noise + tone, 0.0f);
  // Pink noise: white noise from a fixed-seed generator through Paul
  // Kellett's economy filter, scaled to the signal's level.
  uint32_t seed = 0x9E3779B9u;
  double b0 = 0, b1 = 0, b2 = 0;
  float peak = 0.0f;
  for (size_t i = 0; i < noise; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double white = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    b0 = 0.99765 * b0 + white * 0.0990460;
    b1 = 0.96300 * b1 + white * 0.2965164;
    b2 = 0.57000 * b2 + white * 1.0526913;
    out[i] = static_cast<float>(b0 + b1 + b2 + white * 0.1848);
    peak = std::max(peak, std::fabs(out[i]));
  }
  if (peak > 0.0f)
    for (size_t i = 0; i < noise; ++i) out[i] *= level / peak;
  fade(out.data(), noise, fadeLength);
  for (size_t i = 0; i < tone; ++i) {
    const double phase = 2.0 * std::numbers::pi * toneHz * static_cast<double>(i) / sampleRate;
    out[noise + i] = level * static_cast<float>(std::sin(phase));
  }
  fade(out.data() + noise, tone, fadeLength);
  return out;
}

std::vector<float> SoundCheckSignal::clip(const std::vector<float>& signal,
                                          const std::vector<std::vector<float>>& words,
                                          double sampleRate) {
  std::vector<float> out = signal;
  bool first = true;
  for (const auto& word : words) {
    if (word.empty()) continue;
    const size_t gap = samplesIn(first ? speechGapSeconds : wordGapSeconds, sampleRate);
    out.insert(out.end(), gap, 0.0f);
    first = false;
    float peak = 0.0f;
    for (float s : word)
      if (std::isfinite(s)) peak = std::max(peak, std::fabs(s));
    const float gain = peak > 0.0f ? level / peak : 0.0f;
    for (float s : word) out.push_back(std::isfinite(s) ? s * gain : 0.0f);
  }
  return out;
}

}  // namespace tavrin

#include "TavrinCore/satellite/ClockOffsetEstimator.h"

#include <algorithm>

namespace tavrin {
std::optional<int64_t> ClockOffsetEstimator::Sample::roundTripNs() const {
  int64_t out = 0, rig = 0, rtt = 0;
  if (__builtin_sub_overflow(t4, t1, &out) || __builtin_sub_overflow(t3, t2, &rig) ||
      __builtin_sub_overflow(out, rig, &rtt))
    return std::nullopt;
  return rtt;
}

std::optional<int64_t> ClockOffsetEstimator::Sample::offsetNs() const {
  int64_t a = 0, b = 0, sum = 0;
  if (__builtin_sub_overflow(t2, t1, &a) || __builtin_sub_overflow(t3, t4, &b) ||
      __builtin_add_overflow(a, b, &sum))
    return std::nullopt;
  return sum / 2;
}

bool ClockOffsetEstimator::Sample::isPlausible() const {
  if (t4 < t1 || t3 < t2) return false;
  const auto rtt = roundTripNs();
  // Samples whose arithmetic overflows are refused with the implausible ones.
  return rtt && *rtt >= 0 && offsetNs();
}

int64_t ClockOffsetEstimator::Estimate::rigNs(int64_t localNs) const {
  return static_cast<int64_t>(static_cast<uint64_t>(localNs) + static_cast<uint64_t>(offsetNs));
}

int64_t ClockOffsetEstimator::Estimate::localNs(int64_t rigNs) const {
  return static_cast<int64_t>(static_cast<uint64_t>(rigNs) - static_cast<uint64_t>(offsetNs));
}

void ClockOffsetEstimator::add(const Sample& sample) {
  if (!sample.isPlausible()) return;
  samples.push_back(sample);
  int64_t oldest = 0;
  if (__builtin_sub_overflow(sample.t4, windowNs, &oldest)) oldest = INT64_MIN;
  std::erase_if(samples, [&](const Sample& s) { return s.t4 < oldest; });
  const size_t cap = static_cast<size_t>(std::max(capacity, 0));
  if (samples.size() > cap)
    samples.erase(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(samples.size() - cap));
}

std::optional<ClockOffsetEstimator::Estimate> ClockOffsetEstimator::estimate(int64_t nowNs) const {
  int64_t from = 0;
  if (__builtin_sub_overflow(nowNs, windowNs, &from)) from = INT64_MIN;
  const Sample* best = nullptr;
  int64_t bestRtt = 0;
  int count = 0;
  for (const Sample& s : samples) {
    if (s.t4 < from) continue;
    ++count;
    const int64_t rtt = *s.roundTripNs();
    if (!best || rtt < bestRtt) {
      best = &s;
      bestRtt = rtt;
    }
  }
  if (!best) return std::nullopt;
  Estimate e;
  e.offsetNs = *best->offsetNs();
  e.roundTripNs = bestRtt;
  e.sampleCount = count;
  e.isLocked = count >= minimumSamples && bestRtt <= lockRoundTripNs;
  e.chosenAtNs = best->t4;
  return e;
}

}  // namespace tavrin

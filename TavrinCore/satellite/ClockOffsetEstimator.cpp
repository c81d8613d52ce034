#include "TavrinCore/satellite/ClockOffsetEstimator.h"

#include <algorithm>

namespace tavrin {
namespace {

std::optional<int64_t> roundTrip(const ClockOffsetEstimator::Sample& s) {
  int64_t out = 0, rig = 0, rtt = 0;
  if (__builtin_sub_overflow(s.t4, s.t1, &out) || __builtin_sub_overflow(s.t3, s.t2, &rig) ||
      __builtin_sub_overflow(out, rig, &rtt))
    return std::nullopt;
  return rtt;
}

}  // namespace

void ClockOffsetEstimator::add(const Sample& sample) {
  if (sample.t4 < sample.t1 || sample.t3 < sample.t2) return;
  auto rtt = roundTrip(sample);
  if (!rtt || *rtt < 0) return;
  // The offset halves a sum of two differences; refuse samples where that overflows.
  int64_t a = 0, b = 0, sum = 0;
  if (__builtin_sub_overflow(sample.t2, sample.t1, &a) ||
      __builtin_sub_overflow(sample.t3, sample.t4, &b) || __builtin_add_overflow(a, b, &sum))
    return;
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
    int64_t rtt = *roundTrip(s);
    if (!best || rtt < bestRtt) {
      best = &s;
      bestRtt = rtt;
    }
  }
  if (!best) return std::nullopt;
  Estimate e;
  e.offsetNs = ((best->t2 - best->t1) + (best->t3 - best->t4)) / 2;
  e.roundTripNs = bestRtt;
  e.sampleCount = count;
  e.isLocked = count >= minimumSamples && bestRtt <= lockRoundTripNs;
  e.chosenAtNs = best->t4;
  return e;
}

}  // namespace tavrin

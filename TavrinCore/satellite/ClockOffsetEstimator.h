#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

// How this host's clock relates to the rig's, learned from ping/pong round
// trips: the sample with the shortest round trip in the window wins, since
// it carries the least queueing error.
struct ClockOffsetEstimator {
  struct Sample {
    int64_t t1 = 0;  // our send time
    int64_t t2 = 0;  // rig receive time
    int64_t t3 = 0;  // rig send time
    int64_t t4 = 0;  // our arrival time
    bool operator==(const Sample&) const = default;
  };
  struct Estimate {
    int64_t offsetNs = 0;  // rig host time minus local host time
    int64_t roundTripNs = 0;
    int sampleCount = 0;
    bool isLocked = false;
    int64_t chosenAtNs = 0;
    bool operator==(const Estimate&) const = default;
  };

  int64_t windowNs = 10'000'000'000;
  int capacity = 64;
  int64_t lockRoundTripNs = 100'000'000;
  int minimumSamples = 3;
  std::vector<Sample> samples;

  // Samples whose times run backwards, or whose differences overflow, are refused.
  void add(const Sample& sample);
  std::optional<Estimate> estimate(int64_t nowNs) const;
};

}  // namespace tavrin

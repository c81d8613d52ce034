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

    // Rig time minus local time, the two legs taken as equally long; none
    // when the arithmetic would overflow.
    std::optional<int64_t> offsetNs() const;
    // Time on the wire, the rig's own handling left out.
    std::optional<int64_t> roundTripNs() const;
    // Answers after pings, rig times forward, and a computable trip.
    bool isPlausible() const;
    bool operator==(const Sample&) const = default;
  };
  struct Estimate {
    int64_t offsetNs = 0;  // rig host time minus local host time
    int64_t roundTripNs = 0;
    int sampleCount = 0;
    bool isLocked = false;
    int64_t chosenAtNs = 0;

    // The largest error the chosen offset can have.
    int64_t uncertaintyNs() const { return roundTripNs / 2; }
    // Conversions wrap on overflow rather than fail: a host time that far off
    // is no time anyone shows.
    int64_t rigNs(int64_t localNs) const;
    int64_t localNs(int64_t rigNs) const;
    bool operator==(const Estimate&) const = default;
  };

  int64_t windowNs = 10'000'000'000;
  int capacity = 64;
  int64_t lockRoundTripNs = 100'000'000;
  int minimumSamples = 3;
  std::vector<Sample> samples;

  // Samples whose times run backwards, or whose differences overflow, are refused.
  void add(const Sample& sample);
  void reset() { samples.clear(); }
  int sampleCount() const { return static_cast<int>(samples.size()); }
  std::optional<Estimate> estimate(int64_t nowNs) const;
};

}  // namespace tavrin

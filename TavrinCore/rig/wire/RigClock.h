#pragma once

#include <cstdint>
#include <optional>

#include "TavrinCore/osc/OSCPacket.h"
#include "TavrinCore/platform/Json.h"

namespace tavrin {

// The next jump to announce (kind none, in song, to entry, stop: 0 to 3).
struct RigNextJump {
  int32_t kind = 0;
  int64_t atTick = 0;
  int32_t entry = -1;
  int64_t toTick = 0;
  static RigNextJump decode(const json::Reader& reader);
  json::Value encode() const;
  bool operator==(const RigNextJump&) const = default;
};

// The planned landing after a jump.
struct RigLanding {
  RigNextJump jump;
  int32_t fromEntry = -1;
  uint64_t id = 0;
  bool planned = true;
  static RigLanding decode(const json::Reader& reader);
  json::Value encode() const;
  bool operator==(const RigLanding&) const = default;
};

struct CountInState {
  int32_t beat = 0;
  int32_t beats = 0;
  int32_t beatsLeft = 0;
  double secondsLeft = 0;
  double beatFraction = 0;
  bool operator==(const CountInState&) const = default;
};

// The rig's transport clock as it is broadcast to satellites.
struct RigClock {
  struct Crossfade {
    int32_t fromEntry = 0;
    double fromSeconds = 0;
    int64_t fireHostNs = 0;
    double spanSeconds = 0;
    bool held = false;
    int64_t midpointHostNs() const;
    int64_t endHostNs() const;
    // A negative or not-a-number span reads as 0; "held" may be absent.
    static Crossfade decode(const json::Reader& reader);
    json::Value encode() const;
    bool operator==(const Crossfade&) const = default;
  };
  static constexpr double crossfadeSpanLimit = 600.0;

  uint64_t generation = 0;
  bool isPlaying = false;
  double anchorSeconds = 0;
  int64_t anchorHostNs = 0;
  int32_t songIndex = -1;
  int32_t pendingIndex = -1;
  uint32_t songRevision = 0;
  uint32_t setlistRevision = 0;
  double endSeconds = 0;
  bool isArmed = false;
  uint32_t sequence = 0;
  int32_t vampPartIndex = -1;
  int64_t countInFireHostNs = 0;
  int32_t countInBeats = 0;
  int64_t countInBeatNs = 0;
  int32_t loopCount = -1;
  int32_t loopPass = 0;
  RigNextJump nextJump;
  uint32_t upcomingRevision = 0;
  std::optional<RigLanding> landing;
  uint32_t messageSequence = 0;
  int64_t setStartHostNs = 0;
  std::optional<Crossfade> crossfade;

  double seconds(int64_t rigHostNs) const;
  bool isCountingIn() const;
  std::optional<CountInState> countIn(int64_t rigHostNs) const {
    // Inline for the common case of no count-in running: a reading per
    // screen frame asks.
    if (countInFireHostNs == 0 || rigHostNs >= countInFireHostNs) return std::nullopt;
    return countInRunning(rigHostNs);
  }

  OSCMessage oscMessage() const;
  // Reads "/tavrin/clock", also the shorter messages of older rigs; nothing
  // when the address differs or one of the first 11 readings is missing.
  static std::optional<RigClock> decode(const OSCMessage& message);

  // The JSON form: every field under its own name; "landing" and "crossfade"
  // are left out when there is none. Every other key is required.
  static RigClock decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const RigClock&) const = default;

 private:
  std::optional<CountInState> countInRunning(int64_t rigHostNs) const;
};

}  // namespace tavrin

#pragma once

#include <cstdint>
#include <optional>

#include "TavrinCore/transport/TransportStatus.h"

namespace tavrin {

// The jump that is pending between posting it to the renderer and its firing,
// and how a restage of the playing song goes along with it. Pure rules over
// what the engine posted and what the renderer reports; main thread.
struct PendingJump {
  int64_t targetFrame = 0;  // song frame the jump lands on
  int64_t fireAt = 0;       // output sample at which it fires

  // A staging request as posted.
  struct Request {
    int64_t stageID = 0;
    int32_t program = 0;
    int64_t targetFrame = 0;
    int64_t fireAt = 0;
    // The renderer's callback count read when the request was posted.
    int64_t postedAtCallbacks = 0;
    bool operator==(const Request&) const = default;
  };

  enum class RestagePlan { holdTheJump, intoTheJump, afterTheJump };

  // A jump held back while a restage (posted in its place) is installed.
  struct Held {
    enum class State { waiting, due, gone };

    Request jump;
    Request restage;

    State state(const TransportStatus& status) const;
    bool operator==(const Held&) const = default;
  };

  // 2 × lead + a tenth of a second of frames (rounded half away from zero).
  static int64_t holdDistance(int64_t lead, double sampleRate);
  // jumpFireAt is negative when the jump has no fire time.
  static RestagePlan restagePlan(int64_t jumpFireAt, int64_t now, int64_t lead, double sampleRate,
                                 bool jumpIsPosted);
  static std::optional<PendingJump> resolve(const std::optional<Request>& request,
                                            const TransportStatus& status);
  static std::optional<PendingJump> resolve(const std::optional<Request>& request,
                                            const std::optional<Held>& held,
                                            const TransportStatus& status);

  bool operator==(const PendingJump&) const = default;
};

}  // namespace tavrin

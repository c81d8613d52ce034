#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/transport/TransportStatus.h"

namespace tavrin {

// What the crossfade fader shows.
struct CrossfadeFaderState {
  enum class Phase { running, armed, ready };
  Phase phase = Phase::ready;
  // 0: all of the leaving song, 1: all of the incoming one.
  double position = 0.0;
  // The crossfade follows the fader, not its timed curve.
  bool held = false;
  std::string fromTitle;
  std::string intoTitle;
  // The travel is drawn mirrored (the crossfade runs right to left).
  bool flipped = false;
  // The running crossfade's fire sample; -1 otherwise.
  int64_t xID = -1;
  // A hardware launch waits out the pause after the last crossfade.
  bool parked = false;

  double screenPosition() const { return flipped ? 1.0 - position : position; }
  bool operator==(const CrossfadeFaderState&) const = default;
};

// The running crossfade between two songs and the crossfade fader.
class EngineCrossfade : public EngineCollaborator {
 public:
  // Pick-up window of a hardware control, in mix position.
  static constexpr double faderPickUpWindow = 0.03;
  // A move this far along the travel launches the next entry.
  static constexpr double faderLaunchThreshold = 0.1;
  // Pause after a crossfade before a hardware control may launch again.
  static constexpr double faderPauseSeconds = 1.5;

  EngineCrossfade(MultitrackEngine& engine, EngineContext& context);

  // What the fader shows; none while stopped or with nothing to crossfade into.
  std::optional<CrossfadeFaderState> crossfadeFaderState();
  bool crossfadeRunning();
  bool faderRestsRight() const { return faderRestRight_; }
  // A move of the fader: a mix position for on-screen and plain input, the
  // control's own travel for a hardware control (`pickUp`). True when it
  // held, armed or launched a crossfade.
  bool moveCrossfadeFader(double to, bool pickUp, std::optional<int64_t> press);
  // Hands a held crossfade back to its timed curve; true when one was held.
  bool releaseCrossfadeFader();

  // The same, on a status already read from the renderer.
  std::optional<CrossfadeFaderState> crossfadeFaderState(const TransportStatus& status);
  bool moveCrossfadeFader(const TransportStatus& status, double to, bool pickUp,
                          std::optional<int64_t> press);
  bool releaseCrossfadeFader(const TransportStatus& status);

  // The fader's view of what the renderer did.
  void syncCrossfadeFader(const TransportStatus& status);
  void crossfadeFaderEnded(const TransportStatus& status, int64_t endsSeen);
  void armedCrossfadeBegan(const TransportStatus& status);
  std::optional<int64_t> faderNextEntry() const;
  // Poll duty: an armed fader whose crossfade began holds it; one whose
  // cross-song jump went without a crossfade lets go.
  void releaseArmedFader(const TransportStatus& status);
  // A song took over without a crossfade: the fader is back at the left.
  void faderToLeft();

  // True only while the fader's launch selects the next entry.
  bool faderLaunch() const { return faderLaunch_; }

  // The fader's clock and the scheduler of its deferred park check
  // (replaceable, so that it can run on another clock).
  std::function<int64_t()> faderClock;
  std::function<void(double, std::function<void()>)> faderAfter;

  // Poll duties of the running crossfade, not built yet.
  void updateLiveCrossfade(const TransportStatus& /*status*/) {}
  void followCrossfadeFader(const TransportStatus& /*status*/) {}

 private:
  static bool running(const TransportStatus& status) {
    return status.isPlaying && status.retiringProgram >= 0 && status.crossfadePosition >= 0.0f;
  }
  void post(int64_t word);
  std::string entryTitle(int64_t index) const;
  std::string intoTitle(const TransportStatus& status);
  bool park(double position, double elapsed);

  struct PickUp {
    int64_t fire = 0;
    double value = 0.0;
  };
  struct Direction {
    int64_t fire = 0;
    bool flipped = false;
  };

  int64_t faderHeldFire_ = -1;
  std::optional<PickUp> faderPickUp_;
  bool faderArmed_ = false;
  double faderArmedPosition_ = 0.0;
  int64_t faderArmedBegunSeen_ = 0;
  std::optional<double> controllerLast_;
  std::optional<bool> controllerRest_;
  std::optional<Direction> controllerDirection_;
  bool faderRestRight_ = false;
  bool faderXStartRight_ = false;
  int64_t faderBegunSeen_ = 0;
  int64_t faderEndsSeen_ = 0;
  int64_t faderXEndedNs_ = 0;
  std::optional<int64_t> faderHoldPress_;
  std::optional<int64_t> faderLaunchBlockedPress_;
  std::optional<double> faderParked_;
  bool faderParkLogged_ = false;
  int64_t faderParkToken_ = 0;
  bool faderLaunch_ = false;
};

}  // namespace tavrin

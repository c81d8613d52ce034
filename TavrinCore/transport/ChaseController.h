#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "TavrinCore/sync/SyncSettings.h"
#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/sync/TimecodePlan.h"
#include "TavrinCore/sync/TimecodeRate.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/transport/TransportStatus.h"

namespace tavrin {

enum class ChaseState { offline = 0, waiting = 1, chasing = 2, locked = 3 };

std::optional<ChaseState> chaseState(int64_t raw);
// "Offline", "Waiting", "Chasing", "Locked".
const char* label(ChaseState state);

// One reading of the master: where it stood, as a song frame, at an output sample.
struct ChaseObservation {
  double songFrame = 0;
  int64_t outputSample = 0;
  uint64_t hostTime = 0;
  bool running = true;
  int64_t masterFrameCount = 0;
  TimecodeRate masterRate = TimecodeRate::fps30;
  double offsetSeconds = 0;

  bool operator==(const ChaseObservation&) const = default;
};

struct ChaseAction {
  enum class Kind { locate, correct, select, none, stop };
  Kind kind = Kind::none;
  int64_t songFrame = 0;
  int64_t fireAt = 0;
  int64_t entry = 0;

  static ChaseAction locate(int64_t songFrame, int64_t fireAt) {
    return {Kind::locate, songFrame, fireAt, 0};
  }
  static ChaseAction correct(int64_t songFrame, int64_t fireAt) {
    return {Kind::correct, songFrame, fireAt, 0};
  }
  static ChaseAction select(int64_t entry) { return {Kind::select, 0, 0, entry}; }
  static ChaseAction none() { return {}; }
  static ChaseAction stop() { return {Kind::stop, 0, 0, 0}; }

  bool isLocate() const { return kind == Kind::locate; }
  bool operator==(const ChaseAction&) const = default;
};

struct ChaseContext {
  TransportStatus transport;
  // Not owned: the caller keeps the map alive for the call.
  const TempoMap* tempoMap = &TempoMap::defaultMap();
  double sampleRate = 48000;
  int64_t ioBufferFrames = 512;
  int64_t songLengthFrames = 0;
  const std::vector<TimecodePlan::Stretch>* stretches = nullptr;
  std::optional<int64_t> entry;

  int64_t nowSample() const { return transport.lastRenderSample + transport.lastRenderFrames; }
};

struct ChaseStatus {
  ChaseState state = ChaseState::offline;
  bool freewheeling = false;
  bool masterRunning = false;
  std::optional<double> errorFrames;
  std::optional<double> fittedErrorFrames;
  std::optional<double> driftPpm;
  int64_t lastMasterFrameCount = -1;
  TimecodeRate lastMasterRate = TimecodeRate::fps30;
  int64_t observations = 0;
  int64_t locates = 0;
  int64_t corrections = 0;
  int64_t dropouts = 0;
  int64_t refinements = 0;
  int64_t selects = 0;
  int pendingKind = 0;
  int64_t pendingFireAt = -1;
  int64_t pendingTarget = 0;
  int64_t lastFireAt = -1;
  uint64_t lastObservationHost = 0;
  // Readings refused because a sample count they gave was out of range.
  int64_t refusedReadings = 0;

  std::optional<Timecode> lastMaster() const;
  bool operator==(const ChaseStatus&) const = default;
};

// Decides how the transport follows an outside timecode master. No thread,
// no lock, no allocation after construction: the owner serialises calls.
// Sample arithmetic that would leave 64 bits (or is not finite) is refused:
// the reading is ignored and counted, never turned into a wild seek.
class ChaseController {
 public:
  static constexpr int windowCapacity = 512;
  static constexpr int64_t noRefine = -(int64_t{1} << 60);

  explicit ChaseController(const SyncSettings::Input& settings = {});

  const SyncSettings::Input& settings() const { return settings_; }
  void setSettings(const SyncSettings::Input& settings);
  const ChaseStatus& status() const { return status_; }

  void reset();
  ChaseAction observe(const ChaseObservation& observation, const ChaseContext& context);
  ChaseAction tick(uint64_t nowHost, const ChaseContext& context);

  static std::optional<int64_t> nextLineSample(const ChaseContext& context,
                                               const Quantization& quantization, int64_t earliest);

  double leadSeconds = 0.08;
  double maxPrerollSeconds = 10.0;
  double maxCorrectionWaitSeconds = 8.0;
  double windowSeconds = 1.0;
  double refineThresholdSeconds = 0.0005;
  double refineIntervalSeconds = 0.25;
  double selectWaitSeconds = 5.0;
  // Host ticks to nanoseconds: numerator ÷ denominator.
  double hostNanosPerTick = 1.0;

  int windowCount() const { return windowCount_; }

 private:
  struct Candidate {
    int64_t entry = 0;
    int64_t fixes = 0;
  };
  struct Fit {
    std::optional<double> fitted;
    std::optional<double> drift;
    bool confident = false;
  };

  void settle(const ChaseContext& context);
  void clearPending();
  std::optional<ChaseAction> selectEntry(const ChaseObservation& o, const ChaseContext& c);
  ChaseAction locate(const ChaseObservation& o, const ChaseContext& c, bool relocate);
  ChaseAction refine(const ChaseObservation& o, const ChaseContext& c);
  ChaseAction chaseWhilePlaying(const ChaseObservation& o, const ChaseContext& c);
  void append(int64_t sample, double error);
  Fit fit(int64_t now, double sampleRate) const;
  std::optional<int64_t> correctionLine(const ChaseContext& c) const;
  int64_t lead(const ChaseContext& c) const;

  SyncSettings::Input settings_;
  ChaseStatus status_;
  int64_t lastRefineSample_ = noRefine;
  std::optional<Candidate> selectCandidate_;
  std::optional<int64_t> selectedEntry_;
  std::optional<int64_t> selectedFrom_;
  int64_t selectedAt_ = 0;
  std::vector<int64_t> samples_;
  std::vector<double> errors_;
  int windowStart_ = 0;
  int windowCount_ = 0;
  std::optional<ChaseObservation> last_;
  int consecutiveLarge_ = 0;
  int64_t anchorSeen_ = INT64_MIN;
  int64_t settleUntilSample_ = -1;
};

}  // namespace tavrin

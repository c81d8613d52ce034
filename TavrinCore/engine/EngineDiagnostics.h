#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/setlist/SongEnd.h"

namespace tavrin {

// The seeded generator of the seek stress test: SplitMix64, so a seed
// repeats a run exactly.
struct SplitMix64 {
  uint64_t state = 0;
  uint64_t next() {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

// The diagnostics window's tools: the seek stress test, the play latency
// report, clearing the log; and claiming the folder of a new document.
class EngineDiagnostics : public EngineCollaborator {
 public:
  EngineDiagnostics(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  struct StressResult {
    int64_t id = 0;
    int64_t targetBar = 0;
    double targetSeconds = 0;
    std::optional<int64_t> maxDeltaFrames;
    float holdPeakDb = 0;
    double positionAfterDwell = 0;
    std::optional<int64_t> startLatencyFrames;
    int64_t fireSample = -1;
    int64_t requestedSample = -1;
    bool operator==(const StressResult&) const = default;
  };
  using StressDone = std::function<void(std::vector<StressResult>)>;

  // How long a seek may take to reach the renderer before the run goes on.
  static constexpr double seekTimeoutSeconds = 20.0;
  static constexpr double seekCheckSeconds = 0.01;

  // Seeks to random bars of the current song while it plays, one after the
  // other on the main queue; `done` gets the measurements in seek order. A
  // run while one is under way, or without a song, ends at once with none.
  void runSeekStress(int64_t iterations, double settle, double dwell, uint64_t seed,
                     StressDone done);

  // The first audio's offset in frames from the fire sample of the last
  // play; the first time for a play it also logs the play's timing.
  std::optional<int64_t> logPlayLatency(const TransportStatus& status);
  // A new play is reported again.
  void resetPlayReport() { startReported_ = false; }
  // The song end of the current song's entry in `setlist`.
  std::optional<SongEnd> currentEntryEnd(const Setlist& setlist) const;
  void clearLog();

  // Claims a folder for a new document of `kind` ("setlist", "song"): a
  // missing folder is made with its parents, an empty one (hidden files
  // aside) is taken, anything else is refused with a message naming it.
  static void prepareNewFolder(const std::filesystem::path& folder, const std::string& kind);

 private:
  struct Run;
  void stressStep(const std::shared_ptr<Run>& run);
  void stressWait(const std::shared_ptr<Run>& run, int64_t before, int64_t deadlineNs);
  void stressMeasure(const std::shared_ptr<Run>& run);
  void stressFinish(const std::shared_ptr<Run>& run);
  // The spread of the live track rings around the transport, while playing.
  std::optional<int64_t> ringSpread(const TransportStatus& status) const;

  bool startReported_ = false;
};

}  // namespace tavrin

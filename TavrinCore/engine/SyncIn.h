#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/Semaphore.h"
#include "TavrinCore/platform/audiodevice/AudioInputTap.h"
#include "TavrinCore/realtime/AtomicFloat.h"
#include "TavrinCore/realtime/AtomicInt64.h"
#include "TavrinCore/realtime/SPSCRing.h"
#include "TavrinCore/sync/LTCDecoder.h"
#include "TavrinCore/sync/MIDISyncInput.h"
#include "TavrinCore/sync/SyncSettings.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/sync/TimecodePlan.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/transport/ChaseController.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/transport/TransportRenderer.h"

namespace tavrin {

// Makes the transport follow an outside timecode master: LTC read from an
// input channel (fed by the input tap on the audio input thread) or MTC from
// the MIDI sync input. A thread of its own ("Tavrin chase") turns readings
// into positions on the output clock, lets the chase controller decide and
// hands every action to the engine's callback.
//
// Threads: the audio input thread only runs processInput (no lock, no
// allocation); the chase thread runs the passes; everything else is the main
// thread's. The lock guards the context, the status and the controller and is
// never held across the action callback.
class SyncIn {
 public:
  static constexpr int64_t fixCapacity = 1024;

  struct LTCFix {
    int64_t frameCount = 0;
    double inputSample = 0;
    uint64_t hostTime = 0;
    double samplesPerFrame = 0;
  };

  struct Context {
    struct Chained {
      int64_t program = -1;
      std::optional<int64_t> entry;
      TimecodeDomain timecode = TimecodeDomain::defaultDomain();
      TempoMap tempoMap;
      int64_t songLengthFrames = 0;
    };

    SyncSettings::Input settings;
    TempoMap tempoMap;
    TimecodeDomain timecode = TimecodeDomain::defaultDomain();
    double sampleRate = 48000;
    int64_t ioBufferFrames = 512;
    int64_t songLengthFrames = 0;
    double inputLatencySeconds = 0;
    double outputLatencySeconds = 0;
    int64_t inputChannels = 0;
    double inputSampleRate = 0;
    std::vector<TimecodePlan::Stretch> stretches;
    std::optional<int64_t> entry;
    int64_t program = -1;
    std::optional<Chained> chained;

    // The context to chase while the renderer plays `liveProgram`: the
    // chained song once the renderer has moved on to it.
    Context live(int32_t liveProgram) const;
  };

  struct Status {
    ChaseStatus chase;
    ChaseSource source = ChaseSource::off;
    std::optional<double> errorMs;
    std::optional<double> fittedErrorMs;
    bool inputActive = false;
    int64_t inputChannels = 0;
    int64_t ltcChannel = 0;
    int64_t ltcFramesDecoded = 0;
    int64_t ltcSyncErrors = 0;
    int64_t ltcGlitches = 0;
    float ltcInputPeak = 0;
    std::optional<double> ltcSpeedPercent;
    int64_t ltcLastFrameCount = -1;
    std::optional<TimecodeRate> ltcDetectedRate;
    bool ltcRateMismatch = false;
    std::optional<std::string> midiSourceName;
    int64_t mtcSequences = 0;
    int64_t mtcErrors = 0;
    int64_t mtcJumps = 0;
    int64_t midiMessages = 0;
    int64_t actionsIssued = 0;
    std::string lastAction;
    double inputLatencyMs = 0;
    double outputLatencyMs = 0;
    // Actions whose stage request the streamer refused: nothing was sent.
    int64_t droppedActions = 0;

    bool operator==(const Status&) const = default;
  };

  explicit SyncIn(MIDISyncInput* midi = nullptr,
                  const HostClock& clock = SystemHostClock::shared());
  ~SyncIn();
  SyncIn(const SyncIn&) = delete;
  SyncIn& operator=(const SyncIn&) = delete;

  // Stops any running thread, then starts the chase thread for the renderer.
  void start(TransportRenderer& renderer);
  // Ends the chase thread and waits until it has finished.
  void stop();
  bool isRunning() const { return thread_.joinable(); }
  // Stores the renderer without a thread (passes are then run by hand).
  void attach(TransportRenderer& renderer);

  void update(const Context& context);
  Context currentContext() const;
  void reset();

  // Audio input thread: `count` samples of the LTC channel.
  void processInput(const float* samples, int64_t count, int64_t sampleTime,
                    uint64_t hostTime) noexcept;

  // One pass of the chase thread at host time `nowHost`.
  void process(uint64_t nowHost);

  Status readStatus() const;
  void setOnAction(std::function<void(const ChaseAction&)> onAction);
  MIDISyncInput* midi() const { return midi_; }
  // The handler an input tap calls with the LTC channel: processInput. The
  // tap reads its channel from ltcChannel(), which update() keeps current.
  AudioInputTap::Handler tapHandler();
  AtomicInt64& ltcChannel() { return ltcChannel_; }

  // Carries an action into the transport: the stage id used, or 0. A seek is
  // sent only when the streamer accepted its stage request; otherwise the
  // action is dropped and counted in `dropped` (when given).
  static int64_t apply(TransportRenderer& renderer, StemStreamer& streamer,
                       const StemProgram* program, bool playing, uint64_t hostTime,
                       const ChaseAction& action, int64_t* dropped = nullptr);

  // "locate → 1200 @ 48000", "select → song 3", "stop".
  static std::string describe(const ChaseAction& action);
  static int64_t configWord(const Context& context);

 private:
  void loop();
  void deliver(const ChaseAction& action);
  ChaseContext chaseContext(const Context& live, const TransportStatus& transport) const;
  std::optional<ChaseObservation> fromFix(const LTCFix& fix, const Context& live,
                                          const TransportStatus& transport) const;
  std::optional<ChaseObservation> fromMTC(const MTCObservation& mtc, const Context& live,
                                          const TransportStatus& transport) const;

  LTCDecoder ltcDecoder_;
  MIDISyncInput* midi_;
  const HostClock& clock_;
  ChaseController controller_;
  SPSCRing<LTCFix> ltcFixes_{fixCapacity, LTCFix{}};
  Semaphore wake_;
  std::function<void(const ChaseAction&)> onAction_;
  AtomicInt64 ltcChannel_{0};
  AtomicInt64 ltcConfigWord_{0};
  int64_t adoptedConfigWord_ = 0;
  AtomicFloat inputPeak_;
  AtomicInt64 ltcFrames_{0};
  AtomicInt64 ltcErrors_{0};
  AtomicInt64 ltcGlitches_{0};
  AtomicFloat ltcBitPeriod_;
  AtomicFloat ltcNominalBitPeriod_;
  AtomicInt64 ltcDetectedRateIndex_{-1};
  AtomicInt64 inputCallbacks_{0};
  mutable std::mutex lock_;
  Context context_;
  Status status_;
  TransportRenderer* renderer_ = nullptr;
  std::thread thread_;
  std::atomic<bool> running_{false};
  ChaseSource lastSource_ = ChaseSource::off;
};

}  // namespace tavrin

#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "TavrinCore/audio/ClickSynth.h"
#include "TavrinCore/audio/KeyboardSynth.h"
#include "TavrinCore/guide/GuideSynth.h"
#include "TavrinCore/guide/GuideTables.h"
#include "TavrinCore/players/SoundCheckClip.h"
#include "TavrinCore/realtime/AtomicFloat.h"
#include "TavrinCore/realtime/AtomicInt64.h"
#include "TavrinCore/realtime/HandOver.h"
#include "TavrinCore/realtime/SPSCRing.h"
#include "TavrinCore/realtime/SeqLocked.h"
#include "TavrinCore/sync/LTCSynth.h"
#include "TavrinCore/sync/MIDIEventQueue.h"
#include "TavrinCore/sync/SyncEvent.h"
#include "TavrinCore/transport/HostTimeAnchor.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/transport/SyncOutScheduler.h"
#include "TavrinCore/transport/TransportClock.h"
#include "TavrinCore/transport/TransportCommand.h"
#include "TavrinCore/transport/TransportConfig.h"
#include "TavrinCore/transport/TransportStatus.h"

namespace tavrin {

class OutputTap;

// The heart of Play: run once per output buffer on the audio IO thread, it
// turns the commands it was sent into a sample-exact timeline and fills the
// device's channels with the staged stems, count-in, click, spoken guide,
// keyboard sound and sound-check clip. It never allocates, locks, waits, logs
// or touches a file: commands come through a ring, objects through hand-over
// slots, numbers through atomics, and everything it writes back is a
// sequence-locked status, atomics and a ring of stamped MIDI events.
//
// Threads: the main thread pushes commands, posts objects, writes gains and
// routings, and reads status and acknowledgements; only the audio IO thread
// calls render().
class TransportRenderer {
 public:
  static constexpr int64_t maxFrames = 16384;
  static constexpr int maxChannels = 64;
  static constexpr size_t maxTracks = 512;
  static constexpr int64_t commandCapacity = 256;
  static constexpr size_t markerCapacity = 64;
  static constexpr size_t syncCapacity = 512;

  struct CountInTail {
    int64_t fireAt = 0;
    int64_t beats = 0;
    double beatFrames = 0.0;
    int64_t perBar = 1;
  };

  // The program that was live before a seek or chain with a crossfade: it
  // keeps sounding from its own stream set while it fades out under the new
  // one, on an automatic curve or following the crossfade fader.
  struct Retiring {
    StreamSet* set = nullptr;
    const StemProgram* program = nullptr;
    size_t trackCount = 0;
    const TransportConfig* config = nullptr;
    MixBox* mix = nullptr;
    int64_t fireSample = 0;
    int64_t endSample = 0;
    int64_t fireSongFrame = 0;
    int64_t limitSample = 0;
    int64_t timedEndSample = 0;
    int64_t middleSample = 0;
    bool held = false;
    double heldT0 = 0.0;
    double heldT1 = 0.0;
    int64_t heldFrom = 0;
    int64_t heldFrames = 1;
    int64_t faderApplied = 0;
    int64_t curveFrom = 0;
    double curveStart = 0.0;
    bool armedStart = false;
  };
  // A held crossfade is drawn to its end over this last stretch before its
  // limit, so the outgoing program is silent when its material runs out.
  static constexpr double heldCloseSeconds = 0.05;

  explicit TransportRenderer(double sampleRate);
  ~TransportRenderer();
  TransportRenderer(const TransportRenderer&) = delete;
  TransportRenderer& operator=(const TransportRenderer&) = delete;

  // ---- Main thread ----

  // False when 256 commands are still unread: the command was not delivered
  // and the caller must decide what to do (it is never assumed sent).
  [[nodiscard]] bool push(const TransportCommand& command) { return commands_.push(command); }

  // Hand-over slots. Each posted object stays alive, owned here on the main
  // side, until the render thread acknowledges a newer one; then it is freed
  // by the next post or collect() on this thread, never on the render thread.
  void publish(std::shared_ptr<const TransportConfig> config);
  void publish(std::shared_ptr<const GuideTables> guides);
  void publish(std::shared_ptr<const SoundCheckClip> clip);
  // Frees what the acknowledgements have released.
  void collect();
  size_t retainedConfigs() const { return configs_.retained(); }
  size_t retainedGuides() const { return guides_.retained(); }
  size_t retainedSoundChecks() const { return soundChecks_.retained(); }
  // Mix boxes posted in configurations, kept until no acknowledgement shows
  // them: a replaced box may still ring out as the tail.
  size_t retainedBoxes() const { return boxes_.size(); }

  // Resets the renderer for a new song's streamer (or none). Only while no
  // callback runs.
  void attach(StemStreamer* streamer);
  // The program installed at attach: its per-track gains, or null.
  const StemProgram* installedProgram() const { return installedProgram_.get(); }

  // Set before audio runs: the mix bus goes to this tap (the peak meter).
  void setOutputTap(OutputTap* tap) { tap_ = tap; }

  // Crossfade fader words (stored into crossfadeFader): a position for the
  // crossfade that began at `fireSample`, or an armed one for the next
  // crossfade to begin.
  static int64_t faderValue(int64_t fireSample, double position, bool release);
  static int64_t armedFaderValue(double position);

  TransportStatus readStatus() const { return status.read(); }
  MIDIEventQueue& midiEvents() { return midi_; }

  // ---- Audio IO thread: no allocation, no locks, no waiting ----

  // The output rate in use (the installed configuration's).
  double sampleRate() const noexcept { return sampleRate_; }

  // Fills `channels` buffers of `frames` frames, starting at `sampleTime` on
  // the renderer's timeline, stamped with the host time of the buffer.
  void render(int64_t sampleTime, uint64_t hostTime, int64_t frames, float* const* outputs,
              int64_t channels) noexcept;
  // The older three-buffer entry: left, right and the LTC channel.
  void render(int64_t sampleTime, uint64_t hostTime, int64_t frames, float* left, float* right,
              float* ltcOut) noexcept;

  // Render-side state, for tests and diagnostics while no callback runs.
  const std::optional<CountInTail>& countInTail() const { return countInTail_; }
  int64_t guideLand() const { return guideLand_; }
  int64_t guideLatchOnset() const { return guide_.latchOnset(); }
  const std::optional<Retiring>& retiring() const { return retiring_; }

  // ---- Shared words ----
  SeqLocked<TransportStatus> status;
  AtomicInt64 callbacksStarted;
  AtomicInt64 callbacksFinished;
  AtomicInt64 configAck;
  AtomicInt64 guideAck;
  AtomicInt64 soundCheckAck;
  AtomicInt64 soundCheckPlayed;
  AtomicInt64 mixAck;
  AtomicInt64 tailAck;
  AtomicInt64 retireConfigAck;
  AtomicInt64 retireMixAck;
  AtomicInt64 chainsCut;
  AtomicInt64 chainsCutAck;
  AtomicInt64 crossfadeFader;
  AtomicFloat clickGain;
  AtomicInt64 clickRouting;
  AtomicFloat guideGain;
  AtomicInt64 guideRouting;
  std::array<AtomicFloat, maxChannels> outputGains;
  std::array<AtomicFloat, maxChannels> outputPeaks;
  AtomicFloat peakCurrent;
  AtomicFloat peakHold;
  KeyboardSynth keyboard;

 private:
  void renderBlock(int64_t start, uint64_t hostTime, int64_t frames, float* const* outputs,
                   int channels, bool countChannels) noexcept;
  void takeSlots() noexcept;
  void install(const TransportConfig* config) noexcept;
  void take(const TransportCommand& command) noexcept;
  struct Due {
    const TransportCommand* command = nullptr;
    int64_t at = 0;
  };
  Due chooseDue(int64_t start, int64_t end) noexcept;
  void fire(TransportCommand command, int64_t at, int64_t blockStart, uint64_t hostTime) noexcept;
  bool takeStage(AtomicInt64& word, int64_t stageID, StreamSet*& set) noexcept;
  void installSet(StreamSet* set, int64_t at) noexcept;
  void noteFire(const TransportCommand& command, int64_t at, int64_t blockStart,
                uint64_t hostTime) noexcept;

  struct Outgoing {
    StreamSet* set = nullptr;
    const StemProgram* program = nullptr;
    const TransportConfig* config = nullptr;
    MixBox* mix = nullptr;
    int64_t songFrame = 0;
  };
  void beginRetiring(const TransportCommand& command, int64_t at, const Outgoing& out) noexcept;
  void followFader(int64_t start, int64_t frames) noexcept;
  void endRetiring(int64_t at, bool natural) noexcept;
  double heldPosition(const Retiring& r, int64_t t, bool closeOut) const noexcept;
  double position(const Retiring& r, int64_t t) const noexcept;
  // The equal-power gains of both programs at a sample: incoming and outgoing.
  struct Fade {
    int64_t at;
    float in, out;
  };
  Fade fadeGains(const Retiring& r, int64_t s) noexcept;
  // Whenever the crossfade's course changes (begin, end, fader, rate).
  void forgetFades() noexcept;
  void renderRetiring(const Retiring& r, int64_t start, int64_t frames, float* const* outputs,
                      int channels, int64_t offset) noexcept;

  void renderSpan(int64_t start, int64_t frames, float* const* outputs, int channels,
                  int64_t offset) noexcept;
  void renderPendingCountIn(const TransportCommand& play, int64_t start, int64_t frames,
                            float* const* outputs, int channels, int64_t offset) noexcept;
  MixBox* usedBox() const noexcept;
  float renderBoxTrack(MixBox::Track& track, MixBox& box, TrackRing& ring,
                       const GainEnvelopeTable* envelopes, size_t slot, int64_t songFrame,
                       int64_t frames, float* const* outputs, int channels, int64_t offset,
                       int64_t routing, bool crossfading, float gainFrom, float gainTo) noexcept;
  float processBoxTrack(MixBox::Track& track, MixBox& box, float a, float b, int64_t frames,
                        int64_t routing, float* const* outputs, int channels,
                        int64_t offset) noexcept;
  void clearBuses(MixBox& box, int64_t frames) noexcept;
  void renderBuses(MixBox& box, int64_t frames, float* const* outputs, int channels,
                   int64_t offset) noexcept;
  void renderTail(int64_t frames, float* const* outputs, int channels, int64_t offset) noexcept;
  void ringOut(MixBox& box, int64_t frames, float* const* outputs, int channels,
               int64_t offset) noexcept;
  float renderEnvelopedTrack(size_t slot, const GainEnvelopeTable& envelopes, TrackRing& ring,
                             int64_t songFrame, int64_t frames, float* const* outputs, int channels,
                             int64_t offset, int64_t first, int64_t count, bool crossfading,
                             float gainFrom, float gainTo) noexcept;
  void stampSyncEvents(int64_t start, int64_t end, uint64_t hostTime) noexcept;
  void publishStatus(int64_t start, int64_t frames, uint64_t hostTime) noexcept;

  double sampleRate_;
  SPSCRing<TransportCommand> commands_;
  MIDIEventQueue midi_;
  HandOver<TransportConfig> configs_;
  HandOver<GuideTables> guides_;
  HandOver<SoundCheckClip> soundChecks_;
  OutputTap* tap_ = nullptr;
  std::shared_ptr<StemProgram> installedProgram_;  // main side
  std::vector<std::shared_ptr<MixBox>> boxes_;     // main side

  // Render-side state.
  StemStreamer* streamer_ = nullptr;
  StreamSet* live_ = nullptr;
  const StemProgram* program_ = nullptr;
  size_t trackCount_ = 0;
  const TransportConfig* config_ = nullptr;
  MixBox* mix_ = nullptr;
  MixBox* tail_ = nullptr;
  int64_t tailRemaining_ = 0;
  std::optional<Retiring> retiring_;
  // The last two fade gains computed: both programs ask for the same samples
  // in a span, and a span ends where the next begins, so each sample's
  // sine and cosine are taken once.
  Fade fades_[2] = {{kNoFade, 1.0f, 1.0f}, {kNoFade, 1.0f, 1.0f}};
  size_t nextFade_ = 0;
  static constexpr int64_t kNoFade = INT64_MIN;
  const TransportConfig* lastSlotSeen_ = nullptr;
  const GuideTables* guideTables_ = nullptr;
  const SoundCheckClip* soundCheck_ = nullptr;
  int64_t soundCheckPos_ = 0;

  std::optional<TransportCommand> pendingPlay_;
  std::optional<TransportCommand> pendingStop_;
  std::optional<TransportCommand> pendingSeek_;
  std::optional<TransportCommand> pendingChain_;
  bool seekDeferralCounted_ = false;
  bool chainDeferralCounted_ = false;
  bool isPlaying_ = false;
  int64_t anchorSample_ = 0;
  int64_t anchorSongFrame_ = 0;
  uint64_t generation_ = 0;
  std::optional<CountInTail> countInTail_;
  int64_t loopEchoFrame_ = std::numeric_limits<int64_t>::min();
  int32_t loopEchoWord_ = -1;
  int64_t guideLand_ = 0;

  int64_t expectedNextSample_ = std::numeric_limits<int64_t>::min();
  std::optional<HostTimeAnchor> baseAnchor_;
  bool cut_ = false;
  std::array<float, maxTracks> previousGains_;
  std::array<float, maxChannels> previousOutputGains_;
  std::unique_ptr<float[]> ltcScratch_;
  std::unique_ptr<float[]> clickL_;
  std::unique_ptr<float[]> clickR_;
  std::unique_ptr<float[]> guideBuf_;
  std::array<float*, 3> legacyTable_{};
  SyncEventBuffer<syncCapacity> syncBuffer_;
  SyncEventBuffer<markerCapacity> markerBuffer_;
  SyncOutScheduler scheduler_;
  LTCSynth ltc_;
  ClickSynth click_;
  GuideSynth guide_;
  TransportStatus st_;
};

}  // namespace tavrin

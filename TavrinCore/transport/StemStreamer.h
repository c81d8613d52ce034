#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TavrinCore/platform/Semaphore.h"
#include "TavrinCore/realtime/AtomicInt64.h"
#include "TavrinCore/realtime/SPSCRing.h"
#include "TavrinCore/transport/StemProgram.h"
#include "TavrinCore/transport/StreamSet.h"

namespace tavrin {

class TransportConfig;

// Keeps the track rings of one installed song filled from disk, so that the
// render callback never touches a file. The engine registers the song's
// tracks as a program, starts the reader thread "Tavrin stem reader" and asks
// it to stage the program at a song frame before each seek or chain; the
// reader picks a free stream set, resets its rings there, pre-reads the start
// and offers the set to the renderer through a stage word. From then on every
// pass tops up the sets that are live, offered or retiring.
//
// Stage word: bit 0 ready, bit 1 taken, bits 2-3 the set index, bits 4 and
// up the stage id. Only the reader stores a ready word (or withdraws it by
// compare-and-swap); the renderer moves it to taken and back to 0.
//
// Threads: the main thread calls the public interface; the reader thread
// stages and fills; the render thread only reads rings and moves stage words.
// `lock_` guards the program list, the programs' sources and the error list;
// the render thread never takes it.
class StemStreamer {
 public:
  static constexpr int setCount = 4;
  static constexpr int64_t readyBit = 1;
  static constexpr int64_t takenBit = 2;
  static constexpr int64_t requestSlots = 64;
  static constexpr int64_t blockFrames = 16384;
  static constexpr int64_t prefillFrames = 8192;
  // Reader lines waiting for the engine; more are counted, not kept.
  static constexpr size_t errorCap = 256;

  // kind 0: a seek (stageState); any other kind: a chain (chainState).
  struct StageRequest {
    int64_t kind = 0;
    int64_t stageID = 0;
    int64_t programID = 0;
    int64_t songFrame = 0;
    const TransportConfig* configPointer = nullptr;
  };

  explicit StemStreamer(double sampleRate);
  ~StemStreamer();
  StemStreamer(const StemStreamer&) = delete;
  StemStreamer& operator=(const StemStreamer&) = delete;

  static int64_t stageWord(int64_t stageID, int setIndex) {
    return stageID * 16 + static_cast<int64_t>(setIndex) * 4 + readyBit;
  }
  static int64_t stageIDOf(int64_t word) { return word >> 4; }
  static int setIndexOf(int64_t word) { return static_cast<int>((word >> 2) & 3); }
  static bool isEmptyWord(int64_t word) { return (word & (readyBit | takenBit)) == 0; }

  // ---- Main thread ----
  void start();
  // Ends the reader thread after its current pass (no time limit).
  void stop();
  bool isRunning() const { return thread_.joinable(); }

  std::shared_ptr<StemProgram> addProgram(std::vector<StemSource> sources);
  // A program with `tracks` slots and no sources (nothing to read).
  std::shared_ptr<StemProgram> addProgram(size_t tracks);
  void removeProgram(const StemProgram* program);
  // The first program of the list, or null.
  std::shared_ptr<StemProgram> firstProgram() const;
  // Replaces one source of a program while it plays; the reader takes it at
  // its next pass, from each ring's write position on.
  void replaceSource(const StemProgram& program, size_t index, StemSource source);

  // Queues a staging of the program at a song frame; the id of the staging,
  // or none when the request ring was full (that staging never happens).
  std::optional<int64_t> stage(int64_t kind, const StemProgram& program, int64_t songFrame,
                               std::shared_ptr<const TransportConfig> config = nullptr);

  // Lets go of held configurations that no pending staging, offered set or
  // acknowledgement can still use.
  void releaseHeldConfigs(int64_t configAck, int64_t retireConfigAck = 0);
  std::vector<std::shared_ptr<const TransportConfig>> heldConfigList() const;

  // The furthest song frame every one of the first `tracks` rings of the live
  // set can hold material up to now; none without a live set or rings.
  std::optional<int64_t> liveHorizon(size_t tracks);

  // The reader's error lines since the last call.
  std::vector<std::string> takeErrors();

  // ---- Offering side (the reader thread, or a test standing in for it) ----
  void offer(bool chain, int64_t stageID, int setIndex, int64_t songStartFrame,
             const StemProgram* program, const TransportConfig* config);

  // ---- Reader thread (public so tests can drive it without the thread) ----
  // One wake of the reader: drain requests, stage the newest of each kind,
  // then one fill pass.
  void runOnce();
  void fill();
  // Writes the next block of a track's material into its ring: true when the
  // ring's write frame advanced.
  bool readChunk(TrackRing& ring, const StemSource& source);

  // Length of a file of n frames once played through a live spec.
  static int64_t conformedFrames(int64_t frames, const LiveSpec* spec, double rate);
  // The song frame at which a source's material ends, every file counted at
  // its conformed length.
  static int64_t conformedMaterialEnd(const StemSource& source);

  // Converts an audio file to `rate` once into `folder` and returns the
  // converted 32-bit float CAF; an unchanged source is converted only once.
  // Throws the file layer's AudioFileError when the source cannot be opened,
  // read or written, and SongFile::LoadError-style Error "Cannot convert …"
  // when no converter can be made.
  static std::filesystem::path convertedFile(const std::filesystem::path& source, double rate,
                                             const std::filesystem::path& folder,
                                             const std::function<void(double)>& progress = {});

  StreamSet& set(int index) { return *sets_[static_cast<size_t>(index & 3)]; }
  const double sampleRate;
  // Three seconds of frames per ring.
  const int64_t ringCapacity;

  AtomicInt64 stageState;
  AtomicInt64 chainState;
  AtomicInt64 liveSet;
  // Index + 1 of the set being faded out (0: none).
  AtomicInt64 retireState;
  AtomicInt64 nextStageID;
  AtomicInt64 handledStageID;
  AtomicInt64 stagingsCompleted;
  // Stagings dropped for want of a free set or of their program, or given
  // up while waiting for a taken word when the streamer stopped.
  AtomicInt64 stagingsDropped;
  // Error lines left out because the engine had not taken the earlier ones.
  AtomicInt64 errorsDropped;
  // Times a staging found its word still taken by the renderer and waited.
  AtomicInt64 takenWaits;

 private:
  struct Held {
    std::shared_ptr<const TransportConfig> config;
    int64_t stageID = 0;
  };
  void run();
  void stageSet(const StageRequest& request);
  std::shared_ptr<StemProgram> program(int64_t id) const;
  std::shared_ptr<const std::vector<StemSource>> sourcesOf(const StemProgram& program) const;
  void prefill(StreamSet& set, const std::vector<StemSource>& sources, int64_t minimum);
  void topUp(StreamSet& set, const std::vector<StemSource>& sources);
  void addPartner(TrackRing& ring, const StemSource& source, const CrossfadeSpan& span,
                  int64_t from, int64_t count);
  LiveStretch& liveStretch(std::unique_ptr<LiveStretch>& slot, double semitones, int channels);
  // A failed read of a file: one line until the file reads again.
  void report(StemFile& file, std::string line);

  std::array<std::unique_ptr<StreamSet>, setCount> sets_;
  std::vector<Held> held_;  // main thread only
  AtomicInt64 nextProgramID_;
  SPSCRing<StageRequest> requests_;
  Semaphore wake_;
  std::thread thread_;
  std::atomic<bool> running_{false};

  mutable std::mutex lock_;  // programs_, their sources, errors_; never on the render thread
  std::vector<std::shared_ptr<StemProgram>> programs_;
  std::vector<std::string> errors_;

  // Reader thread only: the block being built and the crossfade gains of its
  // frames, made once so a block allocates nothing.
  std::unique_ptr<float[]> block_[2];
  std::unique_ptr<float[]> gainA_;
  std::unique_ptr<float[]> gainB_;
  // The programs of the sets, kept alive while a set may still be filled.
  std::array<std::shared_ptr<StemProgram>, setCount> setPrograms_;
};

}  // namespace tavrin

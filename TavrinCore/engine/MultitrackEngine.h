#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/engine/AudioGraph.h"
#include "TavrinCore/engine/EngineLog.h"
#include "TavrinCore/engine/EngineState.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/transport/TransportRenderer.h"

namespace tavrin {

// How a new engine is made.
struct EngineOptions {
  // Stamps log lines; the local time of day when not given.
  std::function<std::string()> timeOfDay;
  // First stage-message sequence; from the time of day when not given.
  std::optional<uint32_t> stageMessageSequence;
  // Tests run the stem reader's passes themselves (runStemReader()) instead
  // of its thread, so what is staged when is up to them.
  bool manualStemReader = false;
};

// The one engine of the application: it owns the renderer, the song on stage
// and the show, and tells the band where they are. Made only through
// create(); every callback it hands out holds it weakly, so a released engine
// is never called back. Main thread only, like every operation here.
class MultitrackEngine : public std::enable_shared_from_this<MultitrackEngine> {
 public:
  static constexpr double pollInterval = 0.04;

  using Options = EngineOptions;

  // A song on stage: its stems registered as one program of the streamer.
  struct LoadedSong {
    Song song;
    std::filesystem::path folder;
    std::optional<std::filesystem::path> url;
    std::shared_ptr<StemProgram> program;
    std::vector<std::filesystem::path> stems;
    int64_t longestFrames = 0;
    std::optional<int64_t> entryIndex;
  };

  // Builds the engine, logs what it had to go without, and starts the poll
  // timer on `queue`. The audio graph is not started here.
  static std::shared_ptr<MultitrackEngine> create(const HostClock& clock, MainQueue& queue,
                                                  Options options = {});
  ~MultitrackEngine();
  MultitrackEngine(const MultitrackEngine&) = delete;
  MultitrackEngine& operator=(const MultitrackEngine&) = delete;

  const EngineState& state() const { return state_; }
  TransportRenderer& renderer() { return *renderer_; }

  // ---- Log ----
  void appendLog(const std::string& message);
  const std::vector<std::string>& log() const { return log_.lines(); }

  // ---- Transport settings ----
  // The song end typed by the user, on the published song's tempo map.
  std::optional<int64_t> endTick(std::string_view parsing) const;
  Quantization quantization() const { return state_.launchQuantization; }
  void setQuantization(Quantization quantization);
  void setShowQuantization(Quantization quantization);
  bool hasSong() const { return current_ != nullptr; }

  // ---- Stage messages ----
  void sendStageMessage(const std::string& text, std::optional<Uuid> target,
                        std::optional<int64_t> forBars);
  void clearStageMessage();

  // ---- Output device facts ----
  // Reads the output device's rate, rates, name and IO buffer size.
  void refreshDeviceInfo();
  // A different value asks the device for that IO buffer size.
  void setPreferredIOBufferFrames(std::optional<int64_t> frames);
  void applyPreferredIOBuffer();

  // ---- Output (the graph and what stands in for a device) ----
  // Renders through an offline graph of this rate and channel count instead
  // of a device; the graph starts with the first play.
  void useOfflineOutput(double sampleRate, int64_t channels);
  // Starts the graph when it is not running: output rate, channel facts and
  // the renderer's procedure. Throws Error when no output can be opened.
  void startEngine();
  bool isEngineRunning() const { return engineRunning_; }
  // The graph's procedure, for the offline device or a test standing in for
  // one; null before the graph starts.
  AudioGraph* audioGraph() { return graph_.get(); }

  // ---- Songs ----
  // Puts the song on stage with one stem per audio file of its folder (by
  // name), routed to the first pair, staged at its start. Throws Error when a
  // stem cannot be opened; the stage keeps what it had then.
  void installSong(Song song, const std::filesystem::path& folder,
                   std::optional<int64_t> entryIndex = std::nullopt);
  const LoadedSong* current() const { return current_.get(); }
  // One pass of the stem reader when it runs by hand (Options).
  void runStemReader();
  void setSetlist(std::optional<Setlist> setlist);

  // ---- Transport ----
  // Starts the transport; `countIn` true forces a count-in, false forbids it,
  // none lets the song decide (only at its very start).
  void play(std::optional<bool> countIn = std::nullopt);
  void stop();
  void togglePlay();
  bool isCountingIn() const;
  // Where the playhead is in the current song, in frames.
  int64_t currentSongFrame() const;
  // The song end, in frames of the output rate (0 with no song).
  int64_t endFrame() const;

  // ---- Armed events ----
  // Works out what happens next at the song end and hands it to the renderer.
  void rearm();

  // ---- Poll ----
  // Runs from the poll timer while a song is current; returns the status it read.
  TransportStatus poll();
  int64_t polls() const { return polls_; }

 private:
  MultitrackEngine(const HostClock& clock, MainQueue& queue, Options options);
  void start();
  void teardown();

  const HostClock& clock_;
  MainQueue& queue_;
  EngineState state_;
  EngineLog log_;
  std::unique_ptr<TransportRenderer> renderer_;
  bool pushCommand(const TransportCommand& command, const char* what);
  // The earliest output sample a command can still take effect at.
  int64_t safeLead(const TransportStatus& status) const;
  void stageSeek(const LoadedSong& song, int64_t frame);
  // Two callbacks past: the renderer has surely run a whole callback since.
  static bool twoCallbacksPast(int64_t value, const TransportStatus& status) {
    return value + 1 < status.callbacks;
  }

  std::optional<MainQueue::TimerId> pollTimer_;
  int64_t polls_ = 0;
  bool manualStemReader_ = false;
  std::unique_ptr<StemStreamer> streamer_;
  std::unique_ptr<AudioGraph> graph_;
  bool engineRunning_ = false;
  std::shared_ptr<LoadedSong> current_;
  int64_t stoppedSongFrame_ = 0;
  int64_t callbacksAtLastCommand_ = 0;
  int64_t songEndsSeen_ = 0;
  int64_t lastSeekStageSeen_ = 0;
  double countInBeatSeconds_ = 0.0;
  // A command the ring refused; logged once until one goes through again.
  bool ringFullLogged_ = false;
};

}  // namespace tavrin

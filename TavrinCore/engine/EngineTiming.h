#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/rig/wire/RigSetlistInfo.h"
#include "TavrinCore/timebase/TapTempo.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// Tap tempo of a click-only song; how long the songs of the set last.
class EngineTiming : public EngineCollaborator {
 public:
  EngineTiming(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  static constexpr double tapFlashSeconds = 0.15;
  // The feedback goes this long after the last tap.
  static constexpr double tapFeedbackSeconds = 2.0;

  struct TapCounting {
    int64_t taps = 0;
    bool operator==(const TapCounting&) const = default;
  };
  struct TapTempoFound {
    double bpm = 0;                  // as heard
    std::optional<int64_t> fromBar;  // none: the whole song
    TempoMap map;
    bool operator==(const TapTempoFound&) const = default;
  };
  struct TapRefused {
    std::string reason;
    bool operator==(const TapRefused&) const = default;
  };
  using TapOutcome = std::variant<TapCounting, TapTempoFound, TapRefused>;

  // What the tapped control shows.
  struct TapFeedback {
    int64_t taps = 0;
    std::optional<double> bpm;
    bool flash = false;
    bool operator==(const TapFeedback&) const = default;
  };

  // One tap at a time in seconds on a monotonic clock. The caller applies
  // the map of a tempo outcome to the song; the engine does not.
  TapOutcome tapTempo(double atSeconds);
  TapOutcome tapOutcome(double atSeconds);
  void publishTapFeedback(const TapOutcome& outcome);
  const std::optional<TapFeedback>& tapFeedback() const { return tapFeedback_; }
  // A current song whose longest stem has at least one frame.
  bool songHasAudio() const;

  // What the set knows of an entry's song: its score lane names and its
  // seconds in the set.
  struct EntryFacts {
    std::vector<std::string> names;
    double seconds = 0;
    bool operator==(const EntryFacts&) const = default;
  };
  // Every entry's facts by entry id (entries with neither names nor seconds
  // are left out); renews the set's lengths and crossfade overlaps. Song
  // files are read once per modification stamp and size. Without a show
  // folder: empty, the lengths kept.
  std::map<Uuid, EntryFacts> setTiming(const Setlist& setlist);
  // The setlist as satellites receive it; none without a setlist.
  std::optional<RigSetlistInfo> rigSetlistInfo();
  // The seconds of the set after an entry, less its overlap into the next.
  double laterSetSeconds(int64_t afterEntry);
  // Every entry's timecode domain under the open show's plan; empty without
  // a setlist, without a plan or when each song keeps its own. Worked out
  // again only when marked dirty or when the setlist changed.
  std::vector<TimecodeDomain> timecodePlanDomains();
  // What the plan needs of every entry's song, crossfade overlaps applied.
  std::vector<TimecodePlan::SongFacts> timecodePlanFacts(const Setlist& setlist);
  // One entry's facts; none when its song cannot be found or read.
  std::optional<TimecodePlan::SongFacts> planFacts(const SetlistEntry& entry, int64_t index,
                                                   const std::filesystem::path& showFolder);
  // Sets each entry's overlap into the entry it continues into.
  static void applyCrossfades(std::vector<TimecodePlan::SongFacts>& facts, const Setlist& setlist);
  // Songs or the setlist changed: the next domains are worked out afresh.
  void markTimecodePlanDirty() { state_.timecodePlanDirty = true; }

  // A loaded song's end on its tempo map as played (its warp applied).
  static int64_t playedEndFrame(const LoadedSong& song, double sampleRate);
  // The folder of the open show file.
  std::optional<std::filesystem::path> showFolder() const;

 private:
  struct FileFacts {
    std::filesystem::file_time_type stamp;
    uintmax_t size = 0;
    std::shared_ptr<const Song> song;  // none when the file did not decode
  };
  // The song of an entry as a file holds it, through the stamp cache.
  std::shared_ptr<const Song> entrySongFromFile(const SetlistEntry& entry,
                                                const std::filesystem::path& showFolder);

  std::map<std::filesystem::path, FileFacts> songFactsCache_;
  std::map<Uuid, TimecodePlan::SongFacts> lastPlanFacts_;
  std::optional<Setlist> planSetlist_;  // the setlist the domains were worked out for
  TapTempo tapper_;
  std::optional<TapFeedback> tapFeedback_;
  int64_t tapFeedbackSerial_ = 0;
};

}  // namespace tavrin

#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/sync/LTCGenerator.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/sync/TimecodePlan.h"

namespace tavrin {

// Linear timecode of a show written as audio files for a DAW or a lighting
// desk: one song, every song, or the whole setlist under a continuous plan.
// The signal is the live LTC output's, sample for sample, from the same
// synthesiser. Planning is pure; writing runs on a background thread of the
// caller.
struct LTCExport {
  struct Scope {
    enum class Kind { song, everySong, setlist };
    Kind kind = Kind::everySong;
    int64_t index = 0;  // song: the setlist entry

    static Scope song(int64_t index) { return {Kind::song, index}; }
    static Scope everySong() { return {Kind::everySong, 0}; }
    static Scope setlist() { return {Kind::setlist, 0}; }
    bool operator==(const Scope&) const = default;
  };

  struct Options {
    Scope scope;
    bool countIn = true;
    double sampleRate = 48000;
    double levelDb = -6;
  };

  struct Segment {
    int64_t entry = 0;
    TimecodeDomain domain;
    double preRollSeconds = 0;
    double seconds = 0;
    double tailSeconds = 0;

    double totalSeconds() const { return preRollSeconds + seconds + tailSeconds; }
    bool operator==(const Segment&) const = default;
  };

  struct File {
    std::string name;
    std::vector<Segment> segments;  // never empty

    Timecode firstCode() const;
    bool operator==(const File&) const = default;
  };

  // Thrown by write when progress asks to stop.
  class Cancelled : public Error {
   public:
    Cancelled();
  };

  static constexpr double leadInSeconds = 2.0;
  static constexpr double tailSeconds = 2.0;
  static constexpr std::array<double, 3> sampleRates = {44100, 48000, 96000};
  // Samples rendered and written at a time.
  static constexpr int64_t chunkFrames = LTCGenerator::chunkFrames;
  // The longest file name most file systems take.
  static constexpr size_t maxNameBytes = 255;

  // Why nothing can be written for this scope; none when the export can go.
  static std::optional<std::string> refusal(const Scope& scope,
                                            const std::optional<TimecodePlan>& plan,
                                            const std::vector<TimecodePlan::SongFacts>& songs,
                                            const std::vector<std::string>& titles);
  // The entries in scope whose length is not known.
  static std::vector<int64_t> unknownLengths(const std::vector<TimecodePlan::SongFacts>& songs,
                                             const Scope& scope);
  // The note on songs an every-song export leaves out.
  static std::optional<std::string> leftOut(const std::vector<TimecodePlan::SongFacts>& songs,
                                            const Scope& scope,
                                            const std::vector<std::string>& titles);
  static std::vector<File> plan(const Setlist& setlist,
                                const std::vector<TimecodePlan::SongFacts>& songs,
                                const Options& options);

  // "03 Intro-Outro · LTC 25 · 10.00.00.00.wav": the title loses separators
  // and control characters and is shortened so the name fits in 255 bytes.
  static std::string fileName(std::optional<int64_t> number, std::string_view title,
                              const TimecodeDomain& domain);
  // "24", "25", "29.97df", "29.97", "30".
  static const char* rateWord(TimecodeRate rate);

  static int64_t totalFrames(const File& file, double sampleRate);
  // The whole file in memory, for short files.
  static std::vector<float> samples(const File& file, double sampleRate, double levelDb);
  // Writes the file into `folder` as 16-bit mono WAVE (RF64 past 4 GiB) and
  // gives its path. The samples go to a temporary file beside it, renamed
  // over the name only when complete: a failure or a cancellation removes the
  // temporary alone, so an older file of that name survives. `progress` gets
  // the fraction written after each chunk and stops the export by answering
  // false.
  static std::filesystem::path write(const File& file, const std::filesystem::path& folder,
                                     double sampleRate, double levelDb,
                                     const std::function<bool(double)>& progress = {});
};

}  // namespace tavrin

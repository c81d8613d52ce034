#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/sync/TimecodeRate.h"
#include "TavrinCore/timebase/CrossfadeLength.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// How the songs of a show get their timecode: each its own, each at its own
// start on one show-wide code, or one code running through the show. Kept in
// the setlist under "timecode".
struct TimecodePlan {
  enum class Mode { perSong, uniqueStarts, continuous };

  // Minutes between song starts that a plan may use.
  static constexpr std::array<int64_t, 5> spacings = {60, 30, 20, 15, 10};

  Mode mode = Mode::perSong;
  int64_t spacingMinutes = 60;
  TimecodeRate rate = TimecodeDomain::defaultDomain().rate;
  int64_t startFrames = TimecodeDomain::defaultDomain().originFrames;

  // What the plan needs of one entry's song, in entry order.
  struct SongFacts {
    // A part where a crossfade may start.
    struct Part {
      std::string name;
      int64_t startTick = 0;
      bool operator==(const Part&) const = default;
    };

    double seconds = 0;         // played length
    double countInSeconds = 0;  // count-in before the song's time zero
    TimecodeDomain own = TimecodeDomain::defaultDomain();
    TempoMap playedMap{};       // the tempo map as played under the song's warp
    double overlapSeconds = 0;  // how far the song's end overlaps the next song
    std::vector<Part> parts{};

    // The seconds from where a crossfade of that length starts to the song's
    // end, on the played map at 48 kHz; 0 for no length, a count below 1, a
    // missing part or a start not before the end.
    double overlap(const std::optional<CrossfadeLength>& length) const;

    bool operator==(const SongFacts&) const = default;
  };

  // The frames one entry's code occupies, count-in included.
  struct Stretch {
    int64_t entry = 0;
    int64_t originFrames = 0;
    int64_t lengthFrames = 0;
    int64_t preRollFrames = 0;
    TimecodeRate rate = TimecodeRate::fps30;

    int64_t firstFrame() const;
    int64_t endFrame() const;
    bool contains(int64_t frame) const;

    bool operator==(const Stretch&) const = default;
  };

  // The stretch of entry k on its domain. Under unique starts a count-in is
  // at least two seconds, the time a receiver needs to lock on. Facts that
  // are not finite give 0 frames; huge ones saturate.
  Stretch stretch(int64_t entry, const TimecodeDomain& domain,
                  const std::vector<SongFacts>& facts) const;

  // Missing or unreadable keys take their defaults; a setlist must open even
  // when its plan was written by a later version.
  static TimecodePlan decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const TimecodePlan&) const = default;
};

const char* rawValue(TimecodePlan::Mode mode);
std::optional<TimecodePlan::Mode> timecodePlanMode(std::string_view raw);
// "Each song's own", "Unique starts", "Continuous".
const char* label(TimecodePlan::Mode mode);

}  // namespace tavrin

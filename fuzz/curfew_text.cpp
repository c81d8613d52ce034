// Curfew times as typed by the operator and set-clock readings received from
// the rig: a curfew that reads lies in the day and prints back to itself, and
// any reading gives a readout without undefined conversions.
#include <cstring>
#include <ctime>
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/rig/wire/RigSetClock.h"
#include "TavrinCore/setlist/SetClock.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view text = fuzz::text(data, size);
  const TimeZone zone = TimeZone::utcOffset(3600);

  if (const auto minute = SetClock::parseCurfew(text)) {
    FUZZ_CHECK(*minute >= 0 && *minute <= 1439);
    FUZZ_CHECK(SetClock::parseCurfew(SetClock::curfewText(*minute)) == minute);
  }

  // The same bytes read as a rig position and setlist.
  if (size >= 48) {
    RigPosition position;
    std::memcpy(&position.seconds, data, 8);
    std::memcpy(&position.endSeconds, data + 8, 8);
    std::memcpy(&position.songIndex, data + 16, 4);
    std::memcpy(&position.rigHostNs, data + 20, 8);
    std::memcpy(&position.setStartHostNs, data + 28, 8);
    int64_t curfew = 0;
    std::memcpy(&curfew, data + 36, 8);
    RigSetlistInfo setlist;
    setlist.curfewMinute = curfew;
    for (size_t at = 44; at + 8 <= size && setlist.entries.size() < 64; at += 8) {
      double seconds = 0;
      std::memcpy(&seconds, data + at, 8);
      RigSetlistEntry entry;
      entry.seconds = seconds;
      setlist.entries.push_back(entry);
    }
    const std::time_t now = static_cast<std::time_t>(data[44]) * 3600 * 7;
    const auto r = SetClock::readout(position, setlist, now, zone);
    FUZZ_CHECK(r.timeOfDay.size() == 5);
    FUZZ_CHECK(!r.curfew || (curfew >= 0 && curfew <= 1439));
    const double s = SetClock::secondsToCurfew(curfew, now, zone);
    FUZZ_CHECK(s > -43200 && s <= 43200);
    (void)SetClock::hms(position.seconds);
  }
  return 0;
}

// Backup copy names ("2025-03-14 21.05.09 2 opened.zuvoror.bak") come from
// whatever lies in a Backups folder. A stamp that reads names a moment that
// writes the same stamp again.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/setlist/BackupStore.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ManualClock clock;
  static const BackupStore stores[] = {BackupStore(600, 10, clock, TimeZone::utc()),
                                       BackupStore(600, 10, clock, TimeZone::utcOffset(-34200))};
  const std::string_view text = fuzz::text(data, size);
  for (const BackupStore& store : stores) {
    if (const auto moment = store.parseStamp(text)) FUZZ_CHECK(store.stamp(*moment) == text);
  }
  return 0;
}

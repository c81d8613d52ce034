// Any text as a song's sync settings: reading either refuses it with the
// reader's error or gives settings within their bounds, which write and read
// back unchanged.
#include "FuzzSupport.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/sync/SyncSettings.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  json::Value value;
  try {
    value = json::parse(fuzz::text(data, size));
  } catch (const Error&) {
    return 0;
  }
  SyncSettings settings;
  try {
    settings = SyncSettings::decode(json::Reader(value));
  } catch (const Error&) {
    return 0;
  }
  FUZZ_CHECK(settings.out.ltc.level >= 0 && settings.out.ltc.level <= 1);
  FUZZ_CHECK(settings.out.ltc.channel >= 0 && settings.out.ltc.channel <= SyncSettings::maxChannel);
  FUZZ_CHECK(settings.in.ltcChannel >= 0 && settings.in.freewheelFrames >= 0);
  FUZZ_CHECK(settings.in.locateThresholdMs >= 0 && settings.in.driftThresholdMs >= 0);
  const json::Value written = settings.encode();
  FUZZ_CHECK(SyncSettings::decode(json::Reader(written)) == settings);
  return 0;
}

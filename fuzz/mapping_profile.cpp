// Any bytes as a key-command file: refused with an Error, or read into a
// profile that writes and reads back as the same profile.
#include "FuzzSupport.h"
#include "TavrinCore/midi/MappingProfile.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MappingProfile profile;
  try {
    json::Value doc = json::parse(fuzz::text(data, size));
    profile = MappingProfile::decode(json::Reader(doc));
  } catch (const Error&) {
    return 0;
  }
  const std::string written = profile.data();
  json::Value again = json::parse(written);
  MappingProfile back = MappingProfile::decode(json::Reader(again));
  FUZZ_CHECK(back.name == profile.name);
  FUZZ_CHECK(back.data() == written);
  return 0;
}

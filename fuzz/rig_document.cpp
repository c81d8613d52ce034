// A song, setlist or clock document as a satellite receives it from a rig:
// refused with an Error, or read into a value whose canonical bytes read back
// to the same bytes.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/rig/wire/RigBlob.h"
#include "TavrinCore/rig/wire/RigClock.h"
#include "TavrinCore/rig/wire/RigSetlistInfo.h"
#include "TavrinCore/rig/wire/RigSong.h"

using namespace tavrin;

namespace {

template <class T>
void readBack(std::string_view bytes) {
  T value;
  try {
    value = RigBlob::decode<T>(bytes);
  } catch (const Error&) {
    return;  // refused: the satellite keeps what it had
  }
  std::string once;
  try {
    once = RigBlob::encode(value);
  } catch (const Error&) {
    // Only numbers beyond a double's range refuse, and the reader refuses those.
    FUZZ_CHECK(false);
  }
  FUZZ_CHECK(RigBlob::encode(RigBlob::decode<T>(once)) == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string_view bytes = fuzz::text(data, size);
  readBack<RigSong>(bytes);
  readBack<RigSetlistInfo>(bytes);
  readBack<RigClock>(bytes);
  return 0;
}

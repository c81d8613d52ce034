// Any text as the song library file: reading throws only Error, and a library
// that reads is written and read back to the same items, its second write
// byte for byte like the first.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/library/SongLibrary.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SongLibrary lib;
  try {
    lib = SongLibrary::decode(fuzz::text(data, size));
  } catch (const Error&) {
    return 0;
  }
  std::string written;
  try {
    written = lib.encode();
  } catch (const Error&) {
    return 0;  // a number the writer refuses: nothing reaches the disk
  }
  const SongLibrary again = SongLibrary::decode(written);
  FUZZ_CHECK(again.songs == lib.songs);
  FUZZ_CHECK(again.encode() == written);
  return 0;
}

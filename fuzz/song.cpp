// Song files. A file the reader accepts is written back in a form that reads
// as the same song (its beat map at the precision beat maps are stored with:
// times to 5 decimals, strengths to 2), and that form is stable.
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/song/SongFile.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<Song> song;
  try {
    song = SongFile::song(fuzz::text(data, size));
  } catch (const Error&) {
    return 0;
  }
  const std::string written = SongFile::data(*song);
  const Song again = SongFile::song(written);
  Song expected = *song;
  if (expected.beatMap)
    expected.beatMap = BeatMap::decode(json::Reader(expected.beatMap->encode()));
  FUZZ_CHECK(again == expected);
  FUZZ_CHECK(SongFile::data(again) == written);
  return 0;
}

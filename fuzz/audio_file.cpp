// Any bytes as an audio file (WAV, AIFF, CAF, FLAC … headers are outside
// input): the probe and the reader either refuse it with an AudioFileError
// or describe a sane shape and read no more frames than the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "TavrinCore/platform/AudioFile.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A file in memory, opened by path like any stem.
  const int fd = ::memfd_create("fuzz-audio", MFD_CLOEXEC);
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    const AudioFileFormat probed = probeAudioFormat(path);
    AudioFileReader reader(path, 256);
    const AudioFileFormat& format = reader.format();
    FUZZ_CHECK(format == probed);
    FUZZ_CHECK(format.channels >= 1 && format.channels <= 1024);
    FUZZ_CHECK(format.sampleRate >= 1 && format.frames >= 0);
    // A bounded look at the start, the middle and past the end.
    const int64_t want = 1000;
    std::vector<std::vector<float>> planes(static_cast<size_t>(format.channels),
                                           std::vector<float>(want));
    std::vector<float*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    for (const int64_t position : {int64_t{0}, format.frames / 2, format.frames, int64_t{-5}}) {
      try {
        const int64_t got = reader.read(position, pointers.data(), want);
        FUZZ_CHECK(got >= 0 && got <= want);
        FUZZ_CHECK(position < 0 || got <= format.frames - std::min(position, format.frames));
      } catch (const AudioFileError&) {
        // A body cut short or corrupt is refused with a reason.
      }
    }
  } catch (const AudioFileError&) {
    // Refused as audio: fine.
  }
  ::close(fd);
  return 0;
}

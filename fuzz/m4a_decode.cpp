// Any bytes as an M4A import (the MP4 boxes and the AAC or Apple Lossless
// frames are outside input): the decoder either refuses them with an
// AudioFileError or hands out a sane shape and blocks that add up to the
// length it reports.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/platform/CompressedAudio.h"

using namespace tavrin;

namespace {
// Where the samples go, so that reading them is not optimised away.
volatile float sink = 0;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A file in memory, opened by path like any import.
  const int fd = ::memfd_create("fuzz-m4a", MFD_CLOEXEC);
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  int starts = 0;
  int64_t channels = 0;
  int64_t frames = 0;
  try {
    const AudioFileFormat format = decodeCompressedAudio(
        path,
        [&](const AudioFileFormat& shape) {
          ++starts;
          FUZZ_CHECK(shape.channels >= 1 && shape.channels <= 64);
          FUZZ_CHECK(shape.sampleRate >= 1 && shape.sampleRate <= 768000);
          channels = shape.channels;
        },
        [&](const float* const* planes, int64_t count) {
          FUZZ_CHECK(starts == 1 && count > 0);
          // Every sample of every plane is there to be read.
          for (int64_t c = 0; c < channels; ++c) sink = planes[c][0] + planes[c][count - 1];
          frames += count;
        });
    FUZZ_CHECK(starts == 1);
    FUZZ_CHECK(format.channels == channels && format.frames == frames && frames > 0);
  } catch (const AudioFileError&) {
    // Refused with a reason: fine.
  }
  ::close(fd);
  return 0;
}

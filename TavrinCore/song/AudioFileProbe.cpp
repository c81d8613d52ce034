#include "TavrinCore/song/AudioFileProbe.h"

#include <sndfile.h>

#include <fmt/format.h>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin {

AudioFileInfo probeAudioFile(const std::filesystem::path& file) {
  SF_INFO info{};
  SNDFILE* handle = sf_open(file.c_str(), SFM_READ, &info);
  if (!handle)
    throw Error(fmt::format(fmt::runtime(texts::song::kAudioOpenFailed), file.filename().string(),
                            sf_strerror(nullptr)));
  sf_close(handle);
  return {static_cast<double>(info.samplerate), static_cast<int64_t>(info.frames),
          static_cast<int64_t>(info.channels)};
}

}  // namespace tavrin

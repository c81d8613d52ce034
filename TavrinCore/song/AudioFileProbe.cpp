#include "TavrinCore/song/AudioFileProbe.h"

#include <fmt/format.h>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin {

AudioFileInfo probeAudioFile(const std::filesystem::path& file) {
  try {
    const AudioFileFormat format = probeAudioFormat(file);
    return {format.sampleRate, format.frames, format.channels};
  } catch (const AudioFileError& e) {
    throw Error(fmt::format(fmt::runtime(texts::song::kAudioOpenFailed), file.filename().string(),
                            e.message()));
  }
}

}  // namespace tavrin

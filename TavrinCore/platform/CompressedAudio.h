#pragma once

// Compressed audio that cannot be read at exact positions (AAC or Apple
// Lossless in an MP4/M4A container): decoded once, front to back, into float
// planes or straight into a 32-bit float CAF that the stem reader can stream.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "TavrinCore/platform/AudioFile.h"

namespace tavrin {

// Takes the shape of the decoded sound (sampleRate, channels; frames 0) once,
// before the first block.
using DecodedAudioStart = std::function<void(const AudioFileFormat& format)>;
// Takes each decoded block: one plane per channel, `frames` samples in each.
using DecodedAudioBlock = std::function<void(const float* const* planes, int64_t frames)>;

// Decodes the first audio stream of an MP4/M4A file. Only regular files are
// opened, only the MP4 container is read (never another format the bytes may
// look like) and only AAC and Apple Lossless are decoded. The codec's
// priming and padding, as the file's edit list gives them, are left out.
// Returns the format with the frames decoded. Throws AudioFileError when the
// file cannot be opened or decoded, holds no sound, has more than 64
// channels or a rate outside 1 … 768,000 Hz, or changes shape mid-file;
// whatever `start` or `block` throws passes through.
AudioFileFormat decodeCompressedAudio(const std::filesystem::path& file,
                                      const DecodedAudioStart& start,
                                      const DecodedAudioBlock& block);

// Decodes the file into a new 32-bit float CAF at `caf` (replaced when it
// exists; callers write under a name of their own and move it into place).
// Returns the CAF's format. Throws AudioFileError; the CAF may then be left
// partly written.
AudioFileFormat decodeCompressedAudioToCaf(const std::filesystem::path& file,
                                           const std::filesystem::path& caf);

}  // namespace tavrin

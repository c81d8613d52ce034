#pragma once

// Audio files on disk: probing, positioned reads into float planes, writing.
// The one place that speaks to the audio-file library; stems, imports, click
// tracks and renders all go through these types.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "TavrinCore/platform/Error.h"

namespace tavrin {

// The file types the layer reads and writes; `aiff` covers AIFF and AIFF-C.
// MP3 is read for imports only (decoded once, never streamed: its positioned
// reads are not exact) and written only by tests. M4A is decoded for imports
// only (platform/CompressedAudio) and never written. `wavOrRF64` is written
// only: a WAVE file that turns into RF64 when it grows past 4 GiB, where the
// plain header's sizes would wrap; read back it is a `wav`.
enum class AudioContainer { wav, aiff, caf, flac, mp3, m4a, wavOrRF64, other };

// How the samples are stored in the file.
enum class AudioSampleFormat { pcm8, pcm16, pcm24, pcm32, float32, float64, other };

struct AudioFileFormat {
  AudioContainer container = AudioContainer::other;
  AudioSampleFormat sampleFormat = AudioSampleFormat::other;
  double sampleRate = 0;
  int64_t channels = 0;
  int64_t frames = 0;
  bool operator==(const AudioFileFormat&) const = default;
};

// Why an audio file could not be opened, read or written, in the decoder's
// own words; callers put it into their own message.
class AudioFileError : public Error {
 public:
  using Error::Error;
};

// The container a file name asks for: ".wav"/".wave", ".aif"/".aiff"/".aifc",
// ".caf", ".flac" in any case; nothing for any other extension.
std::optional<AudioContainer> audioContainerForExtension(const std::filesystem::path& file);

// Opens an audio file for reading and describes it. Only regular files are
// opened: a FIFO or a device named like a stem must never block the caller.
// Throws AudioFileError.
AudioFileFormat probeAudioFormat(const std::filesystem::path& file);

// An audio file open for reading. One thread at a time. The scratch buffer
// for de-interleaving is made when the file opens, so `read` itself never
// allocates: the stem reader calls it on its own thread.
class AudioFileReader {
 public:
  // Throws AudioFileError. Reads of more than `framesPerChunk` frames are
  // made in pieces of that size.
  explicit AudioFileReader(const std::filesystem::path& file, int64_t framesPerChunk = 4096);
  ~AudioFileReader();
  AudioFileReader(AudioFileReader&&) noexcept;
  AudioFileReader& operator=(AudioFileReader&&) noexcept;

  const AudioFileFormat& format() const;

  // Reads up to `frames` frames starting at frame `position` into one plane
  // per channel of the file (planes[c][0 .. frames)). Returns the frames read:
  // fewer near the end of the file, 0 at or past it or for a negative
  // position; the rest of each plane is left as it was. Throws
  // AudioFileError when the file cannot be read there, and when it ends
  // before the length it stated at opening (a file cut short on disk never
  // passes for a complete one).
  int64_t read(int64_t position, float* const* planes, int64_t frames);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A new audio file. An existing file of that name is replaced once the writer
// opens. Close it to learn whether everything reached the disk; a writer
// destroyed unclosed closes quietly.
class AudioFileWriter {
 public:
  // Throws AudioFileError when the container cannot hold that sample format,
  // the rate or channel count is out of range, or the file cannot be made.
  AudioFileWriter(const std::filesystem::path& file, AudioContainer container,
                  AudioSampleFormat sampleFormat, double sampleRate, int64_t channels);
  ~AudioFileWriter();
  AudioFileWriter(AudioFileWriter&&) noexcept;
  AudioFileWriter& operator=(AudioFileWriter&&) noexcept;

  // Interleaved whole-number samples in the 24-bit range (-8388608 ...
  // 8388607, clamped), stored exactly in 24-bit files: no float ever stands
  // between the value and the file.
  void writeInt24(const int32_t* interleaved, int64_t frames);

  // Interleaved 16-bit samples, stored as they are in 16-bit files.
  void writeInt16(const int16_t* interleaved, int64_t frames);

  // Interleaved float samples (full scale ±1).
  void writeInterleaved(const float* interleaved, int64_t frames);
  // One float plane per channel.
  void writePlanes(const float* const* planes, int64_t frames);

  // Flushes and closes; throws AudioFileError when that fails.
  void close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavrin

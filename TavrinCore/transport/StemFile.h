#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TavrinCore/audio/LiveStretch.h"
#include "TavrinCore/placement/AudioPlacement.h"
#include "TavrinCore/platform/AudioFile.h"

namespace tavrin {

// One audio file a stem plays, open for positioned reads on the stem reader
// thread, with its own read buffer of `chunkFrames` frames in the file's
// channel count. Made on the main thread; from then on only the reader thread
// reads it (reads move the file's position and fill the buffer), and it never
// allocates or locks while it does.
class StemFile final : public LiveStretch::File {
 public:
  static constexpr int64_t chunkFrames = 16384;

  // Throws AudioFileError when the file cannot be opened as audio.
  explicit StemFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  // The last path component, for the reader's error lines.
  const std::string& name() const { return name_; }
  double sampleRate() const { return format_.sampleRate; }
  int64_t length() const { return format_.frames; }
  int fileChannels() const { return static_cast<int>(format_.channels); }

  // Reads up to `frames` (at most chunkFrames) frames at `position` into the
  // read buffer: the frames read. Throws AudioFileError when the read fails.
  int64_t readChunk(int64_t position, int64_t frames);
  const float* chunk(int channel) const { return buffer_.pointers[static_cast<size_t>(channel)]; }
  LiveStretch::ReadBuffer& buffer() { return buffer_; }

  // Reader thread: the last read of this file failed (its error line was
  // written; the next is written only after a read succeeds again).
  bool failing = false;

  // LiveStretch::File
  const void* identity() const override { return this; }
  int channels() const override { return fileChannels(); }
  bool seek(int64_t frame) override;
  int64_t read(float* const* planes, int64_t frames) override;

 private:
  std::filesystem::path path_;
  std::string name_;
  AudioFileReader reader_;
  AudioFileFormat format_;
  LiveStretch::ReadBuffer buffer_;
  int64_t position_ = 0;
};

// Further files a track's regions play (source index k ≥ 1 is extras[k − 1]).
struct StemExtraFile {
  std::string path;
  std::shared_ptr<StemFile> file;
  std::optional<LiveSpec> live;
  int channels() const { return file ? file->fileChannels() : 1; }
  int64_t length() const { return file ? file->length() : 0; }
};

// One track of a stem program: its own file at the output rate, where its
// material lies in the song, its extra files and its live stretch.
struct StemSource {
  std::shared_ptr<StemFile> file;
  std::vector<AudioPlacement> placements;
  std::vector<StemExtraFile> extras;
  std::optional<LiveSpec> live;

  int channels() const { return file ? file->fileChannels() : 1; }
  int64_t length() const { return file ? file->length() : 0; }
  // The placements, or one covering the whole own file when there are none.
  const std::vector<AudioPlacement>& effectivePlacements() const;
  // The live spec of file 0 (own) or k (extra k), absent when it changes
  // nothing.
  const LiveSpec* liveSpec(int64_t fileIndex) const;
  // The largest channel count of the own file and the extras.
  int widestChannels() const;
};

}  // namespace tavrin

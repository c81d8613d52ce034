#include "TavrinCore/transport/StemFile.h"

#include <algorithm>

namespace tavrin {

namespace {

// 2^61 − 1: the song end of a placement that plays a whole file.
constexpr int64_t kWholeFileEnd = 2305843009213693951;

// Made once at load time, so handing it out never allocates on the reader.
const std::vector<AudioPlacement> kWholeFile = {
    AudioPlacement{0, kWholeFileEnd, 0, 0, std::nullopt}};

bool changesNothing(const LiveSpec& spec) {
  return spec.ratio == 1.0 && spec.semitones == 0.0 && spec.ramps.empty() &&
         spec.pitchSteps.empty();
}

}  // namespace

StemFile::StemFile(std::filesystem::path path)
    : path_(std::move(path)),
      name_(path_.filename().string()),
      reader_(path_, chunkFrames),
      format_(reader_.format()),
      buffer_(std::max(1, static_cast<int>(format_.channels)), chunkFrames) {}

int64_t StemFile::readChunk(int64_t position, int64_t frames) {
  frames = std::clamp<int64_t>(frames, 0, chunkFrames);
  const int64_t got = reader_.read(position, buffer_.pointers.data(), frames);
  position_ = position + got;
  return got;
}

bool StemFile::seek(int64_t frame) {
  if (frame < 0) return false;
  position_ = frame;
  return true;
}

int64_t StemFile::read(float* const* planes, int64_t frames) {
  try {
    const int64_t got = reader_.read(position_, planes, frames);
    position_ += got;
    return got;
  } catch (const AudioFileError&) {
    return -1;
  }
}

const std::vector<AudioPlacement>& StemSource::effectivePlacements() const {
  return placements.empty() ? kWholeFile : placements;
}

const LiveSpec* StemSource::liveSpec(int64_t fileIndex) const {
  const std::optional<LiveSpec>* spec = nullptr;
  if (fileIndex == 0)
    spec = &live;
  else if (fileIndex >= 1 && fileIndex <= static_cast<int64_t>(extras.size()))
    spec = &extras[static_cast<size_t>(fileIndex - 1)].live;
  if (!spec || !*spec || changesNothing(**spec)) return nullptr;
  return &**spec;
}

int StemSource::widestChannels() const {
  int widest = channels();
  for (const auto& extra : extras) widest = std::max(widest, extra.channels());
  return widest;
}

}  // namespace tavrin

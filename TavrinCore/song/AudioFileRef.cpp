#include "TavrinCore/song/AudioFileRef.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/song/SongCoding.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// Sample rates beyond this are no audio file; the cap keeps divisions and
// frame conversions finite.
constexpr double kMaxSampleRate = 10'000'000;
constexpr int64_t kMaxChannels = 1024;
constexpr int64_t kMaxFrames = int64_t{1} << 53;

bool isWithin(const fs::path& file, const fs::path& folder) {
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

}  // namespace

double AudioFileRef::durationSeconds() const {
  return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0;
}

bool AudioFileRef::isInsideFolder() const {
  if (path.empty()) return false;
  const fs::path p(path);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
  return std::none_of(p.begin(), p.end(), [](const fs::path& c) { return c == ".."; });
}

std::optional<fs::path> AudioFileRef::url(const fs::path& songFolder) const {
  if (!isInsideFolder()) return std::nullopt;
  fs::path file = songFolder / fs::path(path);
  // A link inside the folder (the file itself or a folder on the way) may
  // point anywhere; only follow it when it stays inside the song folder.
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(file, ec);
  if (ec) return std::nullopt;
  const fs::path realFolder = fs::weakly_canonical(songFolder, ec);
  if (ec || !isWithin(real, realFolder)) return std::nullopt;
  return file;
}

AudioFileRef AudioFileRef::decode(const json::Reader& reader) {
  AudioFileRef ref;
  ref.path = reader.string("path");
  const double rate = reader.number("sampleRate");
  ref.sampleRate = std::isfinite(rate) ? std::clamp(rate, 0.0, kMaxSampleRate) : 0;
  ref.frames = std::clamp<int64_t>(reader.integer("frames"), 0, kMaxFrames);
  ref.channels = std::clamp<int64_t>(reader.integer("channels"), 0, kMaxChannels);
  return ref;
}

json::Value AudioFileRef::encode() const {
  json::Value v = json::Value::object();
  v["path"] = path;
  v["sampleRate"] = sampleRate;
  v["frames"] = frames;
  v["channels"] = channels;
  return v;
}

}  // namespace tavrin

#include "TavrinCore/song/AudioImport.h"

#include <algorithm>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/CompressedAudio.h"
#include "TavrinCore/platform/FileCopy.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin::AudioImport {

namespace fs = std::filesystem;

namespace {

std::string lowered(const std::string& text) {
  return text::lower(text);
}

fs::path standardized(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).lexically_normal();
}

bool liesIn(const fs::path& source, const fs::path& folder) {
  std::string inside = standardized(folder).string();
  if (!inside.empty() && inside.back() == '/') inside.pop_back();
  const std::string path = standardized(source).string();
  return path.size() > inside.size() + 1 && path.compare(0, inside.size(), inside) == 0 &&
         path[inside.size()] == '/';
}

std::string candidate(const fs::path& source, int n) {
  const std::string name = source.filename().string();
  if (n < 2) return name;
  const std::string ext = source.extension().string();  // with its dot
  return source.stem().string() + " " + std::to_string(n) + ext;
}

bool isTaken(const std::string& name, const fs::path& folder, const std::set<std::string>& taken) {
  const std::string low = lowered(name);
  for (const auto& t : taken)
    if (lowered(t) == low) return true;
  std::error_code error;
  return fs::symlink_status(folder / name, error).type() != fs::file_type::not_found;
}

AudioRegion startRegion(const AudioFileRef& ref, double start) {
  AudioRegion r;
  r.id = Uuid::random();
  r.startSeconds = start;
  r.endSeconds =
      start + (ref.sampleRate > 0 ? static_cast<double>(ref.frames) / ref.sampleRate : 0.0);
  return r;
}

void setAudio(Track& t, const AudioFileRef& ref, std::optional<double> startSeconds) {
  t.audio = ref;
  t.regions.clear();
  if (startSeconds && *startSeconds > 0) t.regions.push_back(startRegion(ref, *startSeconds));
  t.isCleared = false;
}

Track* findTrack(std::vector<TrackNode>& nodes, const Uuid& id) {
  for (auto& node : nodes) {
    if (auto* t = std::get_if<Track>(&node.value)) {
      if (t->id == id) return t;
    } else if (auto* g = std::get_if<TrackGroup>(&node.value)) {
      if (Track* found = findTrack(g->children, id)) return found;
    }
  }
  return nullptr;
}

// MP3 and M4A cannot be read at exact positions while streaming: they are
// decoded once into a 32-bit float CAF beside the copy, and the track plays
// that. Written under a name of its own and linked to a free name, so it
// never replaces a file.
bool needsDecoding(const fs::path& file) {
  const std::string ext = lowered(file.extension().string());
  return ext == ".mp3" || ext == ".m4a";
}

// MP3 through the file layer's reader (libsndfile decodes it itself).
void decodeMp3(const fs::path& copy, const fs::path& caf) {
  AudioFileReader reader(copy, 16384);
  const AudioFileFormat format = reader.format();
  AudioFileWriter writer(caf, AudioContainer::caf, AudioSampleFormat::float32, format.sampleRate,
                         format.channels);
  std::vector<std::vector<float>> planes(static_cast<size_t>(format.channels),
                                         std::vector<float>(16384));
  std::vector<float*> pointers;
  for (auto& p : planes) pointers.push_back(p.data());
  for (int64_t at = 0; at < format.frames;) {
    const int64_t got = reader.read(at, pointers.data(), 16384);
    if (got <= 0) break;
    writer.writePlanes(pointers.data(), got);
    at += got;
  }
  writer.close();
}

fs::path decodedBeside(const fs::path& copy) {
  const fs::path partial = copy.parent_path() / ("." + copy.filename().string() + ".decoding");
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  } remove{partial};
  if (lowered(copy.extension().string()) == ".m4a")
    decodeCompressedAudioToCaf(copy, partial);
  else
    decodeMp3(copy, partial);
  const fs::path wanted = copy.parent_path() / (copy.stem().string() + ".caf");
  for (int n = 1;; ++n) {
    const fs::path beside = copy.parent_path() / candidate(wanted, n);
    if (copyFileNoClobber(partial, beside)) return beside;
  }
}

}  // namespace

bool isAudioFile(const fs::path& file) {
  std::string ext = file.extension().string();
  if (ext.empty()) return false;
  ext = lowered(ext.substr(1));
  return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return ext == e; });
}

fs::path target(const fs::path& source, const fs::path& folder,
                const std::set<std::string>& taken) {
  if (liesIn(source, folder)) return standardized(source);
  for (int n = 1;; ++n) {
    const std::string name = candidate(source, n);
    if (!isTaken(name, folder, taken)) return standardized(folder) / name;
  }
}

std::vector<fs::path> targets(const std::vector<fs::path>& sources, const fs::path& folder) {
  std::set<std::string> taken;
  std::vector<fs::path> out;
  for (const auto& source : sources) {
    out.push_back(target(source, folder, taken));
    if (!liesIn(source, folder)) taken.insert(out.back().filename().string());
  }
  return out;
}

std::string trackName(const fs::path& file) {
  return file.stem().string();
}

std::vector<Imported> copyIntoSong(const std::vector<fs::path>& sources, const fs::path& folder) {
  std::vector<fs::path> chosen = targets(sources, folder);
  std::set<std::string> taken;
  for (size_t i = 0; i < sources.size(); ++i)
    if (!liesIn(sources[i], folder)) taken.insert(chosen[i].filename().string());
  std::vector<Imported> out;
  for (size_t i = 0; i < sources.size(); ++i) {
    fs::path& to = chosen[i];
    if (to != standardized(sources[i])) {
      // Something may have appeared at the chosen name since: take the next.
      while (!copyFileNoClobber(sources[i], to)) {
        taken.insert(to.filename().string());
        to = target(sources[i], folder, taken);
      }
    }
    const fs::path plays = needsDecoding(to) ? decodedBeside(to) : to;
    const AudioFileFormat format = probeAudioFormat(plays);
    AudioFileRef ref{SongFile::relativePath(plays, standardized(folder)), format.sampleRate,
                     format.frames, format.channels};
    out.push_back({std::move(ref), trackName(to)});
  }
  return out;
}

Track track(const Uuid& id, const std::string& name, const AudioFileRef& ref,
            std::optional<double> startSeconds) {
  Track t;
  t.id = id;
  t.name = name;
  t.output = OutputRouting::inherit();
  setAudio(t, ref, startSeconds);
  return t;
}

bool fill(Song& song, const Uuid& trackID, const AudioFileRef& ref,
          std::optional<double> startSeconds) {
  if (ref.path.empty()) return false;
  Track* t = findTrack(song.tracks, trackID);
  if (!t || !t->audio.path.empty()) return false;
  setAudio(*t, ref, startSeconds);
  return true;
}

}  // namespace tavrin::AudioImport

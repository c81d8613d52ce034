#include "TavrinCore/song/SongFile.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/FileNames.h"
#include "TavrinCore/song/AudioFileProbe.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin::SongFile {

namespace fs = std::filesystem;
namespace T = texts::song;

namespace {

struct TimecodeSetting {
  std::mutex lock;
  TimecodeDomain value{TimecodeRate::fps25, 90000};  // 01:00:00:00 at 25 fps
};

TimecodeSetting& timecodeSetting() {
  static TimecodeSetting setting;
  return setting;
}

}  // namespace

bool isAudioExtension(std::string_view extension) {
  const std::string e = asciiLower(extension);
  return e == "wav" || e == "wave" || e == "aif" || e == "aiff" || e == "caf";
}

TimecodeDomain newSongTimecode() {
  auto& s = timecodeSetting();
  std::lock_guard guard(s.lock);
  return s.value;
}

void setNewSongTimecode(TimecodeDomain timecode) {
  auto& s = timecodeSetting();
  std::lock_guard guard(s.lock);
  s.value = timecode;
}

bool isSongFile(const fs::path& file) {
  const std::string name = file.filename().string();
  if (name.empty() || name.front() == '.') return false;
  const std::string ext = lowerExtension(file);
  if (ext == songExtension || ext == legacySongExtension) return true;
  return name.size() > fileSuffix.size() &&
         std::string_view(name).substr(name.size() - fileSuffix.size()) == fileSuffix;
}

Song load(const fs::path& file) {
  try {
    return song(readWholeFile(file));
  } catch (const Song::UnsupportedSchema&) {
    throw;  // the user reads the schema message itself
  } catch (const std::exception& e) {
    throw LoadError(
        fmt::format(fmt::runtime(T::kCouldNotRead), file.filename().string(), e.what()));
  }
}

Song song(std::string_view text) {
  const json::Value document = json::parse(text);
  return Song::decode(json::Reader(document));
}

std::string data(const Song& song) {
  return json::write(song.encode()) + "\n";
}

void save(const Song& song, const fs::path& file) {
  writeFileAtomically(file, data(song));
}

std::optional<fs::path> songURL(const fs::path& folder) {
  struct Candidate {
    fs::path file;
    fs::file_time_type modified;
    bool current;
  };
  std::vector<Candidate> candidates;
  std::error_code ec;
  // An unreadable or missing folder counts as empty.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    // Only a regular file (or a link to one) is a song: a FIFO named like one
    // would hang the opening, a folder would fail it.
    std::error_code typeError;
    if (!isSongFile(entry.path()) || !entry.is_regular_file(typeError)) continue;
    std::error_code timeError;
    auto modified = entry.last_write_time(timeError);
    if (timeError) modified = fs::file_time_type::min();
    candidates.push_back({entry.path(), modified, lowerExtension(entry.path()) == songExtension});
  }
  if (candidates.empty()) return std::nullopt;
  auto best =
      std::min_element(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.modified != b.modified) return a.modified > b.modified;
        if (a.current != b.current) return a.current;
        return a.file.filename().string() < b.file.filename().string();
      });
  return best->file;
}

std::string relativePath(const fs::path& file, const fs::path& folder) {
  const fs::path f = fs::absolute(file).lexically_normal();
  const fs::path d = fs::absolute(folder).lexically_normal();
  std::vector<std::string> fileParts, folderParts;
  for (const auto& c : f)
    if (!c.empty()) fileParts.push_back(c.string());
  for (const auto& c : d)
    if (!c.empty()) folderParts.push_back(c.string());
  if (folderParts.size() < fileParts.size() &&
      std::equal(folderParts.begin(), folderParts.end(), fileParts.begin())) {
    std::string out;
    for (size_t i = folderParts.size(); i < fileParts.size(); ++i) {
      if (!out.empty()) out += "/";
      out += fileParts[i];
    }
    return out;
  }
  return file.filename().string();
}

AudioFileRef audioFileRef(const fs::path& file, const fs::path& folder) {
  const AudioFileInfo info = probeAudioFile(file);
  return {relativePath(file, folder), info.sampleRate, info.frames, info.channels};
}

bool standardLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // Compare the runs by value: skip leading zeros, then length, then digits.
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj;
      const int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj));
      if (c != 0) return c < 0;
      i = ei;
      j = ej;
      continue;
    }
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  return a < b;  // names equal but for case or zeros: a fixed order
}

Song defaultSong(const fs::path& stemsFolder, std::optional<std::string> name) {
  std::vector<fs::path> stems;
  std::error_code ec;
  fs::directory_iterator it(stemsFolder, ec);
  if (ec)
    throw Error(
        fmt::format(fmt::runtime(T::kFolderListFailed), stemsFolder.string(), ec.message()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec)
      throw Error(
          fmt::format(fmt::runtime(T::kFolderListFailed), stemsFolder.string(), ec.message()));
    const fs::path& p = it->path();
    if (isAudioExtension(lowerExtension(p)) && !it->is_directory(ec)) stems.push_back(p);
  }
  std::sort(stems.begin(), stems.end(), [](const fs::path& a, const fs::path& b) {
    return standardLess(a.filename().string(), b.filename().string());
  });
  if (stems.empty()) throw LoadError(fmt::format(fmt::runtime(T::kNoStems), stemsFolder.string()));

  std::vector<TrackNode> nodes;
  nodes.reserve(stems.size());
  for (const auto& stem : stems)
    nodes.push_back(TrackNode::track(
        Track::make(Uuid::random(), stem.stem().string(), audioFileRef(stem, stemsFolder))));

  std::string songName;
  if (name) {
    songName = *name;  // a given empty name stays empty
  } else {
    const fs::path normal = stemsFolder.lexically_normal();
    songName = (normal.has_filename() ? normal : normal.parent_path()).filename().string();
  }
  return Song::make(Uuid::random(), std::move(songName), TempoMap(), newSongTimecode(),
                    std::move(nodes));
}

}  // namespace tavrin::SongFile

#include "TavrinCore/setlist/SetlistFile.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/FileNames.h"
#include "TavrinCore/setlist/Texts.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin::SetlistFile {

namespace fs = std::filesystem;
namespace T = texts::setlist;

namespace {}  // namespace

Setlist load(const Path& file) {
  try {
    const std::string bytes = readWholeFile(file);
    const json::Value value = json::parse(bytes);
    return Setlist::decode(json::Reader(value));
  } catch (const Setlist::UnsupportedSchema&) {
    throw;
  } catch (const std::exception& e) {
    throw Error(fmt::format(fmt::runtime(T::kCouldNotRead), file.filename().string(), e.what()));
  }
}

std::string encoded(const Setlist& setlist) {
  return json::write(setlist.encode()) + "\n";
}

void save(const Setlist& setlist, const Path& file) {
  writeFileAtomically(file, encoded(setlist));
}

bool naturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (std::isdigit(ca) && std::isdigit(cb)) {
      size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // Compare by value without converting: strip leading zeros, then
      // longer means larger, then digit by digit.
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj;
      const int cmp = a.compare(si, ei - si, b, sj, ej - sj);
      if (cmp != 0) return cmp < 0;
      i = ei;
      j = ej;
      continue;
    }
    const int la = std::tolower(ca), lb = std::tolower(cb);
    if (la != lb) return la < lb;
    ++i;
    ++j;
  }
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  return a < b;  // a total order: names equal but for case or zeros still sort
}

Setlist scan(const Path& folder, const std::optional<std::string>& name) {
  std::vector<Path> folders;
  for (const auto& item : fs::directory_iterator(folder)) {  // a listing failure is thrown
    std::error_code ec;
    if (item.is_directory(ec) && !ec) folders.push_back(item.path());
  }
  std::sort(folders.begin(), folders.end(), [](const Path& x, const Path& y) {
    return naturalLess(x.filename().string(), y.filename().string());
  });
  Setlist s;
  std::string folderName = folder.filename().string();
  if (folderName.empty()) folderName = folder.parent_path().filename().string();
  s.name = name.value_or(folderName);
  for (const auto& f : folders) {
    if (!isSongFolder(f)) continue;
    SetlistEntry e;
    e.path = f.filename().string();
    e.atEnd = SongEnd::stop();
    s.entries.push_back(std::move(e));
  }
  return s;
}

bool isSongFolder(const Path& location) {
  std::error_code ec;
  if (!fs::is_directory(location, ec)) return false;
  // A song file, or audio stems a new song can be made from.
  for (fs::directory_iterator it(location, ec), end; !ec && it != end; it.increment(ec)) {
    if (SongFile::isSongFile(it->path()) || SongFile::isAudioExtension(lowerExtension(it->path())))
      return true;
  }
  return false;
}

}  // namespace tavrin::SetlistFile

#include "TavrinCore/platform/FileBookmark.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

struct Identity {
  uint64_t device;
  uint64_t inode;
  bool isFolder;
};

std::optional<Identity> identityOf(const fs::path& item) {
  struct stat st {};
  if (::stat(item.c_str(), &st) != 0) return std::nullopt;
  return Identity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                  S_ISDIR(st.st_mode)};
}

// Looks for the item with the given identity below a folder without following
// symbolic links, at most `depth` levels down.
std::optional<fs::path> findByIdentity(const fs::path& folder, uint64_t device, uint64_t inode,
                                       int depth) {
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> subfolders;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (static_cast<uint64_t>(st.st_dev) == device && static_cast<uint64_t>(st.st_ino) == inode)
      return it->path();
    if (S_ISDIR(st.st_mode)) subfolders.push_back(it->path());
  }
  if (depth <= 1) return std::nullopt;
  for (const auto& sub : subfolders)
    if (auto found = findByIdentity(sub, device, inode, depth - 1)) return found;
  return std::nullopt;
}

}  // namespace

std::string FileBookmark::thisMachine() {
  static const std::string id = [] {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      try {
        const std::string text = readWholeFile(file, 4096);
        const std::string line = text.substr(0, text.find('\n'));
        if (!line.empty()) return line;
      } catch (const Error&) {
        // No readable machine id here: try the next place.
      }
    }
    // Minimal systems and containers may have no machine id: the host name
    // still tells this computer from the one a show came from.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0]) return "host:" + std::string(host);
    return std::string();
  }();
  return id;
}

std::optional<FileBookmark> FileBookmark::make(const fs::path& item) {
  const fs::path absolute = item.lexically_normal();
  if (!absolute.is_absolute()) return std::nullopt;
  auto identity = identityOf(absolute);
  if (!identity) return std::nullopt;
  std::string text = absolute.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return FileBookmark{text, identity->device, identity->inode, thisMachine()};
}

std::string FileBookmark::bytes() const {
  json::Value v = json::Value::object();
  v["path"] = path;
  v["device"] = device;
  v["inode"] = inode;
  v["machine"] = machine;
  return v.dump();
}

std::optional<FileBookmark> FileBookmark::fromBytes(const std::string& bytes) {
  try {
    const json::Value v = json::parse(bytes);
    const json::Reader r(v);
    FileBookmark b;
    b.path = r.string("path");
    // Device and file numbers are unsigned 64-bit and written as such; file
    // systems that hand out numbers above 2^63 must still read back.
    auto number = [&](const char* key) -> std::optional<uint64_t> {
      const json::Value& n = r.at(key).raw();
      if (n.is_number_unsigned()) return n.get<uint64_t>();
      const int64_t signedValue = r.integer(key);
      if (signedValue < 0) return std::nullopt;
      return static_cast<uint64_t>(signedValue);
    };
    const auto device = number("device");
    const auto inode = number("inode");
    if (!device || !inode) return std::nullopt;
    b.device = *device;
    b.inode = *inode;
    b.machine = r.lenientString("machine").value_or("");
    if (b.path.empty() || b.path.front() != '/') return std::nullopt;
    return b;
  } catch (const std::exception&) {
    return std::nullopt;  // opaque bytes from a file: unreadable means no bookmark
  }
}

std::optional<FileBookmark::Resolution> FileBookmark::resolve(const fs::path& showFolder) const {
  const fs::path at(path);
  if (auto identity = identityOf(at)) {
    const bool same = identity->device == device && identity->inode == inode;
    return Resolution{at, !same};
  }
  // Identity numbers are only meaningful on the machine that took them: a
  // show received from another computer must never be pointed at whatever
  // folder happens to carry the same numbers here.
  if (machine.empty() || machine != thisMachine()) return std::nullopt;
  // A renamed song folder stays beside where it was; one moved into the show
  // usually sits in the show folder or one folder below it.
  const std::pair<fs::path, int> places[] = {{at.parent_path(), 1}, {showFolder, 2}};
  for (const auto& [place, depth] : places) {
    if (place.empty()) continue;
    if (auto found = findByIdentity(place, device, inode, depth)) return Resolution{*found, true};
  }
  return std::nullopt;
}

}  // namespace tavrin

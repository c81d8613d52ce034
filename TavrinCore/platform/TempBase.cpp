#include "TavrinCore/platform/TempBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Texts.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// A folder we own, not a link, with nobody else allowed in.
bool isPrivateFolder(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::optional<fs::path> runtimeBase() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  const fs::path base = fs::path(runtime) / "tavrin";
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!isPrivateFolder(base)) return std::nullopt;
  return base;
}

// A stable per-user folder under $TMPDIR, so that a later process finds the
// scratch folders a crashed one left behind. Used only when it is ours and
// private; a name taken by someone else falls through to mkdtemp.
std::optional<fs::path> userBase(const fs::path& tmp) {
  const fs::path base = tmp / ("tavrin-" + std::to_string(::getuid()));
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!isPrivateFolder(base)) return std::nullopt;
  return base;
}

fs::path makeBase() {
  if (auto base = runtimeBase()) return *base;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path tmpFolder = tmp && *tmp ? tmp : "/tmp";
  if (auto base = userBase(tmpFolder)) return *base;
  std::string pattern = (tmpFolder / "tavrin-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    throw Error(fmt::format(fmt::runtime(texts::platform::kTempBaseFailed), std::strerror(errno)));
  }
  return pattern;
}

}  // namespace

const fs::path& privateTempBase() {
  static std::once_flag once;
  static fs::path base;
  std::call_once(once, [] { base = makeBase(); });
  return base;
}

}  // namespace tavrin

#include "TavrinCore/platform/FileSystem.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace tavrin::files {

namespace fs = std::filesystem;

namespace {

Path resolved(const Path& p) {
  std::error_code ec;
  Path out = fs::weakly_canonical(fs::absolute(p, ec), ec);
  if (ec) out = fs::absolute(p, ec).lexically_normal();
  return out;
}

std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

Clock::TimePoint distantPast() {
  return Clock::TimePoint::min();
}

Clock::TimePoint modificationDate(const Path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return distantPast();
  return Clock::TimePoint(std::chrono::duration_cast<Clock::TimePoint::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

bool isInside(const Path& item, const Path& folder) {
  const std::string a = withoutTrailingSlash(resolved(item).string());
  const std::string b = withoutTrailingSlash(resolved(folder).string());
  if (a == b) return true;
  const std::string prefix = b == "/" ? b : b + "/";
  return a.compare(0, prefix.size(), prefix) == 0;
}

bool sameFile(const Path& a, const Path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isRealFolder(const Path& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::error_code rename(const Path& from, const Path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return {errno, std::generic_category()};
}

}  // namespace tavrin::files

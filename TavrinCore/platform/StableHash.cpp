#include "TavrinCore/platform/StableHash.h"

#include "TavrinCore/platform/Fnv1a64.h"

#include <sys/stat.h>

#include <fmt/format.h>

namespace tavrin {

uint64_t fnv1a64(std::string_view bytes) noexcept {
  return Fnv1a64().text(bytes).value();
}

std::string fileVersionKey(const std::filesystem::path& file) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error) absolute = file;
  // Whole nanoseconds: a touch within the same second still changes the key.
  std::string time = "0";
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0)
    time = fmt::format("{}.{:09}", static_cast<long long>(info.st_mtim.tv_sec),
                       static_cast<long long>(info.st_mtim.tv_nsec));
  return absolute.lexically_normal().string() + "|" + time;
}

std::string fileVersionHash(const std::filesystem::path& file) {
  return std::to_string(fnv1a64(fileVersionKey(file)));
}

}  // namespace tavrin

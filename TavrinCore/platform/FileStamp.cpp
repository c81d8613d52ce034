#include "TavrinCore/platform/FileStamp.h"

#include <sys/stat.h>

namespace tavrin {

std::optional<FileStamp> fileStamp(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.size = static_cast<int64_t>(info.st_size);
  stamp.modified =
      static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
  return stamp;
}

}  // namespace tavrin

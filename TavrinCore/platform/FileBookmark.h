#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavrin {

// What stands in for a file-system bookmark: the folder's absolute path with
// its device and inode numbers, and the machine they were taken on. Device and
// inode numbers mean nothing on another computer, so a bookmark made elsewhere
// is only ever resolved by its path.
struct FileBookmark {
  std::string path;
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string machine;

  bool operator==(const FileBookmark&) const = default;

  // Nothing when the item cannot be looked at.
  static std::optional<FileBookmark> make(const std::filesystem::path& item);

  // The opaque bytes kept in a document, and back (nothing when unreadable).
  std::string bytes() const;
  static std::optional<FileBookmark> fromBytes(const std::string& bytes);

  struct Resolution {
    std::filesystem::path path;
    // True when the item was not found as bookmarked: another item now stands
    // at the path, or the item was found elsewhere by its identity.
    bool stale = false;
  };
  // Tries the path; then the same device and inode among the items of the old
  // parent folder and of the show folder (two levels down). Nothing when the
  // item is gone.
  std::optional<Resolution> resolve(const std::filesystem::path& showFolder) const;

  static std::string thisMachine();
};

}  // namespace tavrin

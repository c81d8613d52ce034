#pragma once

#include <filesystem>
#include <system_error>

#include "TavrinCore/platform/HostClock.h"

// Questions to the file system about files and folders, and the moves that
// need the system's own answer (cross-volume renames).
namespace tavrin::files {

using Path = std::filesystem::path;

// Stands for a date that could not be read: earlier than every real one.
Clock::TimePoint distantPast();
// The content modification date; the distant past when it cannot be read.
Clock::TimePoint modificationDate(const Path& file);
// Whether `item` is `folder` or lies below it, after resolving symbolic links
// and "." / ".." components.
bool isInside(const Path& item, const Path& folder);
// Whether two paths name one file: equal once normalized, or both present
// with the same device and file number.
bool sameFile(const Path& a, const Path& b);
// A folder itself, not a symbolic link to one (nor anything else).
bool isRealFolder(const Path& folder);
// Renames within one volume; the error says why not (std::errc::cross_device_link
// when the two lie on different volumes).
std::error_code rename(const Path& from, const Path& to);

}  // namespace tavrin::files

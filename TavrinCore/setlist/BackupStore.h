#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/TimeZone.h"

namespace tavrin {

// Copies of show and song files taken before they are overwritten, in a
// "Backups" folder beside them. Copies are named after the moment they stand
// for ("2025-03-14 21.05.09.zuvoror.bak"); a throttle limits how often one
// document is copied, and pruning keeps the newest `keep` copies plus every
// copy a caller may still want to go back to (the "opened" and "saved"
// points). Main thread only.
class BackupStore {
 public:
  using Path = std::filesystem::path;
  using TimePoint = Clock::TimePoint;

  enum class Point { opened, saved };
  static constexpr Point kAllPoints[] = {Point::opened, Point::saved};
  static const char* name(Point point);

  struct Backup {
    Path url;
    TimePoint date;
    std::optional<std::string> note;  // "opened", "saved", "superseded", or none
    bool operator==(const Backup&) const = default;
  };

  struct PointRecord {
    std::optional<Backup> backup;  // none when the document did not exist at the point
    Path file;
    Path root;
    std::string key;
    bool operator==(const PointRecord&) const = default;
  };

  static constexpr const char* folderName = "Backups";
  static constexpr const char* suffix = ".bak";
  static constexpr const char* supersededNote = "superseded";

  BackupStore(double interval, int64_t keep, Clock& clock, TimeZone timeZone);

  double interval() const { return interval_; }
  void setInterval(double seconds) { interval_ = seconds; }
  int64_t keep() const { return keep_; }
  void setKeep(int64_t keep) { keep_ = keep; }
  void setClock(Clock& clock) { clock_ = &clock; }
  const TimeZone& timeZone() const { return timeZone_; }
  void setTimeZone(TimeZone zone) { timeZone_ = zone; }

  // The backup folder of a document: "Backups" in the root, then the key.
  // A key is one folder name (or empty); anything that could lead elsewhere
  // ("/", ".", "..") is refused with an Error.
  static Path folder(const Path& root, const std::string& key);

  // Called just before a document is overwritten. Returns the copy made (or
  // reused for a backup point), or nothing.
  std::optional<Backup> willWrite(const std::optional<Path>& current,
                                  const std::optional<Path>& target, const Path& root,
                                  const std::string& key, bool force);

  void markPoint(std::initializer_list<Point> points);
  void clearPoints();
  std::vector<PointRecord> records(Point since) const;
  const std::map<Point, TimePoint>& pointDates() const { return pointDates_; }

  // Newest first; empty when the folder cannot be read.
  std::vector<Backup> backups(const Path& root, const std::string& key) const;
  // Puts a copy's content in place of the document, copying the document first.
  std::optional<Backup> restore(const Backup& backup, const Path& document, const Path& root,
                                const std::string& key);
  // Moves a file that another one replaced into the backups ("superseded").
  Backup adopt(const Path& file, const Path& root, const std::string& key);

  // One copy (or move) of a file into the backup folder, standing for `date`.
  Backup makeBackup(const Path& file, const Path& root, const std::string& key, TimePoint date,
                    const std::optional<std::string>& note, bool moving);
  // Keeps the newest `keep` copies and every copy a point record holds.
  void prune(const Path& root, const std::string& key);

  std::string stamp(TimePoint date) const;
  std::optional<TimePoint> parseStamp(std::string_view text) const;

 private:
  static std::string folderKey(const Path& folder);

  double interval_;
  int64_t keep_;
  Clock* clock_;
  TimeZone timeZone_;
  std::map<std::string, TimePoint> last_;
  std::map<Point, TimePoint> pointDates_;
  std::map<Point, std::map<std::string, PointRecord>> records_;
};

}  // namespace tavrin

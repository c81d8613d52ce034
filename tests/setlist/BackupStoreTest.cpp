#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "Fixtures.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/setlist/BackupStore.h"
#include "TavrinCore/setlist/Texts.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::messageOf;

// 14 March 2025, 21:05:09 UTC.
const Clock::TimePoint kEvening = Clock::TimePoint(std::chrono::seconds(1741986309));

struct Store {
  ManualClock clock{kEvening};
  BackupStore store{600, 10, clock, TimeZone::utc()};
};

std::vector<std::string> names(const std::vector<BackupStore::Backup>& list) {
  std::vector<std::string> out;
  for (const auto& b : list) out.push_back(b.url.filename().string());
  return out;
}

std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(BackupStore, CopiesAreNamedAfterTheirMomentAndKind) {
  test::TempDir dir;
  Store s;
  struct Case {
    const char* document;
    const char* copy;
  };
  const Case cases[] = {
      {"Song.zuvoror", "2025-03-14 21.05.09.zuvoror.bak"},
      {"song.tavrin.json", "2025-03-14 21.05.09.tavrin.json.bak"},
      {"Gig.setlist.json", "2025-03-14 21.05.09.setlist.json.bak"},
      {"show.zararureze", "2025-03-14 21.05.09.zararureze.bak"},
      {"README", "2025-03-14 21.05.09.bak"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    writeFileAtomically(dir / c.document, "content");
    auto copy = s.store.willWrite(dir / c.document, dir / c.document, dir.path(), c.document, true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->url, dir / "Backups" / c.document / c.copy);
    EXPECT_EQ(readWholeFile(copy->url), "content");
    EXPECT_EQ(copy->date, kEvening);
  }
  // Another zone writes another stamp.
  BackupStore paris(600, 10, s.clock, TimeZone::utcOffset(3600));
  EXPECT_EQ(paris.stamp(kEvening), "2025-03-14 22.05.09");
  EXPECT_EQ(paris.parseStamp("2025-03-14 22.05.09"), kEvening);
  EXPECT_EQ(paris.parseStamp("2025-13-14 22.05.09"), std::nullopt);
}

TEST(BackupStore, StampsOfImpossibleDatesAreNotCopies) {
  Store s;
  struct Case {
    const char* stamp;
    bool valid;
  };
  const Case cases[] = {
      {"2025-02-31 12.00.00", false}, {"2025-02-29 12.00.00", false},
      {"2024-02-29 12.00.00", true},  {"2000-02-29 12.00.00", true},
      {"2100-02-29 12.00.00", false}, {"2025-04-31 12.00.00", false},
      {"2025-04-30 12.00.00", true},  {"2025-00-10 12.00.00", false},
      {"2025-01-00 12.00.00", false}, {"2025-12-31 23.59.59", true},
      {"2025-12-31 24.00.00", false}, {"2025-12-31 23.60.00", false},
      {"2025-12-31 23.59.60", false}, {"9999-12-31 23.59.59", false},
      {"0000-01-01 00.00.00", false}, {"2261-01-01 00.00.00", true},
      {"1678-01-01 00.00.00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    const auto date = s.store.parseStamp(c.stamp);
    EXPECT_EQ(date.has_value(), c.valid);
    // A stamp that reads back names the same fields: nothing rolled over.
    if (date) {
      EXPECT_EQ(s.store.stamp(*date), c.stamp);
    }
  }
}

TEST(BackupStore, StampsInThisMachinesZoneReadBackAcrossDaylightSaving) {
  // A zone with daylight saving, so that both offsets are crossed.
  const char* before = std::getenv("TZ");
  const std::string saved = before ? before : "";
  ::setenv("TZ", "Europe/Paris", 1);
  ::tzset();
  ManualClock clock;
  BackupStore store(600, 10, clock, TimeZone::current());
  for (int64_t t :
       {int64_t{1741986309}, int64_t{1751986309}, int64_t{1743296400}, int64_t{1761440400}}) {
    SCOPED_TRACE(t);
    const Clock::TimePoint moment{std::chrono::seconds(t)};
    EXPECT_EQ(store.parseStamp(store.stamp(moment)), moment);
  }
  EXPECT_EQ(store.stamp(kEvening), "2025-03-14 22.05.09");
  if (before)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(BackupStore, CopiesWithinOneSecondAreNumberedAndListNewestFirst) {
  test::TempDir dir;
  Store s;
  const fs::path song = dir / "Intro.zuvoror";
  writeFileAtomically(song, "v1");
  for (int i = 0; i < 3; ++i) s.store.willWrite(song, song, dir.path(), "Intro", true);
  const auto list = s.store.backups(dir.path(), "Intro");
  EXPECT_EQ(names(list), (std::vector<std::string>{"2025-03-14 21.05.09 3.zuvoror.bak",
                                                   "2025-03-14 21.05.09 2.zuvoror.bak",
                                                   "2025-03-14 21.05.09.zuvoror.bak"}));
  // A copy with a note takes the plain stamp too; a numbered copy does not.
  const fs::path other = dir / "other";
  fs::create_directories(other / "Backups");
  writeFileAtomically(other / "Backups" / "2025-03-14 21.05.09 opened.zuvoror.bak", "o");
  writeFileAtomically(other / "Backups" / "notes.bak", "n");
  struct utimbuf longAgo {
    1000000000, 1000000000
  };
  ASSERT_EQ(::utime((other / "Backups" / "notes.bak").c_str(), &longAgo), 0);
  writeFileAtomically(other / "Backups" / ".hidden.bak", "h");
  writeFileAtomically(other / "a.zuvoror", "a");
  auto copy = s.store.willWrite(other / "a.zuvoror", std::nullopt, other, "", true);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->url.filename(), "2025-03-14 21.05.09 2.zuvoror.bak");
  const auto listed = s.store.backups(other, "");
  ASSERT_EQ(listed.size(), 3u);  // the hidden one is not listed
  EXPECT_EQ(listed[0].url.filename(), "2025-03-14 21.05.09 2.zuvoror.bak");
  EXPECT_EQ(listed[1].note, "opened");
  EXPECT_EQ(listed[2].url.filename(), "notes.bak");  // dated by its modification time
  EXPECT_EQ(listed[2].note, std::nullopt);
}

TEST(BackupStore, ANewCopyListsNewestEvenAfterPruningFreedNumbers) {
  test::TempDir dir;
  Store s;
  s.store.setKeep(2);
  const fs::path doc = dir / "a.zuvoror";
  for (int i = 1; i <= 5; ++i) {
    writeFileAtomically(doc, "v" + std::to_string(i));
    s.store.willWrite(doc, doc, dir.path(), "", true);
  }
  const auto list = s.store.backups(dir.path(), "");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(readWholeFile(list[0].url), "v5");
  EXPECT_EQ(readWholeFile(list[1].url), "v4");
}

TEST(BackupStore, ThrottleLetsOneCopyThroughPerInterval) {
  test::TempDir dir;
  Store s;
  const fs::path doc = dir / "show.zararureze";
  writeFileAtomically(doc, "v1");
  EXPECT_TRUE(s.store.willWrite(doc, doc, dir.path(), "show (setlist)", false));
  s.clock.advance(10s);
  EXPECT_FALSE(s.store.willWrite(doc, doc, dir.path(), "show (setlist)", false));
  EXPECT_TRUE(s.store.willWrite(doc, doc, dir.path(), "show (setlist)", true));
  s.clock.advance(600s);
  EXPECT_TRUE(s.store.willWrite(doc, doc, dir.path(), "show (setlist)", false));
  // A clock that stepped back counts as the interval having passed.
  s.clock.advance(-3600s);
  EXPECT_TRUE(s.store.willWrite(doc, doc, dir.path(), "show (setlist)", false));
}

TEST(BackupStore, ANewDocumentStartsNoThrottle) {
  test::TempDir dir;
  Store s;
  const fs::path doc = dir / "show.zararureze";
  EXPECT_FALSE(s.store.willWrite(doc, doc, dir.path(), "", false));
  EXPECT_FALSE(fs::exists(dir / "Backups"));
  // The first save wrote the file; its next save within the interval still
  // keeps a copy of it, because no copy was made so far.
  writeFileAtomically(doc, "first");
  s.clock.advance(5s);
  auto copy = s.store.willWrite(doc, doc, dir.path(), "", false);
  ASSERT_TRUE(copy);
  EXPECT_EQ(readWholeFile(copy->url), "first");
}

TEST(BackupStore, AFailedCopyLeavesTheThrottleOpen) {
  test::TempDir dir;
  Store s;
  const fs::path doc = dir / "show.zararureze";
  writeFileAtomically(doc, "v1");
  // A file where the backup folder should be: the copy cannot be made.
  writeFileAtomically(dir / "Backups", "in the way");
  EXPECT_THROW(s.store.willWrite(doc, doc, dir.path(), "", false), Error);
  fs::remove(dir / "Backups");
  s.clock.advance(1s);
  EXPECT_TRUE(s.store.willWrite(doc, doc, dir.path(), "", false));
}

TEST(BackupStore, KeysMustBeOneFolderName) {
  test::TempDir dir;
  Store s;
  writeFileAtomically(dir / "a.zuvoror", "a");
  for (const char* key : {"../escape", "a/b", ".", "..", "/abs"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(messageOf([&] {
                s.store.willWrite(dir / "a.zuvoror", std::nullopt, dir.path(), key, true);
              }),
              fmt::format(fmt::runtime(texts::setlist::kBadBackupKey), key));
    EXPECT_TRUE(s.store.backups(dir.path(), key).empty());
  }
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"a.zuvoror"});
  EXPECT_NO_THROW(s.store.willWrite(dir / "a.zuvoror", std::nullopt, dir.path(), "..a", true));
}

TEST(BackupStore, ABackupsLinkOutOfTheShowIsNeverWrittenOrPruned) {
  test::TempDir dir;
  const fs::path show = dir / "show", elsewhere = dir / "elsewhere";
  fs::create_directories(show);
  fs::create_directories(elsewhere);
  Store s;
  s.store.setKeep(0);
  writeFileAtomically(elsewhere / "2020-01-01 00.00.00.zuvoror.bak", "someone else's");
  fs::create_directory_symlink(elsewhere, show / "Backups");
  writeFileAtomically(show / "a.zuvoror", "a");
  EXPECT_THROW(s.store.willWrite(show / "a.zuvoror", std::nullopt, show, "", true), Error);
  s.store.prune(show, "");
  EXPECT_EQ(filesIn(elsewhere), std::vector<std::string>{"2020-01-01 00.00.00.zuvoror.bak"});
}

TEST(BackupStore, PointsCopyTheDocumentAsItWasAtTheirMark) {
  test::TempDir dir;
  Store s;
  const fs::path doc = dir / "show.zararureze";
  writeFileAtomically(doc, "as opened");
  s.store.markPoint({BackupStore::Point::opened, BackupStore::Point::saved});
  const auto marked = s.clock.now();
  s.clock.advance(30s);
  auto first = s.store.willWrite(doc, doc, dir.path(), "show (setlist)", false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->url.filename(), "2025-03-14 21.05.09 opened.zararureze.bak");
  EXPECT_EQ(first->date, marked);
  EXPECT_EQ(first->note, "opened");
  for (auto point : BackupStore::kAllPoints) {
    auto records = s.store.records(point);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].backup, first);
    EXPECT_EQ(records[0].file, doc);
  }
  writeFileAtomically(doc, "second");
  s.clock.advance(10s);
  // The next write falls back to the throttle, which the point copy started.
  EXPECT_FALSE(s.store.willWrite(doc, doc, dir.path(), "show (setlist)", false));

  s.clock.advance(20s);
  s.store.markPoint({BackupStore::Point::saved});
  s.clock.advance(5s);
  auto saved = s.store.willWrite(doc, doc, dir.path(), "show (setlist)", false);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->note, "saved");
  EXPECT_EQ(readWholeFile(saved->url), "second");

  // Point copies survive pruning while their records live.
  s.store.setKeep(0);
  s.clock.advance(700s);
  auto plain = s.store.willWrite(doc, doc, dir.path(), "show (setlist)", false);
  EXPECT_TRUE(plain);
  EXPECT_EQ(s.store.backups(dir.path(), "show (setlist)").size(), 2u);
  s.store.clearPoints();
  s.store.prune(dir.path(), "show (setlist)");
  EXPECT_TRUE(s.store.backups(dir.path(), "show (setlist)").empty());
}

TEST(BackupStore, PruningKeepsTheNewest) {
  test::TempDir dir;
  Store s;
  s.store.setKeep(3);
  const fs::path doc = dir / "a.zuvoror";
  for (int i = 0; i < 6; ++i) {
    writeFileAtomically(doc, "v" + std::to_string(i));
    s.store.willWrite(doc, doc, dir.path(), "a", false);
    s.clock.advance(601s);
  }
  const auto list = s.store.backups(dir.path(), "a");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(readWholeFile(list[0].url), "v5");
  EXPECT_EQ(readWholeFile(list[2].url), "v3");
}

TEST(BackupStore, RestoreCopiesTheDocumentFirst) {
  test::TempDir dir;
  Store s;
  const fs::path doc = dir / "show.zararureze";
  writeFileAtomically(doc, "old");
  auto old = s.store.willWrite(doc, doc, dir.path(), "", false);
  ASSERT_TRUE(old);
  writeFileAtomically(doc, "new");
  s.clock.advance(1s);
  auto replaced = s.store.restore(*old, doc, dir.path(), "");
  EXPECT_EQ(readWholeFile(doc), "old");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(readWholeFile(replaced->url), "new");
  // Over a document that no longer exists: nothing copied, nothing returned.
  fs::remove(doc);
  EXPECT_FALSE(s.store.restore(*old, doc, dir.path(), ""));
  EXPECT_EQ(readWholeFile(doc), "old");
}

TEST(BackupStore, AdoptMovesASupersededFileDatedByItsModification) {
  test::TempDir dir;
  Store s;
  const fs::path old = dir / "Gig.setlist.json";
  writeFileAtomically(old, "older form");
  struct utimbuf times {
    1741986309 - 3600, 1741986309 - 3600
  };
  ASSERT_EQ(::utime(old.c_str(), &times), 0);
  auto copy = s.store.adopt(old, dir.path(), "Gig (setlist)");
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(copy.url.filename(), "2025-03-14 20.05.09 superseded.setlist.json.bak");
  EXPECT_EQ(copy.note, "superseded");
  EXPECT_EQ(readWholeFile(copy.url), "older form");
  EXPECT_THROW(s.store.adopt(dir / "gone.zuvoror", dir.path(), ""), Error);
}

}  // namespace
}  // namespace tavrin

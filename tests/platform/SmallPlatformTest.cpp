#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "TavrinCore/platform/FileBookmark.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/SystemLog.h"
#include "TavrinCore/platform/TempBase.h"
#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

TEST(Uuid, PrintsUpperCaseAndParsesEitherCase) {
  const auto u = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(Uuid::parse(u->string()), u);
  const char* bad[] = {"", "E621E1F8C36C495A93FC0C247A3E6E5F",
                       "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                       "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0"};
  for (const char* text : bad) EXPECT_EQ(Uuid::parse(text), std::nullopt) << text;
}

TEST(Uuid, RandomIdsAreVersionFourAndNeverRepeatAcrossPoolsAndForks) {
  // Enough ids to refill the per-thread pool several times.
  std::set<Uuid> seen;
  for (int i = 0; i < 2000; ++i) {
    const Uuid u = Uuid::random();
    EXPECT_EQ(u.bytes[6] >> 4, 4);
    EXPECT_EQ(u.bytes[8] >> 6, 2);
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 2000u);

  // A forked child draws fresh randomness instead of the ids the parent hands out next.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Uuid u = Uuid::random();
    const ssize_t wrote = ::write(fds[1], u.bytes.data(), u.bytes.size());
    ::_exit(wrote == 16 ? 0 : 1);
  }
  const Uuid mine = Uuid::random();
  Uuid childs;
  ASSERT_EQ(::read(fds[0], childs.bytes.data(), childs.bytes.size()), 16);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_NE(childs, mine);
  EXPECT_EQ(childs.bytes[6] >> 4, 4);
}

TEST(EngineLog, LineHasTimeOfDayWithMilliseconds) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  using namespace std::chrono;
  const auto when = system_clock::time_point(milliseconds(((13 * 60 + 5) * 60 + 9) * 1000LL + 42));
  EXPECT_EQ(engineLogLine(when, "Count-in 1 bar at 120 BPM."),
            "[13:05:09.042] Count-in 1 bar at 120 BPM.");
}

TEST(HostClock, SystemClockIsMonotonicNanoseconds) {
  auto& clock = SystemHostClock::shared();
  const int64_t a = clock.nowNanos();
  const int64_t b = clock.nowNanos();
  EXPECT_LE(a, b);
  ManualHostClock manual(5);
  manual.advanceSeconds(0.5);
  EXPECT_EQ(manual.nowNanos(), 500'000'005);
}

TEST(TempBase, IsPrivateAndStable) {
  const auto& base = privateTempBase();
  struct stat st {};
  ASSERT_EQ(::lstat(base.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(&privateTempBase(), &base);
}

TEST(FileBookmark, EveryBookmarkWrittenReadsBack) {
  // Device and file numbers use all 64 bits on some file systems.
  const uint64_t values[] = {0, 1, uint64_t{1} << 63, ~uint64_t{0}};
  for (const uint64_t v : values) {
    SCOPED_TRACE(v);
    const FileBookmark b{"/shows/Encore", v, ~v, "machine"};
    EXPECT_EQ(FileBookmark::fromBytes(b.bytes()), b);
  }
  EXPECT_EQ(FileBookmark::fromBytes(R"({"path":"/x","device":-1,"inode":2})"), std::nullopt);
  EXPECT_EQ(FileBookmark::fromBytes(R"({"path":"/x","device":1e400,"inode":2})"), std::nullopt);
}

}  // namespace tavrin

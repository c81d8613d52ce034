#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "TavrinCore/platform/TerminationWatch.h"

namespace tavrin {

// Each case runs in a fresh child process, so blocking the signal there
// cannot leave it blocked or pending in the test program.
class TerminationWatchDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TerminationWatchDeathTest, RunsTheStepsThenEndsWhenTheMainThreadHangs) {
  EXPECT_EXIT(
      {
        TerminationWatch::blockInThisThread();
        TerminationWatch watch({[] { std::fputs("marker removed\n", stderr); },
                                [] { std::fputs("quit posted\n", stderr); },
                                [] {
                                  std::fputs("ended\n", stderr);
                                  ::_exit(0);
                                },
                                0.0});
        ::kill(::getpid(), SIGTERM);
        // The main thread never gets to the posted quit.
        for (;;) ::pause();
      },
      testing::ExitedWithCode(0), "marker removed\nquit posted\nended");
}

TEST_F(TerminationWatchDeathTest, OrderlyQuitWithinTheGraceEndsNormally) {
  EXPECT_EXIT(
      {
        TerminationWatch::blockInThisThread();
        int posted[2];
        if (::pipe(posted) != 0) ::_exit(3);
        {
          TerminationWatch watch({[] {},
                                  [&] {
                                    const char c = 'q';
                                    if (::write(posted[1], &c, 1) != 1) ::_exit(4);
                                  },
                                  [] { ::_exit(5); }, 60.0});
          ::kill(::getpid(), SIGTERM);
          char c = 0;
          if (::read(posted[0], &c, 1) != 1) ::_exit(6);
          // The main thread quits in order: the watch is destroyed in the grace.
        }
        std::fputs("orderly\n", stderr);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "orderly");
}

}  // namespace tavrin

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/Error.h"
#include "support/TempDir.h"

namespace tavrin {

namespace fs = std::filesystem;

TEST(AtomicFile, ReplacesWholeAndLeavesNoTemporaries) {
  test::TempDir dir;
  const fs::path file = dir / "show.zararureze";
  writeFileAtomically(file, "first");
  ::chmod(file.c_str(), 0640);
  writeFileAtomically(file, "second, longer");
  EXPECT_EQ(readWholeFile(file), "second, longer");
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions stay
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, FailureIsAnErrorAndTouchesNothing) {
  test::TempDir dir;
  EXPECT_THROW(writeFileAtomically(dir / "no-such-folder" / "x.json", "data"), Error);
  EXPECT_THROW(readWholeFile(dir / "absent"), Error);
}

}  // namespace tavrin

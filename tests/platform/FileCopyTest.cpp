#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/FileCopy.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FileCopy, NeverReplacesWhatIsThere) {
  test::TempDir dir;
  std::ofstream(dir / "a.wav") << "new";
  std::ofstream(dir / "b.wav") << "old";
  fs::create_symlink(dir / "elsewhere.wav", dir / "link.wav");
  EXPECT_FALSE(copyFileNoClobber(dir / "a.wav", dir / "b.wav"));
  EXPECT_EQ(contents(dir / "b.wav"), "old");
  EXPECT_FALSE(copyFileNoClobber(dir / "a.wav", dir / "link.wav"));
  EXPECT_FALSE(fs::exists(dir / "elsewhere.wav"));
  EXPECT_TRUE(copyFileNoClobber(dir / "a.wav", dir / "c.wav"));
  EXPECT_EQ(contents(dir / "c.wav"), "new");
  EXPECT_THROW(copyFileNoClobber(dir / "missing.wav", dir / "d.wav"), Error);
  EXPECT_THROW(copyFileNoClobber(dir.path(), dir / "e.wav"), Error);
  EXPECT_FALSE(fs::exists(dir / "e.wav"));
}

}  // namespace
}  // namespace tavrin

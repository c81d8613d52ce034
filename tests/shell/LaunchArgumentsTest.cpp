#include <fstream>

#include <gtest/gtest.h>

#include "TavrinCore/shell/LaunchArguments.h"
#include "support/TempDir.h"

namespace tavrin {

TEST(LaunchArguments, OptionsAndAbsolutePaths) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "Friday");
  std::ofstream(dir / "Friday" / "Friday.zararureze") << "{}";
  std::filesystem::create_directories(dir / "Stems");
  const auto parsed =
      LaunchArguments::parse({"--safe-start", "--perform", "transport.play", "Friday",
                              "../x/./song.wav", "Stems/", "-z", "--", "--safe-start"},
                             dir.path());
  EXPECT_TRUE(parsed.request.safeStart);
  EXPECT_EQ(parsed.request.perform, "transport.play");
  EXPECT_EQ(parsed.request.paths,
            (std::vector<std::string>{(dir / "Friday" / "Friday.zararureze").string(),
                                      (dir.path().parent_path() / "x" / "song.wav").string(),
                                      (dir / "Stems").string(), (dir / "--safe-start").string()}));
  EXPECT_EQ(parsed.unknown, std::vector<std::string>{"-z"});

  const auto alone = LaunchArguments::parse({"--perform"}, "/");
  EXPECT_FALSE(alone.request.perform);
  EXPECT_EQ(alone.unknown, std::vector<std::string>{"--perform"});
  EXPECT_EQ(LaunchArguments::parse({"--perform=mode.performance", "/abs"}, "/w").request,
            (InstanceRequest{false, "mode.performance", {"/abs"}}));
}

TEST(LaunchArguments, OnlyStageCommandsRunFromOutside) {
  struct Case {
    const char* id;
    bool allowed;
  };
  const Case cases[] = {
      {"transport.toggle-play", true},
      {"transport.stop", true},
      {"app.quit", false},
      {"app.open-setlist", false},
      {"edit.undo", false},
      {"no.such-command", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(performableFromOutside(c.id), c.allowed) << c.id;
}

}  // namespace tavrin

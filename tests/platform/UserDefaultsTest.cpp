#include <gtest/gtest.h>

#include <fstream>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/UserDefaults.h"
#include "support/TempDir.h"

namespace tavrin {

TEST(UserDefaults, WritesThroughAndReadsBack) {
  test::TempDir dir;
  {
    UserDefaults defaults(dir.path());
    EXPECT_FALSE(defaults.has("guideLead"));
    defaults.set("guideLead", "2bars");
    defaults.set("rigPort", 9000);
    defaults.set("guideLevel", -6.5);
    defaults.set("rigLinkEnabled", true);
    defaults.remove("missing");
  }
  UserDefaults again(dir.path());
  EXPECT_EQ(again.string("guideLead"), "2bars");
  EXPECT_EQ(again.integer("rigPort"), 9000);
  EXPECT_EQ(again.number("guideLevel"), -6.5);
  EXPECT_EQ(again.boolean("rigLinkEnabled"), true);
  EXPECT_EQ(again.string("rigPort"), std::nullopt);  // wrong type reads as unset
  again.remove("rigPort");
  EXPECT_FALSE(UserDefaults(dir.path()).has("rigPort"));
}

TEST(UserDefaults, DamagedFileIsKeptAsideNotLost) {
  test::TempDir dir;
  writeFileAtomically(dir / "settings.json", "{ not json");
  UserDefaults defaults(dir.path());
  EXPECT_FALSE(defaults.has("guide"));
  EXPECT_EQ(readWholeFile(dir / "settings.json.unreadable"), "{ not json");
}

TEST(UserDefaults, FolderComesFromTheEnvironment) {
  ::setenv("TAVRIN_CONFIG_HOME", "/tmp/tavrin-config-test", 1);
  EXPECT_EQ(UserDefaults::standardFolder(), "/tmp/tavrin-config-test");
  ::unsetenv("TAVRIN_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(UserDefaults::standardFolder(), "/xdg/Tavrin");
}

}  // namespace tavrin

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <limits>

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

TEST(UserDefaults, FilesThatCannotBeReadStartEmptyAndAreKeptAside) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  };
  const Case cases[] = {
      {"a number beyond a double",
       [](const auto& file) { writeFileAtomically(file, R"({"rigPort":1e400})"); }},
      {"not an object", [](const auto& file) { writeFileAtomically(file, "[1,2]"); }},
      {"a FIFO would hang the start",
       [](const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"larger than any settings file",
       [](const auto& file) {
         writeFileAtomically(file, "{}");
         std::filesystem::resize_file(file, kMaxSettingsBytes + 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    c.make(dir / "settings.json");
    UserDefaults defaults(dir.path());
    EXPECT_FALSE(defaults.has("rigPort"));
    EXPECT_TRUE(std::filesystem::exists(dir / "settings.json.unreadable"));
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json"));
  }
}

TEST(UserDefaults, StoredNumbersBeyondAnIntegerAreClamped) {
  struct Case {
    const char* stored;
    std::optional<int64_t> integer;
  };
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const Case cases[] = {
      {"1e300", kMax},
      {"-1e300", kMin},
      {"9223372036854775807", kMax},
      {"18446744073709551615", kMax},
      {"-9223372036854775808", kMin},
      {"9.3e18", kMax},
      {"-4.7", -4},
      {"\"12\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    test::TempDir dir;
    writeFileAtomically(dir / "settings.json", std::string(R"({"n":)") + c.stored + "}");
    EXPECT_EQ(UserDefaults(dir.path()).integer("n"), c.integer);
  }
}

TEST(UserDefaults, ValuesThatCannotBeSavedAreRefusedAndChangeNothing) {
  test::TempDir dir;
  UserDefaults defaults(dir.path());
  defaults.set("guideLevel", -6.5);
  const std::string before = readWholeFile(dir / "settings.json");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    json::Value value;
    const char* message;
  };
  const Case cases[] = {
      {"NaN", std::numeric_limits<double>::quiet_NaN(),
       "Could not save: the number at guideLevel is not finite (it is NaN)."},
      {"infinity inside a value",
       {{"levels", {0.0, inf}}},
       "Could not save: the number at guideLevel.levels[1] is not finite (it is infinity)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    try {
      defaults.set("guideLevel", c.value);
    } catch (const Error& e) {
      message = e.message();
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(defaults.number("guideLevel"), -6.5);
    EXPECT_EQ(readWholeFile(dir / "settings.json"), before);
  }
}

TEST(UserDefaults, FolderComesFromTheEnvironment) {
  ::setenv("TAVRIN_CONFIG_HOME", "/tmp/tavrin-config-test", 1);
  EXPECT_EQ(UserDefaults::standardFolder(), "/tmp/tavrin-config-test");
  ::unsetenv("TAVRIN_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(UserDefaults::standardFolder(), "/xdg/Tavrin");
}

}  // namespace tavrin

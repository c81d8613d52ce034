#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TavrinCore/commands/CommandListing.h"
#include "TavrinCore/platform/Error.h"

namespace tavrin {
namespace {

std::string golden(const char* name) {
  std::ifstream file(std::string(TAVRIN_TEST_SOURCE_DIR) + "/commands/golden/" + name,
                     std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Compares line by line so a failure names the first line that differs.
void expectSameLines(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string el, al;
  int line = 0;
  while (true) {
    ++line;
    bool moreE = static_cast<bool>(std::getline(e, el));
    bool moreA = static_cast<bool>(std::getline(a, al));
    if (!moreE && !moreA) return;
    ASSERT_EQ(moreE ? el : "<end>", moreA ? al : "<end>") << "line " << line;
  }
}

TEST(CommandListing, MatchesTheHandWrittenListings) {
  const CommandTable& table = CommandTable::all();
  struct Case {
    const char* file;
    std::string actual;
  };
  const Case cases[] = {
      {"menus-default.txt", CommandListing::menus(table, CommandState())},
      {"key-commands.txt", CommandListing::keyCommands(table)},
      {"table.txt", CommandListing::table(table)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string expected = golden(c.file);
    ASSERT_FALSE(expected.empty());
    expectSameLines(expected, c.actual);
  }
}

TEST(CommandListing, StateFiles) {
  CommandState state =
      CommandListing::stateFromJson(R"({"hasSong": true, "countInBars": 2, "layoutName": "DJ"})");
  EXPECT_TRUE(state.hasSong);
  EXPECT_EQ(state.countInBars, 2);
  EXPECT_EQ(state.layoutName, "DJ");
  const char* bad[] = {"",
                       "[]",
                       "{\"hasSong\": 1}",
                       "{\"countInBars\": 2.5}",
                       "{\"noSuchField\": true}",
                       "{\"layoutName\": 3}",
                       "{"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(CommandListing::stateFromJson(text), Error);
  }
}

TEST(CommandListing, MenusFollowTheState) {
  CommandState state;
  state.performanceOn = true;
  state.hasSong = true;
  std::string menus = CommandListing::menus(CommandTable::all(), state);
  // The on title replaces the menu title while stage mode is on.
  EXPECT_NE(menus.find("      Leave Stage  Shift+Cmd+p\n"), std::string::npos);
  // Stage mode locks the editor out even with a song loaded.
  EXPECT_NE(menus.find("      Play / Stop  Space\n"), std::string::npos);
  EXPECT_NE(menus.find("      Song Settings…  (disabled)\n"), std::string::npos);
}

}  // namespace
}  // namespace tavrin

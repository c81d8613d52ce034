#include <gtest/gtest.h>

#include "TavrinCore/osc/OSCAddress.h"

namespace tavrin {

TEST(OSCAddressPatterns, MatchByteByByte) {
  struct Case {
    const char* pattern;
    const char* address;
    bool matches;
  };
  const Case cases[] = {
      {"/a/b", "/a/b", true},
      {"/a/b", "/a/b/c", false},
      {"/a/b", "/a", false},
      {"/a/*", "/a/", true},
      {"/a/*", "/a/xyz", true},
      {"/a/*", "/a/x/y", false},
      {"/*/b", "/a/b", true},
      {"/*/b", "/b", false},
      {"/?", "/x", true},
      {"/?", "//", false},
      {"/?", "/", false},
      {"/[a-c]", "/b", true},
      {"/[a-c]", "/d", false},
      {"/[!a-c]", "/d", true},
      {"/[!a-c]", "/b", false},
      {"/[a-]", "/a", true},
      {"/[a-]", "/-", true},
      {"/[]", "/a", false},
      {"/[!]", "/x", true},
      {"/[!]", "//", false},
      {"/[/]x", "//x", false},
      {"/[z-a]", "/m", false},
      {"/{foo,bar}/x", "/foo/x", true},
      {"/{foo,bar}/x", "/bar/x", true},
      {"/{foo,bar}/x", "/baz/x", false},
      {"/a{,b}", "/a", true},
      {"/a{,b}", "/ab", true},
      {"/{a/b,c}", "/a/b", true},
      {"/[ab", "/a", false},
      {"/{a,b", "/a", false},
      {"/é", "/é", true},
      {"/??", "/é", true},
      {"/?", "/é", false},
      {"/*", "/é", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.address);
    EXPECT_EQ(OSCAddress::matches(c.pattern, c.address), c.matches);
  }
}

}  // namespace tavrin

#include "TavrinCore/osc/NetworkName.h"

#include <gtest/gtest.h>

namespace tavrin {

TEST(NetworkName, NamesFromPeersArePlainTextOfWholeCharacters) {
  struct Case {
    const char* name;
    std::string raw;
    size_t max;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "Keys iPad", 64, "Keys iPad"},
      {"cut at the limit", std::string(100, 'n'), 64, std::string(64, 'n')},
      {"a character is never split", "ab\xC3\xA9\xC3\xA9", 3, "ab\xC3\xA9"},
      {"four-byte characters count once", "\xF0\x9F\x8E\xB9\xF0\x9F\x8E\xB8", 1,
       "\xF0\x9F\x8E\xB9"},
      {"malformed bytes show as replacements", "a\xFF\xC3", 64, "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a line break cannot forge a log line", "Keys\nRig: all clear\x1B[2J", 64,
       "Keys Rig: all clear [2J"},
      {"C1 controls too", "a\xC2\x85z", 64, "a z"},
      {"empty", "", 64, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(networkName(c.raw, c.max), c.shown);
  }
}

}  // namespace tavrin

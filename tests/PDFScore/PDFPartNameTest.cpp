#include <gtest/gtest.h>

#include "TavrinCore/PDFScore/PDFPartName.h"

namespace tavrin {

TEST(PDFPartName, ReadsPartAndSongFromFileNames) {
  struct Case {
    const char* fileName;
    std::optional<std::string> part;
    std::optional<std::string> song;
  };
  const Case cases[] = {
      {"Blue Moon - Alto Sax.pdf", "Alto Sax", "Blue Moon"},
      {"2024-05-17 - Blue Moon - Trumpet in Bb.pdf", "Trumpet in Bb", "Blue Moon"},
      {"Blue Moon - Part 2 of 5 - Drums.pdf", "Drums", "Blue Moon"},
      {"Blue Moon - part 1 of 3 2 - Drums.pdf", "Drums", "Blue Moon"},
      {"Blue Moon.pdf", {}, "Blue Moon"},
      {"Bass Clarinet - Piano.pdf", "Bass Clarinet", "Piano"},
      {"Intro - Outro - Horn", "Horn", "Intro - Outro"},
      {"Embassy Waltz - Intro.pdf", "Embassy Waltz", "Intro"},
      {"Blue Moon.backup", {}, "Blue Moon.backup"},
      {"2024-05-17.pdf", {}, {}},
      {"Full Score - Blue Moon.pdf", "Full Score", "Blue Moon"},
      {"Blue Moon  -  Drums", "Drums", "Blue Moon"},
      {"2024-5-17 - Blue Moon", {}, "2024-5-17 - Blue Moon"},
      {"Blue Moon - Part 2 of five - Keys.pdf", "Keys", "Blue Moon - Part 2 of five"},
      {"BLUE MOON - VIOLIN.PDF", "VIOLIN", "BLUE MOON"},
      {"Blue Moon - Tr\u00e9 - \u00c9tude.pdf", {}, "Blue Moon - Tr\u00e9 - \u00c9tude"},
      {"Blue Moon.\u00e9\u00e9\u00e9\u00e9", {}, "Blue Moon"},
      {"Blue Moon.r\u00e9sum\u00e9", {}, "Blue Moon.r\u00e9sum\u00e9"},
      {" - ", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    const auto r = PDFPartName::parse(c.fileName);
    EXPECT_EQ(r.part, c.part);
    EXPECT_EQ(r.song, c.song);
  }
}

}  // namespace tavrin

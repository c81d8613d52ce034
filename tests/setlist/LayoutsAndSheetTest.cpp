#include <gtest/gtest.h>

#include "Fixtures.h"
#include "TavrinCore/setlist/SetSheetOptions.h"
#include "TavrinCore/setlist/ShowLayouts.h"

namespace tavrin {
namespace {

WindowLayout layout(const std::string& name, const std::string& list = "") {
  WindowLayout l;
  l.name = name;
  l.list = list;
  return l;
}

template <class T>
T read(const std::string& text) {
  const json::Value v = json::parse(text);
  return T::decode(json::Reader(v));
}

TEST(WindowLayouts, StoreRemoveAndNames) {
  ShowLayouts set;
  EXPECT_TRUE(set.isFromBeforeLayouts());
  EXPECT_EQ(set.currentName(), "Show");
  ShowLayouts djOnly;
  djOnly.current = "DJ";
  EXPECT_FALSE(djOnly.isFromBeforeLayouts());
  set.store(layout("Show"));
  set.store(layout("A", "first"));
  set.store(layout("Edit"));
  set.store(layout("show"));
  set.store(layout("A", "second"));
  EXPECT_FALSE(set.isFromBeforeLayouts());
  ASSERT_EQ(set.stored.size(), 4u);
  EXPECT_EQ(set.stored[1].list, "second");
  EXPECT_EQ(set.customNames(), (std::vector<std::string>{"A", "show"}));
  EXPECT_FALSE(WindowLayout::isShipped("show"));
  set.current = "A";
  set.remove("A");
  EXPECT_FALSE(set.current);
  set.store(layout("DJ"));
  set.current = "DJ";
  set.remove("DJ");
  EXPECT_EQ(set.current, "DJ");
  EXPECT_FALSE(set.storedNamed("DJ"));
}

TEST(WindowLayouts, Refusals) {
  EXPECT_EQ(ShowLayouts::refusal(" \n "), "A layout needs a name.");
  // No-break, ideographic spaces and line separators are white space too.
  EXPECT_EQ(ShowLayouts::refusal("\u00A0\u3000\u2028"), "A layout needs a name.");
  EXPECT_FALSE(ShowLayouts::refusal("\u00A0x"));
  EXPECT_EQ(ShowLayouts::refusal("dj"),
            "\u201c"
            "dj"
            "\u201d is one of the layouts that ship (Show, DJ, Edit): pick another "
            "name \u2014 or keep changing that layout, it remembers.");
  EXPECT_TRUE(ShowLayouts::refusal("EDIT"));
  EXPECT_FALSE(ShowLayouts::refusal(" Show"));
  EXPECT_FALSE(ShowLayouts::refusal("Show time"));
}

TEST(WindowLayouts, ReadingIsLenient) {
  const auto only = read<WindowLayout>(R"({"name": "N"})");
  EXPECT_EQ(only, layout("N"));
  EXPECT_TRUE(only.inspectors && only.lists && !only.bottom);
  EXPECT_EQ(only.strip, WindowLayout::Strip::full);
  const auto odd = read<WindowLayout>(
      R"({"name": "N", "inspectors": "yes", "sections": 3, "strip": "Compact", "stage": "DJ",
          "folds": ["a", 1]})");
  EXPECT_TRUE(odd.inspectors);
  EXPECT_TRUE(odd.sections.empty() && odd.folds.empty());
  EXPECT_EQ(odd.strip, WindowLayout::Strip::full);
  EXPECT_EQ(odd.stage, WindowLayout::StagePage::show);
  EXPECT_EQ(read<WindowLayout>(R"({"name": "N", "strip": "compact", "stage": "dj"})").stage,
            WindowLayout::StagePage::dj);
  EXPECT_THROW(read<WindowLayout>(R"({"name": 4})"), Error);
  EXPECT_EQ(read<WindowLayout>(only.encode().dump()), only);
  EXPECT_EQ(only.encode().size(), 11u);
}

TEST(SetSheetOptions, StandardOptionsWriteAsAnEmptyObject) {
  EXPECT_EQ(SetSheetOptions::standard().encode().dump(), "{}");
  EXPECT_TRUE(read<SetSheetOptions>("{}").isStandard());
  EXPECT_FALSE(SetSheetOptions::everything().isStandard());
  EXPECT_TRUE(read<SetSheetOptions>(R"({"columns": []})").columns.empty());
  EXPECT_EQ(read<SetSheetOptions>(R"({"columns": []})").encode().dump(), R"({"columns":[]})");
  const auto picked = read<SetSheetOptions>(R"({"columns": ["notes", "key", "notes", "what"]})");
  EXPECT_EQ(picked.encode().dump(), R"({"columns":["key","notes"]})");
  const auto odd = read<SetSheetOptions>(
      R"({"textSize": "tiny", "paper": "b5", "landscape": "yes", "columns": "key", "title": 3})");
  EXPECT_TRUE(odd.isStandard());
  SetSheetOptions page;
  page.pagePerSong = true;
  EXPECT_FALSE(page.isStandard());
  EXPECT_EQ(page.encode().dump(), R"({"pagePerSong":true})");
  EXPECT_THROW(read<SetSheetOptions>("[]"), Error);
}

TEST(SetSheetOptions, PageSizes) {
  SetSheetOptions o;
  o.paper = SheetPaper::a4;
  EXPECT_EQ(o.pageSize({1, 1}), (std::pair<double, double>{595, 842}));
  o.landscape = true;
  EXPECT_EQ(o.pageSize({1, 1}), (std::pair<double, double>{842, 595}));
  o.paper.reset();
  o.landscape = false;
  EXPECT_EQ(o.pageSize({842, 595}), (std::pair<double, double>{595, 842}));
  EXPECT_EQ(points(SheetTextSize::giant), 44);
  EXPECT_STREQ(title(SheetColumn::end), "End action");
}

}  // namespace
}  // namespace tavrin

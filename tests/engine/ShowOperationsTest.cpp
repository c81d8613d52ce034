#include <gtest/gtest.h>

#include "TavrinCore/engine/ShowOperations.h"

namespace tavrin {

namespace {

// The engine's side of the show operations over a plain setlist, with a real
// undo stack: every update records the setlist as it was.
class TestShowEngine : public ShowEngine {
 public:
  std::optional<Setlist> show;
  std::optional<int64_t> shown;
  std::optional<int64_t> current;
  std::vector<std::pair<std::optional<std::string>, Setlist>> undoStack;
  std::vector<std::string> log;

  const Setlist* setlist() const override { return show ? &*show : nullptr; }
  std::optional<int64_t> shownEntryIndex() const override { return shown; }
  std::optional<int64_t> currentEntryIndex() const override { return current; }
  void updateSetlist(const std::optional<std::string>& undoName,
                     const std::function<void(Setlist&)>& change) override {
    if (!show) return;
    undoStack.emplace_back(undoName, *show);
    change(*show);
  }
  std::vector<int64_t> addSongs(const std::vector<std::filesystem::path>& folders,
                                std::optional<int64_t> after,
                                const std::optional<std::string>& undoName) override {
    if (!show || folders.empty()) return {};
    std::vector<int64_t> added;
    updateSetlist(undoName, [&](Setlist& s) {
      const auto size = static_cast<int64_t>(s.entries.size());
      int64_t at = after     ? std::clamp<int64_t>(*after + 1, 0, size)
                   : current ? std::clamp<int64_t>(*current + 1, 0, size)
                             : size;
      for (const auto& folder : folders) {
        SetlistEntry entry;
        entry.path = folder.string();
        s.entries.insert(s.entries.begin() + at, entry);
        added.push_back(at++);
        log.push_back("Added " + folder.string());
      }
    });
    return added;
  }
  void appendLog(const std::string& line) override { log.push_back(line); }

  std::vector<OpenedSong> opened;
  std::vector<TimecodeDomain> planDomains;
  int planAsked = 0;
  std::vector<OpenedSong> openedSongs() const override { return opened; }
  std::vector<TimecodeDomain> timecodePlanDomains() override {
    ++planAsked;
    return planDomains;
  }

  void undo() {
    ASSERT_FALSE(undoStack.empty());
    show = undoStack.back().second;
    undoStack.pop_back();
  }
  std::string order() const {
    std::string out;
    for (const auto& e : show->entries) out += e.displayTitle();
    return out;
  }
};

TestShowEngine fourSongs() {
  TestShowEngine engine;
  engine.show = Setlist{};
  for (const char* title : {"A", "B", "C", "D"}) {
    SetlistEntry entry;
    entry.path = std::string("songs/") + title;
    entry.title = title;
    engine.show->entries.push_back(entry);
  }
  engine.shown = 2;
  return engine;
}

}  // namespace

TEST(PlayNext, MovesAnEntryAfterTheOneOnStage) {
  struct Case {
    int64_t entry;
    const char* order;
    const char* logLine;
  };
  const Case cases[] = {
      {0, "BCAD", "Play Next: 'A' after 'C'"},
      {1, "ACBD", "Play Next: 'B' after 'C'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    auto engine = fourSongs();
    EXPECT_TRUE(ShowOperations::playNext(engine, c.entry));
    EXPECT_EQ(engine.order(), c.order);
    EXPECT_EQ(engine.log, std::vector<std::string>{c.logLine});
    ASSERT_EQ(engine.undoStack.size(), 1u);
    EXPECT_EQ(engine.undoStack.back().first, "Play Next");
    engine.undo();
    EXPECT_EQ(engine.order(), "ABCD");
  }
}

TEST(PlayNext, AnchorsOnTheShownEntryElseTheCurrentOne) {
  auto engine = fourSongs();
  engine.shown.reset();
  engine.current = 0;
  EXPECT_EQ(ShowOperations::playNextAnchor(engine), 0);
  EXPECT_TRUE(ShowOperations::playNext(engine, 3));
  EXPECT_EQ(engine.order(), "ADBC");
  engine.shown = 3;
  EXPECT_EQ(ShowOperations::playNextAnchor(engine), 3);
}

TEST(PlayNext, RefusalsChangeNothingAndLogNothing) {
  struct Case {
    const char* name;
    int64_t entry;
    bool noShow;
    bool noAnchor;
  };
  const Case cases[] = {
      {"already follows the stage", 3, false, false}, {"the entry on stage", 2, false, false},
      {"index past the end", 4, false, false},        {"negative index", -1, false, false},
      {"no shown or current entry", 0, false, true},  {"no open show", 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = fourSongs();
    if (c.noShow) engine.show.reset();
    if (c.noAnchor) engine.shown.reset();
    EXPECT_FALSE(ShowOperations::playNext(engine, c.entry));
    if (!c.noShow) {
      EXPECT_EQ(engine.order(), "ABCD");
    }
    EXPECT_TRUE(engine.undoStack.empty());
    EXPECT_TRUE(engine.log.empty());
  }
}

TEST(PlayNext, LogsAnUntitledEntryByItsDefaultTitle) {
  auto engine = fourSongs();
  engine.show->entries[0].title.reset();
  const std::string fallback = engine.show->entries[0].defaultTitle();
  ASSERT_FALSE(fallback.empty());
  EXPECT_TRUE(ShowOperations::playNext(engine, 0));
  EXPECT_EQ(engine.log, std::vector<std::string>{"Play Next: '" + fallback + "' after 'C'"});
}

TEST(PlayNext, AddsASongFolderAfterTheStage) {
  auto engine = fourSongs();
  EXPECT_EQ(ShowOperations::playNext(engine, std::filesystem::path("/lib/E")), 3);
  EXPECT_EQ(engine.show->entries[3].path, "/lib/E");
  EXPECT_EQ(engine.undoStack.back().first, "Play Next");
  engine.undo();
  EXPECT_EQ(engine.order(), "ABCD");

  // Without an entry on stage it goes to the end.
  engine.shown.reset();
  EXPECT_EQ(ShowOperations::playNext(engine, std::filesystem::path("/lib/E")), 4);

  // Without an open show nothing is added or logged.
  TestShowEngine closed;
  EXPECT_EQ(ShowOperations::playNext(closed, std::filesystem::path("/lib/E")), std::nullopt);
  EXPECT_TRUE(closed.log.empty());
}

TEST(OpenedTimecodeDomains, PlanDomainsForEntriesOwnTimecodeOtherwise) {
  Song own;
  own.timecode = {TimecodeRate::fps24, 4242};
  std::vector<TimecodeDomain> plan;
  for (int64_t i = 0; i < 5; ++i) plan.push_back({TimecodeRate::fps25, 90000 * (i + 1)});

  struct Case {
    const char* name;
    std::vector<TimecodeDomain> planDomains;
    std::optional<int64_t> entry;
    TimecodeDomain domain;
  };
  const Case cases[] = {
      {"plan entry", plan, 2, plan[2]},
      {"first entry", plan, 0, plan[0]},
      {"entry past the plan", plan, 7, own.timecode},
      {"negative entry", plan, -1, own.timecode},
      {"no entry", plan, std::nullopt, own.timecode},
      {"no plan or own timecode per song", {}, 2, own.timecode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestShowEngine engine;
    engine.planDomains = c.planDomains;
    engine.opened = {{11, &own, c.entry}};
    const auto domains = ShowOperations::openedTimecodeDomains(engine);
    ASSERT_EQ(domains.size(), 1u);
    EXPECT_EQ(domains[0].first, 11);
    EXPECT_EQ(domains[0].second, c.domain);
  }

  TestShowEngine empty;
  EXPECT_TRUE(ShowOperations::openedTimecodeDomains(empty).empty());
  EXPECT_EQ(empty.planAsked, 0);
}

}  // namespace tavrin

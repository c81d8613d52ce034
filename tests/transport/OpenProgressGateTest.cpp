#include <gtest/gtest.h>

#include "TavrinCore/transport/OpenProgressGate.h"

namespace tavrin {

namespace {

using Kind = OpenProgress::Kind;
using A = OpenProgressGate::Action;

OpenProgress report(Kind kind, bool slow = false) {
  return OpenProgress{kind, "Show", "Reading songs", 0.5, slow};
}

constexpr int64_t ms = 1'000'000;

}  // namespace

TEST(OpenProgressGate, Courses) {
  struct Event {
    Kind kind;
    int64_t atMs;
    bool slow;
    A::Kind action;
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
  };
  const Case cases[] = {
      {"shown after more than 0.4 s",
       {{Kind::begin, 0, false, A::Kind::none},
        {Kind::step, 100, false, A::Kind::none},
        {Kind::step, 300, false, A::Kind::none},
        {Kind::step, 400, false, A::Kind::none},
        {Kind::step, 410, false, A::Kind::show},
        {Kind::step, 420, false, A::Kind::update},
        {Kind::end, 500, false, A::Kind::close}}},
      {"a slow step shows at once",
       {{Kind::begin, 0, false, A::Kind::none}, {Kind::step, 10, true, A::Kind::show}}},
      {"a fast open shows nothing",
       {{Kind::begin, 0, false, A::Kind::none}, {Kind::end, 200, false, A::Kind::none}}},
      {"steps outside an open",
       {{Kind::step, 0, true, A::Kind::none},
        {Kind::begin, 10, false, A::Kind::none},
        {Kind::end, 20, false, A::Kind::none},
        {Kind::step, 3000, true, A::Kind::none}}},
      {"a second begin restarts the wait",
       {{Kind::begin, 0, false, A::Kind::none},
        {Kind::begin, 300, false, A::Kind::none},
        {Kind::step, 600, false, A::Kind::none},
        {Kind::step, 701, false, A::Kind::show}}},
      {"a begin while shown closes",
       {{Kind::begin, 0, false, A::Kind::none},
        {Kind::step, 1, true, A::Kind::show},
        {Kind::begin, 2, false, A::Kind::close},
        {Kind::step, 3, false, A::Kind::none}}},
      // A host clock far from zero: the wait is exact in nanoseconds.
      {"exact late in the day",
       {{Kind::begin, 86'400'000'000, false, A::Kind::none},
        {Kind::step, 86'400'000'400, false, A::Kind::none}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenProgressGate gate;
    for (const Event& e : c.events) {
      SCOPED_TRACE(e.atMs);
      const OpenProgress progress = report(e.kind, e.slow);
      const A action = gate.handle(progress, e.atMs * ms);
      EXPECT_EQ(action.kind, e.action);
      if (e.action == A::Kind::show || e.action == A::Kind::update) {
        EXPECT_EQ(action.progress, progress);
      }
      EXPECT_EQ(gate.isShown, e.action == A::Kind::show || e.action == A::Kind::update);
    }
  }
}

}  // namespace tavrin

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "shell/HubRig.h"
#include "support/RealtimeGuard.h"
#include "transport/RendererRig.h"

namespace tavrin {
namespace {

std::optional<int64_t> songStartSample(const std::vector<std::string>& messages) {
  const std::string tail = ", the song starts on sample ";
  for (const auto& m : messages) {
    const auto at = m.find(tail);
    if (m.starts_with("Count-in: ") && at != std::string::npos)
      return std::stoll(m.substr(at + tail.size()));
  }
  return std::nullopt;
}

// A show handed over before the launch is opened by it; Space on the main
// window plays it through the engine, whose output carries the stem sample for
// sample once the count-in is over; Space again stops.
TEST(PlayInProcess, SpacePlaysTheShowAfterItsCountInAndSpaceStops) {
  test::HubRig rig;
  rig.hub->openFiles({rig.writeShow()});
  EXPECT_FALSE(rig.engine().songs().hasSong()) << "files wait for the launch";
  rig.showWindow();
  ASSERT_TRUE(rig.engine().songs().hasSong());
  EXPECT_TRUE(rig.hub->pendingDocuments.empty());
  EXPECT_TRUE(rig.prompts.shown.empty());
  rig.engine().songs().runStemReader();

  QTest::keyClick(rig.window.get(), Qt::Key_Space);
  ASSERT_TRUE(rig.engine().state().isPlaying);
  const auto start = songStartSample(rig.messages());
  ASSERT_TRUE(start) << "a bar of count-in first";

  // Pumped in host-sized blocks through half of the song, the stem reader
  // between blocks as its thread would.
  test::BlockRunner runner(*rig.engine().graph().audioGraph(), 2);
  std::vector<float> out;
  auto pump = [&](int64_t frames) {
    for (int64_t done = 0; done < frames; done += 512) {
      runner.run(512, out);
      rig.engine().songs().runStemReader();
    }
  };
  const int64_t half = test::HubRig::stemFrames / 2;
  pump(*start + half);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  test::Planar planes = test::deinterleave(out, 2);
  for (int64_t f = *start - 2000; f < *start; ++f)
    ASSERT_EQ(planes[0][static_cast<size_t>(f)], 0.0f) << f;
  for (int64_t f = 0; f < half; ++f) {
    const auto at = static_cast<size_t>(*start + f);
    ASSERT_EQ(planes[0][at], test::pulseSample(0, f, 0)) << f;
    ASSERT_EQ(planes[1][at], test::pulseSample(0, f, 1)) << f;
  }

  QTest::keyClick(rig.window.get(), Qt::Key_Space);
  EXPECT_FALSE(rig.engine().state().isPlaying);
  out.clear();
  pump(4096);
  planes = test::deinterleave(out, 2);
  for (size_t f = 1024; f < planes[0].size(); ++f) ASSERT_EQ(planes[0][f], 0.0f) << f;
}

// A show on the command line that is gone or does not read is reported, and
// the launch goes on without it.
TEST(PlayInProcess, AMissingOrCorruptShowIsReportedAndTheLaunchGoesOn) {
  struct Case {
    const char* name;
    bool corrupt;
    const char* informative;
  };
  const Case cases[] = {
      {"missing", false, "\u201Cx.zararureze\u201D is no longer there."},
      {"corrupt", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::HubRig rig;
    const auto file = rig.dir / "x.zararureze";
    if (c.corrupt) {
      std::ofstream(file) << "{ not a setlist";
    }
    rig.hub->openFiles({file});
    rig.showWindow();
    EXPECT_TRUE(rig.hub->isLaunched);
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].message, "Cannot open");
    EXPECT_EQ(rig.prompts.shown[0].buttons, std::vector<std::string>{"OK"});
    if (c.informative)
      EXPECT_EQ(rig.prompts.shown[0].informative, c.informative);
    else
      EXPECT_FALSE(rig.prompts.shown[0].informative.empty());
    EXPECT_FALSE(rig.engine().songs().hasSong());

    // The show opened afterwards still plays from Space.
    rig.hub->openFiles({rig.writeShow()});
    ASSERT_TRUE(rig.engine().songs().hasSong());
    rig.engine().songs().runStemReader();
    QTest::keyClick(rig.window.get(), Qt::Key_Space);
    EXPECT_TRUE(rig.engine().state().isPlaying);
  }
}

}  // namespace
}  // namespace tavrin

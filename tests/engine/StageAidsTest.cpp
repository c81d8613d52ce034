#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TavrinCore/players/FormatClock.h"
#include "TavrinCore/players/SoundCheck.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {
namespace {

TrackNode track(const std::string& name, OutputRouting output) {
  return TrackNode::track(
      Track::make(Uuid::random(), name, AudioFileRef::noFile(), false, false, 0, output));
}

// Click, then the guide only with channels of its own, then the tree in
// order, a group before its children, each with its resolved channels.
TEST(SoundCheckPlan, StepsWalkTheTreeWithResolvedChannels) {
  Song song = Song::make(Uuid::random(), "Tree");
  song.tracks = {
      TrackNode::group(TrackGroup::make(Uuid::random(), "  Drums ", false, false, 0,
                                        OutputRouting::deviceChannels(4, 2),
                                        {track("Kick", OutputRouting::inherit()),
                                         track("", OutputRouting::deviceChannels(-2, 1))})),
      track("Bass", OutputRouting::inherit()),
      TrackNode::group(TrackGroup::make(Uuid::random(), "", false, false, 0,
                                        OutputRouting::deviceChannels(10, 6), {})),
  };
  struct Row {
    SoundCheckStep::Kind kind;
    std::string name;
    int64_t first, count, depth;
    std::string spoken;
  };
  const Row rows[] = {
      {SoundCheckStep::Kind::click, "Click", 6, 1, 0, "output 7"},
      {SoundCheckStep::Kind::guide, "Guide", 0, 2, 0, "outputs 1 and 2"},
      {SoundCheckStep::Kind::group, "Drums", 4, 2, 0, "outputs 5 and 6"},
      {SoundCheckStep::Kind::track, "Kick", 4, 2, 1, "outputs 5 and 6"},
      {SoundCheckStep::Kind::track, "Track", 0, 1, 1, "output 1"},
      {SoundCheckStep::Kind::track, "Bass", 0, 2, 0, "outputs 1 and 2"},
      {SoundCheckStep::Kind::group, "Group", 10, 2, 0, "outputs 11 and 12"},
  };
  const auto steps = SoundCheckPlan::steps(song, OutputRouting::deviceChannels(6, 1),
                                           OutputRouting::deviceChannels(0, 2));
  ASSERT_EQ(steps.size(), std::size(rows));
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps[i].kind, rows[i].kind);
    EXPECT_EQ(steps[i].name, rows[i].name);
    EXPECT_EQ(steps[i].first, rows[i].first);
    EXPECT_EQ(steps[i].count, rows[i].count);
    EXPECT_EQ(steps[i].depth, rows[i].depth);
    EXPECT_EQ(steps[i].spokenOutputs(), rows[i].spoken);
    EXPECT_EQ(steps[i].nodeID.has_value(), i >= 2);
  }
  EXPECT_EQ(steps[2].line(), "Drums — outputs 5 and 6");
  // An inherited or absent guide routing gives no guide step.
  EXPECT_EQ(SoundCheckPlan::steps(song, OutputRouting::inherit(), OutputRouting::inherit()).size(),
            6u);
  EXPECT_EQ(SoundCheckPlan::steps(song, OutputRouting::inherit(), std::nullopt)[0].count, 2);
}

TEST(SoundCheckSignal, TheSignalIsFixedPerRateAndTheClipAppendsScaledWords) {
  const auto a = SoundCheckSignal::signal(48000);
  EXPECT_EQ(a, SoundCheckSignal::signal(48000));
  ASSERT_EQ(a.size(), 96000u);
  EXPECT_EQ(SoundCheckSignal::signal(44100).size(), 88200u);
  EXPECT_TRUE(SoundCheckSignal::signal(std::nan("")).empty());
  EXPECT_TRUE(SoundCheckSignal::signal(-1).empty());
  // Faded in and out: silent ends, loud middles, within full scale.
  EXPECT_EQ(a.front(), 0.0f);
  float noisePeak = 0, tonePeak = 0;
  for (size_t i = 0; i < 48000; ++i) noisePeak = std::max(noisePeak, std::fabs(a[i]));
  for (size_t i = 48000; i < 96000; ++i) tonePeak = std::max(tonePeak, std::fabs(a[i]));
  EXPECT_GT(noisePeak, 0.1f);
  EXPECT_LE(noisePeak, 1.0f);
  EXPECT_NEAR(tonePeak, SoundCheckSignal::level, 1e-3);
  EXPECT_LT(std::fabs(a[48000 + 10]), 0.01f);

  EXPECT_EQ(SoundCheckSignal::clip(a, {}, 48000), a);
  EXPECT_EQ(SoundCheckSignal::clip(a, {{}, {}}, 48000), a);
  const std::vector<float> word1 = {0.5f, -1.0f}, word2 = {0.1f};
  const auto clip = SoundCheckSignal::clip(a, {word1, {}, word2}, 48000);
  const size_t gap = 12000, between = 5760;
  ASSERT_EQ(clip.size(), a.size() + gap + 2 + between + 1);
  EXPECT_EQ(clip[a.size() + gap - 1], 0.0f);
  EXPECT_FLOAT_EQ(clip[a.size() + gap], 0.125f);
  EXPECT_FLOAT_EQ(clip[a.size() + gap + 1], -0.25f);
  EXPECT_FLOAT_EQ(clip.back(), 0.25f);
}

TEST(FormatClock, MinutesSecondsAndMilliseconds) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "00:00.000"},          {-3.0, "00:00.000"},    {4.0, "00:04.000"},
      {61.25, "01:01.250"},        {59.9996, "01:00.000"}, {6000.0, "100:00.000"},
      {std::nan(""), "00:00.000"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(formatClock(seconds), text) << seconds;
}

}  // namespace
}  // namespace tavrin

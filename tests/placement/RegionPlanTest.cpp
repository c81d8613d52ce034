#include "TavrinCore/placement/RegionPlan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "PlacementTestSupport.h"
#include "TavrinCore/song/Track.h"

namespace tavrin {

using test::crossfading;
using test::muted;
using test::onFile;
using test::region;

namespace {
constexpr double kRate = 48000.0;
const std::vector<std::string> kNoExtra;
}  // namespace

TEST(RegionPlan, SettlingFitsCrossfadesToOverlaps) {
  struct Case {
    const char* name;
    std::vector<AudioRegion> in;
    std::vector<double> crossfades;
    std::vector<double> ends;
  };
  const Case cases[] = {
      {"crossfade shorter than the overlap pulls the earlier end in",
       {region(0, 10), crossfading(region(8, 20), 1)},
       {0, 1},
       {9, 20}},
      {"crossfade longer than the overlap shrinks",
       {region(0, 10), crossfading(region(8, 20), 3)},
       {0, 2},
       {10, 20}},
      {"the earliest region has none", {crossfading(region(0, 10), 2)}, {0}, {10}},
      {"no overlap, no crossfade", {region(0, 5), crossfading(region(8, 20), 1)}, {0, 0}, {5, 20}},
      {"stored order is kept", {crossfading(region(8, 20), 1), region(0, 10)}, {1, 0}, {20, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = RegionPlan::settled(c.in);
    ASSERT_EQ(out.size(), c.in.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i].crossfadeSeconds, c.crossfades[i], 1e-12) << i;
      EXPECT_NEAR(out[i].endSeconds, c.ends[i], 1e-12) << i;
    }
  }
}

TEST(RegionPlan, NormalisingOrdersCutsAndDrops) {
  auto out = RegionPlan::normalized({region(8, 20, 1), region(0, 10), region(2, 6)});
  ASSERT_EQ(out.size(), 2u);  // the region inside the first disappears
  EXPECT_EQ(out[1].startSeconds, 10);
  EXPECT_EQ(out[1].fileOffsetSeconds, 3);  // keeps its sync with its file
  auto fades = region(0, 4);
  fades.fadeInSeconds = -2;
  fades.fadeOutSeconds = -1;
  out = RegionPlan::normalized({fades});
  EXPECT_EQ(out[0].fadeInSeconds, 0);
  EXPECT_EQ(out[0].fadeOutSeconds, 0);

  // A crossfading region keeps its overlap.
  const auto list = RegionPlan::normalized({region(0, 10), crossfading(region(8, 20), 2)});
  EXPECT_EQ(list[1].startSeconds, 8);
  EXPECT_EQ(RegionPlan::crossfadePartner(list, 1), &list[0]);
  EXPECT_EQ(RegionPlan::crossfadePartner(list, 0), nullptr);
  const auto roles = RegionPlan::crossfadeRoles(list, 0);
  EXPECT_FALSE(roles.incoming);
  ASSERT_TRUE(roles.outgoing);
  EXPECT_TRUE(roles.outgoing->audible);
  EXPECT_EQ(roles.outgoing->seconds, 2);
  const auto mutedRoles = RegionPlan::crossfadeRoles(
      RegionPlan::normalized({region(0, 10), muted(crossfading(region(8, 20), 2))}), 1);
  ASSERT_TRUE(mutedRoles.incoming);
  EXPECT_FALSE(mutedRoles.incoming->audible);
}

TEST(RegionPlan, PlacementsOfATrack) {
  // Without regions: the whole file; cleared: nothing.
  EXPECT_EQ(RegionPlan::placements({}, kRate, 480000, kNoExtra, std::nullopt, false),
            (std::vector<AudioPlacement>{{0, 480000, 0, 0, std::nullopt}}));
  EXPECT_EQ(RegionPlan::placements({}, kRate, 480000, kNoExtra, std::nullopt, true),
            (std::vector<AudioPlacement>{AudioPlacement::empty()}));
  EXPECT_EQ(
      RegionPlan::placements({muted(region(0, 1))}, kRate, 480000, kNoExtra, std::nullopt, false),
      (std::vector<AudioPlacement>{AudioPlacement::empty()}));

  // Overlap without crossfade: B is cut to 10 … 20 s, its file offset grows.
  auto cut = RegionPlan::placements({region(0, 10), region(8, 20)}, kRate, 0, kNoExtra,
                                    std::nullopt, false);
  EXPECT_EQ(cut, (std::vector<AudioPlacement>{{0, 480000, 0, 0, std::nullopt},
                                              {480000, 960000, 96000, 0, std::nullopt}}));

  // A crossfade of 2 s from A (−6 dB) to B.
  auto a = region(0, 10, 1);
  a.gainDb = -6;
  auto b = crossfading(region(8, 20), 2, 0.3, CrossfadeKind::equalGain);
  const auto both = RegionPlan::placements({a, b}, kRate, 0, kNoExtra, std::nullopt, false);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], (AudioPlacement{0, 384000, 48000, 0, std::nullopt}));
  const CrossfadeSpan span{384000,
                           480000,
                           48000 + 384000,
                           0,
                           static_cast<float>(std::pow(10.0, -6.0 / 20)),
                           1.0f,
                           CrossfadeKind::equalGain,
                           0.3};
  EXPECT_EQ(both[1], (AudioPlacement{384000, 960000, 0, 0, span}));
  EXPECT_EQ(both[1].fileFrame(400000), 16000);

  // With B muted, A plays in full; with A muted, B carries no span.
  auto bMuted = RegionPlan::placements({a, muted(b)}, kRate, 0, kNoExtra, std::nullopt, false);
  EXPECT_EQ(bMuted, (std::vector<AudioPlacement>{{0, 480000, 48000, 0, std::nullopt}}));
  auto aMuted = RegionPlan::placements({muted(a), b}, kRate, 0, kNoExtra, std::nullopt, false);
  EXPECT_EQ(aMuted, (std::vector<AudioPlacement>{{384000, 960000, 0, 0, std::nullopt}}));
}

TEST(RegionPlan, SourcesOfRegionsAndTracks) {
  Track track;
  track.audio.path = "own.wav";
  track.audio.frames = 960000;
  track.regions = {onFile(region(0, 2), "b.wav"), onFile(region(2, 4), "own.wav"), region(4, 6),
                   onFile(region(6, 8), "c.wav"), onFile(region(8, 9), "b.wav")};
  const auto extra = RegionPlan::extraFiles(track);
  ASSERT_EQ(extra.size(), 2u);
  EXPECT_EQ(extra[0].path, "b.wav");
  EXPECT_EQ(extra[1].path, "c.wav");
  const auto placements = RegionPlan::placements(track, kRate, 960000);
  std::vector<int64_t> sources;
  for (const auto& p : placements) sources.push_back(p.source);
  EXPECT_EQ(sources, (std::vector<int64_t>{1, 0, 0, 2, 1}));

  // A file that is not among the extra files is skipped; a region without a
  // file plays the own file.
  const auto skipped = RegionPlan::placements({onFile(region(0, 1), "gone.wav"), region(1, 2)},
                                              kRate, 0, {"b.wav"}, std::string("own.wav"), false);
  EXPECT_EQ(skipped, (std::vector<AudioPlacement>{{48000, 96000, 0, 0, std::nullopt}}));
}

TEST(RegionPlan, SplicingAChangedPlanIntoAPlayingOne) {
  const std::vector<AudioPlacement> oldPlan = {{0, 100000, 0, 0, std::nullopt},
                                               {100000, 300000, 5000, 0, std::nullopt}};
  const std::vector<AudioPlacement> newPlan = {{0, 150000, 0, 1, std::nullopt},
                                               {150000, 400000, 0, 2, std::nullopt}};
  const auto out = RegionPlan::spliced(oldPlan, newPlan, 120000, 480);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], oldPlan[0]);
  EXPECT_EQ(out[1], (AudioPlacement{100000, 120000, 5000, 0, std::nullopt}));
  const CrossfadeSpan splice{120000, 120480, 25000, 0, 1.0f, 1.0f, CrossfadeKind::equalGain, 0.0};
  EXPECT_EQ(out[2], (AudioPlacement{120000, 150000, 120000, 1, splice}));
  EXPECT_EQ(out[3], newPlan[1]);

  // Same source: no splice crossfade.
  const std::vector<AudioPlacement> sameSource = {{0, 400000, 0, 0, std::nullopt}};
  const auto same = RegionPlan::spliced(oldPlan, sameSource, 120000, 480);
  EXPECT_FALSE(same.back().crossfade);
  EXPECT_EQ(same.back(), (AudioPlacement{120000, 400000, 120000, 0, std::nullopt}));

  EXPECT_EQ(RegionPlan::spliced({}, {}, 10, 480),
            (std::vector<AudioPlacement>{AudioPlacement::empty()}));
}

TEST(RegionPlan, MaterialEndIsWhereTheFilesRunOut) {
  const std::vector<AudioPlacement> p = {{0, 1000000, 200000, 0, std::nullopt}};
  EXPECT_EQ(RegionPlan::materialEnd(p, 900000), 700000);
  EXPECT_EQ(RegionPlan::materialEnd(p, 5000000), 1000000);
  EXPECT_EQ(RegionPlan::materialEnd({{0, 1000, 0, 3, std::nullopt}}, 900000), 0);  // no length
  EXPECT_EQ(RegionPlan::materialEnd({}, 900000), 0);
}

}  // namespace tavrin

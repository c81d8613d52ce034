#include "TavrinCore/guide/GuideTables.h"

#include <gtest/gtest.h>

#include <thread>

#include "GuideTestSupport.h"
#include "TavrinCore/realtime/HandOver.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "support/RealtimeGuard.h"

namespace tavrin {

using test::GuideRig;

TEST(GuideTable, LaysThePlanOntoFramesAndWords) {
  GuideRig rig;
  const TempoMap map;  // 120 BPM, 4/4
  GuidePlan plan;
  plan.words = {"Title", "Verse"};
  plan.cues = {{11520, 15360, std::string("Verse"), false},
               {26880, 30720, std::nullopt, false},
               {42240, 46080, std::nullopt, true}};
  const GuideTable table(plan, map, 48000.0, rig.voice, 1'000'000);
  EXPECT_EQ(table.onsets(), (std::vector<int64_t>{288000, 672000, 1056000}));
  EXPECT_EQ(table.boundaries(), (std::vector<int64_t>{384000, 768000, 1'000'000}));
  const auto verse = rig.voice.wordID("Verse");
  EXPECT_EQ(table.words(),
            (std::vector<GuideTable::WordID>{verse, GuideTable::silent, GuideTable::silent}));
  // The plan's words, then "1" … "16".
  ASSERT_EQ(table.wanted().size(), 18u);
  EXPECT_EQ(table.wanted()[0], rig.voice.wordID("Title"));
  EXPECT_EQ(table.wanted()[1], verse);
  EXPECT_EQ(table.wanted()[17], rig.voice.wordID("16"));
  auto lowerBound = [](const GuideTable& t, int64_t frame) {
    return test::inRealtime([&] { return t.lowerBound(frame); });
  };
  EXPECT_EQ(lowerBound(table, 288000), 0);
  EXPECT_EQ(lowerBound(table, 288001), 1);
  EXPECT_EQ(lowerBound(table, 2'000'000), 3);

  // Without a song-end frame the end cue keeps its tick's frame.
  const GuideTable open(plan, map, 48000.0, rig.voice, std::nullopt);
  EXPECT_EQ(open.boundaries()[2], 1152000);

  const GuideTable empty(GuidePlan{{}, {"Only"}}, map, 48000.0, rig.voice, std::nullopt);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.wanted().size(), 17u);
  EXPECT_EQ(lowerBound(empty, -5), 0);
  EXPECT_EQ(lowerBound(empty, 5), 0);
}

TEST(GuideTables, BundlesClipsOfEveryTableOnce) {
  GuideRig rig;
  const TempoMap map;
  GuidePlan a{{{11520, 15360, std::string("Chorus"), false}}, {"Chorus"}};
  GuidePlan b{
      {{3840, 7680, std::string("Chorus"), false}, {7680, 11520, std::string("<fail>"), false}},
      {"Chorus", "<fail>"}};
  auto ta = std::make_shared<const GuideTable>(a, map, 48000.0, rig.voice, std::nullopt);
  auto tb = std::make_shared<const GuideTable>(b, map, 48000.0, rig.voice, std::nullopt);
  rig.speakAll({ta, tb});
  const GuideTables box(7, {{1, ta}, {2, tb}}, 48000.0, rig.voice);

  EXPECT_EQ(box.id(), 7);
  EXPECT_EQ(box.table(2), tb.get());
  EXPECT_EQ(box.table(3), nullptr);
  // Chorus, 1 … 16: seventeen clips; the failed word is missing.
  EXPECT_EQ(box.clipCount(), 17);
  const auto failed = rig.voice.wordID("<fail>");
  EXPECT_EQ(box.missing(), (std::vector<GuideTable::WordID>{failed}));
  EXPECT_FALSE(box.clip(failed));
  EXPECT_FALSE(box.clip(-1));
  EXPECT_FALSE(box.clip(GuideTable::silent));
  EXPECT_FALSE(box.clip(static_cast<GuideTable::WordID>(rig.voice.wordCount())));
  const auto chorus = box.clip(rig.voice.wordID("Chorus"));
  ASSERT_TRUE(chorus);
  EXPECT_EQ(std::vector<float>(chorus->samples, chorus->samples + chorus->count),
            rig.clip("Chorus"));
  EXPECT_EQ(box.numbers()[0], -1);
  EXPECT_EQ(box.numbers()[16], rig.voice.wordID("16"));
  int64_t longest = 0;
  for (int n = 1; n <= 16; ++n)
    longest = std::max<int64_t>(longest, rig.clip(std::to_string(n)).size());
  longest = std::max<int64_t>(longest, chorus->count);
  EXPECT_EQ(box.longest(), longest);
  EXPECT_EQ(box.voiceStamp(), rig.voice.stamp());

  // Same tables, programs, rate and stamp: same content whatever the id.
  const GuideTables again(8, {{1, ta}, {2, tb}}, 48000.0, rig.voice);
  EXPECT_TRUE(again.sameContent(&box));
  EXPECT_FALSE(again.sameContent(nullptr));
  const GuideTables swapped(9, {{2, tb}, {1, ta}}, 48000.0, rig.voice);
  EXPECT_FALSE(swapped.sameContent(&box));
  auto equalButNew = std::make_shared<const GuideTable>(a, map, 48000.0, rig.voice, std::nullopt);
  const GuideTables rebuilt(10, {{1, equalButNew}, {2, tb}}, 48000.0, rig.voice);
  EXPECT_FALSE(rebuilt.sameContent(&box));  // identity of tables, not equal content
}

TEST(GuideTables, AreFreedOnTheMainSideOnlyAfterANewerOneWasAcknowledged) {
  GuideRig rig;
  const TempoMap map;
  auto table = std::make_shared<const GuideTable>(
      GuidePlan{{{3840, 7680, std::string("Go"), false}}, {"Go"}}, map, 48000.0, rig.voice,
      std::nullopt);
  rig.speakAll({table});
  int freed = 0;
  const auto mainThread = std::this_thread::get_id();
  auto make = [&](int64_t id) {
    return std::shared_ptr<const GuideTables>(new GuideTables(id, {{1, table}}, 48000.0, rig.voice),
                                              [&](const GuideTables* box) {
                                                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                                                EXPECT_FALSE(RealtimeScope::active());
                                                ++freed;
                                                delete box;
                                              });
  };

  HandOver<GuideTables> slot;
  GuideSynth synth;
  auto cycle = [&] {
    // What the renderer does at the start of a cycle, then a block of words.
    std::vector<float> out(512, 0.0f);
    RealtimeScope scope;
    const GuideTables* box = slot.adopt();
    if (box) {
      if (const GuideTable* t = box->table(1))
        synth.render(*box, *t, 0, 512, 0, -1, -1, -1, -1, 1.0f, out.data());
    }
    return box ? box->id() : 0;
  };
  slot.post(1, make(1));
  EXPECT_EQ(cycle(), 1);
  slot.post(2, make(2));
  slot.post(3, make(3));
  EXPECT_EQ(freed, 0);  // the render side still reads box 1
  EXPECT_EQ(cycle(), 3);
  EXPECT_EQ(freed, 0);  // never freed on the render side
  slot.collect();
  EXPECT_EQ(freed, 2);
  slot.post(4, make(4));
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(cycle(), 4);
  slot.post(5, make(5));
  EXPECT_EQ(freed, 3);
}

}  // namespace tavrin

#include "TavrinCore/guide/GuideSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "GuideTestSupport.h"
#include "TavrinCore/guide/GuideCountIn.h"
#include "TavrinCore/guide/SystemGuideSpeaker.h"
#include "TavrinCore/song/SongPart.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "support/ListenFile.h"
#include "support/RealtimeGuard.h"

namespace tavrin {

using test::GuideRig;
using test::RenderArgs;
using test::renderCues;

namespace {

constexpr double kRate = 48000.0;
constexpr int64_t kFade = 96;  // 2 ms at 48 kHz

// A box over the given tables with every word the fake speaker can say.
std::shared_ptr<const GuideTables> boxOf(
    GuideRig& rig, const std::vector<std::shared_ptr<const GuideTable>>& tables) {
  rig.speakAll(tables);
  std::vector<GuideTables::Entry> entries;
  for (size_t i = 0; i < tables.size(); ++i)
    entries.push_back({static_cast<int64_t>(i + 1), tables[i]});
  return std::make_shared<const GuideTables>(1, entries, kRate, rig.voice);
}

SongPart part(const std::string& name, int64_t start, int64_t end) {
  SongPart p;
  p.name = name;
  p.startTick = start;
  p.endTick = end;
  return p;
}

}  // namespace

TEST(GuideSynth, AWordGoesOnAcrossBlocksThroughTheLatch) {
  GuideRig rig;
  const auto w = rig.voice.wordID("Chorus");
  auto table = test::frameTable({500}, {600}, {w});
  auto box = boxOf(rig, {table});
  const auto clip = rig.clip("Chorus");
  ASSERT_GT(clip.size(), 1000u);

  GuideSynth synth;
  auto first = renderCues(synth, *box, *table, 0, 512);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(first[i], 0.0f);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(first[500 + k], clip[k]);
  EXPECT_EQ(synth.wordsStarted(), 1);
  EXPECT_EQ(synth.latchOnset(), 500);
  EXPECT_EQ(synth.latchWord(), w);
  auto second = renderCues(synth, *box, *table, 512, 512);
  for (int k = 0; k < 512; ++k) ASSERT_EQ(second[k], clip[12 + k]);
  EXPECT_EQ(synth.wordsStarted(), 1);

  // A cleared latch silences a word that began before the block.
  GuideSynth cleared;
  renderCues(cleared, *box, *table, 0, 512);
  test::inRealtime([&] { cleared.clearLatch(); });
  EXPECT_EQ(cleared.latchWord(), w);  // kept; only the onset is cleared
  auto silent = renderCues(cleared, *box, *table, 512, 512);
  for (float s : silent) ASSERT_EQ(s, 0.0f);
}

TEST(GuideSynth, TheNextCueCutsTheWordWithAShortFade) {
  GuideRig rig;
  const auto a = rig.voice.wordID("Verse");
  const auto b = rig.voice.wordID("Bridge");
  auto table = test::frameTable({1000, 1100}, {2000, 2100}, {a, b});
  auto box = boxOf(rig, {table});
  const auto ca = rig.clip("Verse");
  const auto cb = rig.clip("Bridge");
  GuideSynth synth;
  auto out = renderCues(synth, *box, *table, 1000, 600, {.gain = 0.5f});
  for (int64_t f = 0; f < 100; ++f) {
    float expected = 0.5f * ca[f];
    const int64_t toCut = 100 - f;
    if (toCut <= kFade) expected *= static_cast<float>(toCut) / static_cast<float>(kFade + 1);
    ASSERT_EQ(out[f], expected) << f;
  }
  for (int64_t f = 100; f < 600; ++f) ASSERT_EQ(out[f], 0.5f * cb[f - 100]) << f;
  EXPECT_EQ(synth.wordsStarted(), 2);
}

TEST(GuideSynth, GroupsOfEqualOnsetChooseSeekThenChainThenTheFirstWordWithAClip) {
  GuideRig rig;
  const auto chorus = rig.voice.wordID("Chorus");
  const auto next = rig.voice.wordID("Next Song");
  const auto target = rig.voice.wordID("Bridge");
  const auto failed = rig.voice.wordID("<fail>");
  auto table =
      test::frameTable({100, 100, 100}, {5000, 6000, 7000}, {GuideTable::silent, failed, chorus},
                       {chorus, failed, next, target});
  rig.voice.request({next, target});
  auto box = boxOf(rig, {table});
  struct Case {
    const char* name;
    RenderArgs args;
    std::string spoken;  // empty: nothing
  };
  const Case cases[] = {
      {"first word with a clip", {}, "Chorus"},
      {"seek within 2 frames of a boundary", {.seekFrame = 5002, .seekWord = target}, "Bridge"},
      {"seek 3 frames away", {.seekFrame = 5003, .seekWord = target}, "Chorus"},
      {"chain at another cue of the group", {.chainFrame = 6998, .chainWord = next}, "Next Song"},
      {"seek wins over chain",
       {.chainFrame = 6000, .chainWord = next, .seekFrame = 7000, .seekWord = target},
       "Bridge"},
      {"a silent seek word silences the cue",
       {.seekFrame = 5000, .seekWord = GuideTable::silent},
       ""},
      {"no gain", {.gain = 0.0f}, ""},
      {"negative gain", {.gain = -1.0f}, ""},
      {"landed after the onset", {.land = 101}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuideSynth synth;
    auto out = renderCues(synth, *box, *table, 0, 400, c.args);
    if (c.spoken.empty()) {
      for (float s : out) ASSERT_EQ(s, 0.0f);
      EXPECT_EQ(synth.wordsStarted(), 0);
    } else {
      const auto clip = rig.clip(c.spoken);
      for (int k = 0; k < 300; ++k) ASSERT_EQ(out[100 + k], c.args.gain * clip[k]) << k;
      EXPECT_EQ(synth.wordsStarted(), 1);
    }
  }
  // A cue whose onset lies before the landing is never heard, even in a block
  // where it would still sound.
  GuideSynth late;
  auto out = renderCues(late, *box, *table, 200, 400, {.land = 150});
  for (float s : out) ASSERT_EQ(s, 0.0f);
}

TEST(GuideSynth, CountInSpeaksNumbersOnTheBeatsBeforeTheFire) {
  GuideRig rig;
  auto box = boxOf(rig, {});
  GuideSynth synth;
  std::vector<float> out(1200, 0.0f);
  const int64_t lastCut = 1050;
  {
    RealtimeScope scope;
    synth.renderCountIn(*box, 1000, 8, 100.0, 4, lastCut, 0, 1200, 1.0f, out.data());
  }
  struct Spoken {
    int64_t onset, cut;
    const char* word;
  };
  const Spoken spoken[] = {{200, 400, "1"}, {400, 600, "2"}, {600, 700, "1"},
                           {700, 800, "2"}, {800, 900, "3"}, {900, lastCut, "4"}};
  for (const auto& s : spoken) {
    SCOPED_TRACE(s.onset);
    const auto clip = rig.clip(s.word);
    ASSERT_GT(static_cast<int64_t>(clip.size()), s.cut - s.onset);
    for (int64_t f = s.onset; f < s.cut; ++f) {
      float v = clip[f - s.onset];
      if (s.cut - f <= kFade) v *= static_cast<float>(s.cut - f) / static_cast<float>(kFade + 1);
      ASSERT_EQ(out[f], v) << f;
    }
  }
  for (int64_t f = 0; f < 200; ++f) ASSERT_EQ(out[f], 0.0f);
  for (int64_t f = lastCut; f < 1200; ++f) ASSERT_EQ(out[f], 0.0f);
  EXPECT_EQ(synth.wordsStarted(), 0);  // count-in numbers are not cue words

  // Bars of 20: the numbers 17 to 20 stay silent but still cut the 16.
  std::vector<float> twenty(24000, 0.0f);
  {
    RealtimeScope scope;
    synth.renderCountIn(*box, 22000, 20, 1000.0, 20, 1000000, 0, 24000, 1.0f, twenty.data());
  }
  const auto sixteen = rig.clip("16");
  ASSERT_GT(sixteen.size(), 1000u);
  EXPECT_EQ(twenty[17000 + 10], sixteen[10]);  // 16 starts at fireAt − 5 beats
  EXPECT_EQ(twenty[17999], sixteen[999] / 97.0f);
  for (int64_t f = 18000; f < 24000; ++f) ASSERT_EQ(twenty[f], 0.0f);
}

TEST(GuideSynth, FirstSpokenOnsetSkipsSilentAndClipless) {
  GuideRig rig;
  const auto w = rig.voice.wordID("Outro");
  const auto failed = rig.voice.wordID("<fail>");
  auto table = test::frameTable({10, 20, 30, 40}, {0, 0, 0, 0}, {GuideTable::silent, failed, w, w},
                                {w, failed});
  auto box = boxOf(rig, {table});
  auto first = [&](int64_t atOrAfter) {
    return test::inRealtime([&] { return GuideSynth::firstSpokenOnset(*table, *box, atOrAfter); });
  };
  EXPECT_EQ(first(0), 30);
  EXPECT_EQ(first(31), 40);
  EXPECT_FALSE(first(41));
}

// A song's guide planned from its parts, laid onto frames and rendered: every
// word starts at exactly the frame of its cue tick, and only there.
struct SongGuide {
  TempoMap map = TempoMap({{0, 132.0, std::nullopt, std::nullopt},
                           {8 * 3840, 132.0, 100.0, 4 * 3840},
                           {12 * 3840, 100.0, std::nullopt, std::nullopt}},
                          {{0, {4, 4}}, {6, {3, 4}}, {8, {4, 4}}});
  std::vector<SongPart> parts = {
      part("Intro", 0, 4 * 3840),
      part("Verse", 4 * 3840, 6 * 3840),
      part("Chorus", 6 * 3840, 6 * 3840 + 2 * 2880),
      part("Bridge", 6 * 3840 + 2 * 2880, 14 * 3840),
  };
  int64_t endTick = 16 * 3840;
};

std::vector<float> renderSong(GuideSynth& synth, const GuideTables& box, const GuideTable& table,
                              int64_t total, bool randomBlocks, float gain) {
  std::vector<float> out(static_cast<size_t>(total), 0.0f);
  std::mt19937 random(3);
  for (int64_t done = 0; done < total;) {
    int64_t n = randomBlocks ? std::uniform_int_distribution<int64_t>(1, 2048)(random) : 512;
    n = std::min(n, total - done);
    RealtimeScope scope;
    synth.render(box, table, done, n, 0, -1, -1, -1, -1, gain, out.data() + done);
    done += n;
  }
  return out;
}

TEST(GuideSynth, SpeaksThePlanAtItsFramesWhateverTheBlockSizes) {
  GuideRig rig;
  const SongGuide song;
  const auto plan = GuidePlan::make(song.map, song.parts, song.endTick, GuideLead::bar,
                                    std::string("Tavrin Test"), std::nullopt);
  auto table = std::make_shared<const GuideTable>(plan, song.map, kRate, rig.voice,
                                                  song.map.frame(song.endTick, kRate));
  auto box = boxOf(rig, {table});
  const int64_t total = song.map.frame(song.endTick, kRate);

  GuideSynth fixedSynth;
  GuideSynth randomSynth;
  const auto fixed = renderSong(fixedSynth, *box, *table, total, false, 0.8f);
  const auto random = renderSong(randomSynth, *box, *table, total, true, 0.8f);
  EXPECT_EQ(fixed, random);
  EXPECT_EQ(fixedSynth.wordsStarted(), randomSynth.wordsStarted());

  // Spoken cues: Verse, Chorus, Bridge (Intro starts at 0 and has none); the
  // part end of Bridge and the song end are silent.
  int spokenWords = 0;
  for (size_t i = 0; i < plan.cues.size(); ++i) {
    const auto& cue = plan.cues[i];
    const int64_t onset = song.map.frame(cue.onsetTick, kRate);
    SCOPED_TRACE(cue.boundaryTick);
    EXPECT_EQ(onset, table->onsets()[i]);
    if (!cue.text) continue;
    ++spokenWords;
    const auto clip = rig.clip(*cue.text);
    ASSERT_EQ(fixed[onset - 1], 0.0f);  // nothing just before the word
    for (int k = 0; k < 500; ++k) ASSERT_EQ(fixed[onset + k], 0.8f * clip[k]) << k;
    // After the word: silence until the next cue.
    const int64_t nextOnset =
        i + 1 < plan.cues.size() ? table->onsets()[i + 1] : static_cast<int64_t>(total);
    for (int64_t f = onset + static_cast<int64_t>(clip.size()); f < nextOnset; ++f)
      ASSERT_EQ(fixed[f], 0.0f) << f;
  }
  EXPECT_EQ(spokenWords, 3);
  EXPECT_EQ(fixedSynth.wordsStarted(), 3);
  test::writeListenFile("GuideSynth.fakeSpeaker", {fixed}, kRate);
}

TEST(GuideSynth, RealSpeechLandsWhereThePlanSaysAndCountsIn) {
  GuideRig rig(std::make_shared<SystemGuideSpeaker>());
  const SongGuide song;
  const auto plan = GuidePlan::make(song.map, song.parts, song.endTick, GuideLead::twoBars,
                                    std::nullopt, std::nullopt);
  auto table = std::make_shared<const GuideTable>(plan, song.map, kRate, rig.voice, std::nullopt);
  auto box = boxOf(rig, {table});
  ASSERT_TRUE(box->missing().empty());
  const int64_t total = song.map.frame(song.endTick, kRate);
  GuideSynth synth;
  auto cues = renderSong(synth, *box, *table, total, true, 1.0f);

  // Energy of 10 ms windows: speech inside [onset, onset + clip), silence
  // between words.
  auto energy = [&](const std::vector<float>& s, int64_t from, int64_t to) {
    double e = 0;
    for (int64_t f = std::max<int64_t>(from, 0); f < std::min<int64_t>(to, s.size()); ++f)
      e += double(s[f]) * s[f];
    return e / std::max<int64_t>(to - from, 1);
  };
  int spoken = 0;
  for (size_t i = 0; i < plan.cues.size(); ++i) {
    if (!plan.cues[i].text) continue;
    ++spoken;
    const int64_t onset = table->onsets()[i];
    const auto c = box->clip(table->words()[i]);
    ASSERT_TRUE(c);
    SCOPED_TRACE(*plan.cues[i].text);
    EXPECT_GT(energy(cues, onset, onset + c->count), 1e-3);
    EXPECT_EQ(energy(cues, onset - 4800, onset), 0.0);
    EXPECT_EQ(energy(cues, onset + c->count, onset + c->count + 4800), 0.0);
  }
  EXPECT_EQ(spoken, 3);

  // A count-in of two bars at 120 BPM before the song starts at 4 s.
  std::vector<float> countIn(static_cast<size_t>(5 * kRate), 0.0f);
  for (int64_t done = 0; done < static_cast<int64_t>(countIn.size()); done += 256) {
    RealtimeScope scope;
    synth.renderCountIn(*box, 4 * 48000, 8, 24000.0, 4, std::numeric_limits<int64_t>::max(), done,
                        256, 1.0f, countIn.data() + done);
  }
  const int64_t speaking[] = {0, 2, 4, 5, 6, 7};  // beats that speak
  for (int64_t beat : speaking) {
    SCOPED_TRACE(beat);
    EXPECT_GT(energy(countIn, beat * 24000, beat * 24000 + 4800), 1e-3);
    EXPECT_EQ(energy(countIn, beat * 24000 - 480, beat * 24000), 0.0);
  }
  EXPECT_EQ(energy(countIn, 24000, 24000 + 4800), 0.0);  // beat 2 of the first bar
  test::writeListenFile("GuideSynth.espeakCues", {cues}, kRate);
  test::writeListenFile("GuideSynth.espeakCountIn", {countIn}, kRate);
}

}  // namespace tavrin

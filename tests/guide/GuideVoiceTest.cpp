#include "TavrinCore/guide/GuideVoice.h"

#include <gtest/gtest.h>

#include "FakeSpeaker.h"

namespace tavrin {

namespace {

struct VoiceFixture {
  ManualHostClock clock;
  MainQueue main{clock};
  std::shared_ptr<test::FakeSpeaker> speaker = std::make_shared<test::FakeSpeaker>();
  int ready = 0;
  std::unique_ptr<GuideVoice> voice;
  explicit VoiceFixture(bool synchronous) {
    voice = std::make_unique<GuideVoice>(speaker, synchronous, main);
    voice->onWordsReady = [this] { ++ready; };
  }
  // Lets the speech queue finish and runs what it posted to the main thread.
  void settle() {
    voice->waitForSpeech();
    main.runDue();
  }
};

}  // namespace

TEST(GuideVoice, HandsOutDenseIdsPerText) {
  VoiceFixture f(true);
  GuideVoice& v = *f.voice;
  EXPECT_EQ(v.wordID("Chorus"), 0);
  EXPECT_EQ(v.wordID("Chorus"), 0);
  EXPECT_EQ(v.wordID("Bridge"), 1);
  EXPECT_EQ(v.wordID("bridge"), 2);  // exact texts: no case folding
  EXPECT_EQ(v.wordCount(), 3);
  EXPECT_EQ(v.text(1), "Bridge");
  EXPECT_FALSE(v.text(-1));
  EXPECT_FALSE(v.text(3));
}

TEST(GuideVoice, SynchronousVoiceSpeaksOnTheCallersThreadAndTellsOnce) {
  VoiceFixture f(true);
  GuideVoice& v = *f.voice;
  const auto a = v.wordID("Verse");
  const auto b = v.wordID("Chorus");
  v.request({a, b, a});
  EXPECT_EQ(f.ready, 1);
  EXPECT_EQ(v.stamp(), 2);
  EXPECT_TRUE(v.isReady(a));
  EXPECT_TRUE(v.isReady(b));
  EXPECT_EQ(f.speaker->calls(), (std::vector<std::string>{"Verse", "Chorus"}));
  v.request({a, b});  // known: nothing happens
  EXPECT_EQ(f.ready, 1);
  EXPECT_EQ(f.speaker->calls().size(), 2u);
}

TEST(GuideVoice, AsynchronousVoiceSpeaksOnItsQueueAndTellsPerWord) {
  VoiceFixture f(false);
  GuideVoice& v = *f.voice;
  const auto a = v.wordID("Intro");
  const auto b = v.wordID("Outro");
  f.speaker->hold();
  v.request({a, b});
  v.request({a});  // in flight: starts nothing new
  EXPECT_FALSE(v.isReady(a));
  f.speaker->release();
  f.settle();
  EXPECT_EQ(f.ready, 2);
  EXPECT_EQ(v.stamp(), 2);
  EXPECT_TRUE(v.isReady(a));
  EXPECT_EQ(f.speaker->calls(), (std::vector<std::string>{"Intro", "Outro"}));
}

TEST(GuideVoice, FailedWordsWaitForANewVoice) {
  VoiceFixture f(true);
  GuideVoice& v = *f.voice;
  const auto bad = v.wordID("<fail>");
  v.request({bad});
  EXPECT_TRUE(v.isReady(bad));
  EXPECT_FALSE(v.clip(bad, 48000.0));
  v.request({bad});
  EXPECT_EQ(f.speaker->calls().size(), 1u);

  // Same identifier again: nothing dropped.
  const auto stamp = v.stamp();
  v.setVoiceIdentifier(std::nullopt);
  EXPECT_EQ(v.stamp(), stamp);
  v.setVoiceIdentifier(std::string("gmw/en-US"));
  EXPECT_EQ(v.stamp(), stamp + 1);
  v.setVoiceIdentifier(std::string("gmw/en-US"));
  EXPECT_EQ(v.stamp(), stamp + 1);
  EXPECT_FALSE(v.isReady(bad));
  v.request({bad});
  EXPECT_EQ(f.speaker->calls().size(), 2u);
  EXPECT_EQ(f.speaker->voices().back(), "gmw/en-US");

  // Installed voices changed: speech dropped and listeners told.
  const int ready = f.ready;
  v.voicesChanged();
  EXPECT_EQ(f.ready, ready + 1);
  EXPECT_FALSE(v.isReady(bad));
}

TEST(GuideVoice, WordsOfAVoiceLeftWhileSpeakingAreDropped) {
  VoiceFixture f(false);
  GuideVoice& v = *f.voice;
  const auto w = v.wordID("Solo");
  f.speaker->hold();
  v.request({w});
  v.setVoiceIdentifier(std::string("gmw/en"));
  f.speaker->release();
  f.settle();
  EXPECT_EQ(f.ready, 1);  // told, though nothing was kept
  EXPECT_FALSE(v.isReady(w));
  v.request({w});
  f.settle();
  EXPECT_TRUE(v.isReady(w));
  EXPECT_EQ(f.speaker->voices().back(), "gmw/en");

  // A voice that goes away while words are still queued drops them safely.
  f.speaker->hold();
  const auto late = v.wordID("Coda");
  v.request({late});
  f.speaker->release();
  f.voice.reset();
  f.main.runDue();
  EXPECT_EQ(f.ready, 2);
}

TEST(GuideVoice, ClipsAreCutAtTheAskedRateAndCached) {
  VoiceFixture f(true);
  GuideVoice& v = *f.voice;
  const auto w = v.wordID("Chorus");
  const auto hush = v.wordID("<hush>");
  v.request({w, hush});
  EXPECT_FALSE(v.clip(hush, 48000.0));  // trims to nothing; stays synthesised
  EXPECT_TRUE(v.isReady(hush));
  EXPECT_FALSE(v.clip(v.wordID("never asked"), 48000.0));

  auto at48 = v.clip(w, 48000.0);
  ASSERT_TRUE(at48);
  EXPECT_EQ(v.clip(w, 48000.0), at48);  // the same object from the cache
  const auto expected = GuideClip::trimmed(test::FakeSpeaker::speech("Chorus", 48000.0), 48000.0);
  EXPECT_EQ(at48->array(), *expected);

  auto at44 = v.clip(w, 44100.0);
  ASSERT_TRUE(at44);
  EXPECT_EQ(at44->sampleRate(), 44100.0);
  EXPECT_NEAR(static_cast<double>(at44->count()), at48->count() * 44100.0 / 48000.0, 60.0);
  EXPECT_NE(v.clip(w, 48000.0), at48);  // the cache of the old rate went
}

}  // namespace tavrin

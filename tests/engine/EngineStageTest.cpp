#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/StageRig.h"
#include "support/RealtimeGuard.h"

namespace tavrin {
namespace {

constexpr int64_t kBar = 4 * TempoMap::ticksPerQuarter;

SongPart part(const std::string& name, int64_t start, int64_t end) {
  SongPart p;
  p.name = name;
  p.startTick = start;
  p.endTick = end;
  return p;
}

Song pulseSong(const std::string& name = "Pulse") {
  Song song = Song::make(Uuid::random(), name);
  song.parts = {part("Verse", 0, kBar), part("  ", kBar, 2 * kBar),
                part("Chorus", 2 * kBar, 4 * kBar)};
  return song;
}

Setlist setlistOf(std::vector<std::optional<std::string>> titles) {
  Setlist setlist;
  for (auto& title : titles) {
    SetlistEntry entry;
    entry.path = "Songs/Ballad.tavrin.json";
    entry.title = title;
    setlist.entries.push_back(entry);
  }
  return setlist;
}

// ---- Stage messages ----

TEST(EngineStageMessages, SequencesRunFromTheClockAndWrapPastThirtyOneBits) {
  EXPECT_EQ(EngineStage::nextSequence(1000), 1001u);
  EXPECT_EQ(EngineStage::nextSequence(0x7FFFFFFEu), 0x7FFFFFFFu);
  EXPECT_EQ(EngineStage::nextSequence(0x7FFFFFFFu), 1u);
  EXPECT_EQ(EngineStage::nextSequence(0xFFFFFFFFu), 1u);

  test::StageRig rig;
  rig.engine->stage().clearStageMessage();
  EXPECT_FALSE(rig.engine->state().stageMessage);
  const size_t lines = rig.engine->log().size();
  rig.engine->stage().sendStageMessage("  Two   more\nminutes ", std::nullopt, std::nullopt);
  EXPECT_EQ(rig.engine->state().stageMessage->text, "Two more minutes");
  EXPECT_EQ(rig.engine->state().stageMessage->sequence, 1001u);
  EXPECT_EQ(rig.messages().back(), "Stage message to everyone: Two more minutes");
  rig.engine->stage().sendStageMessage("Hi", Uuid::random(), std::nullopt);
  EXPECT_EQ(rig.messages().back(), "Stage message to everyone: Hi");
  rig.engine->stage().clearStageMessage();
  EXPECT_EQ(rig.engine->state().stageMessage->text, "");
  EXPECT_EQ(rig.engine->state().stageMessage->sequence, 1003u);
  EXPECT_EQ(rig.messages().back(), "Stage message cleared");
  rig.engine->stage().clearStageMessage();
  EXPECT_EQ(rig.engine->state().stageMessage->sequence, 1003u);
  EXPECT_EQ(rig.engine->log().size(), lines + 3);
}

TEST(EngineStageMessages, PlaceholdersTakeTheFactsOfTheCurrentTick) {
  test::StageRig rig;
  rig.engine->songs().setSetlist(setlistOf({std::string("Opener"), std::string("Closer")}));
  rig.install(pulseSong(), 1);
  rig.engine->stage().sendStageMessage("{song} in {part} then {next part} {next song}",
                                       std::nullopt, std::nullopt);
  // The next part to start is the blank one; the last entry has no next song.
  EXPECT_EQ(rig.engine->state().stageMessage->text, "Closer in Verse then");
  EXPECT_EQ(StageMessage::expand("{song}{song} {nope} {next song", {"A", "B", "C", "D"}),
            "AA {nope} {next song");
}

// In 4/4 a message for 2 bars sent at tick 5,000 ends at 12,680; across a
// change to 3/4 it lasts one bar of each.
TEST(EngineStageMessages, TimedMessagesEndTheSameDistanceIntoALaterBar) {
  const TempoMap fourFour;
  EXPECT_EQ(5000 + EngineStage::barsLength(fourFour, 5000, 2), 12680);
  const TempoMap change({{0, 120.0, std::nullopt, std::nullopt}},
                        {{0, Meter{4, 4}}, {2, Meter{3, 4}}});
  EXPECT_EQ(EngineStage::barsLength(change, 5000, 2), kBar + 3 * TempoMap::ticksPerQuarter);
  EXPECT_EQ(EngineStage::barsLength(fourFour, 5000, 0), 1);

  test::StageRig rig;
  rig.engine->stage().sendStageMessage("No song", std::nullopt, 2);
  EXPECT_FALSE(rig.engine->state().messageExpiry);
  rig.install(pulseSong());
  rig.engine->stage().sendStageMessage("Watch me", std::nullopt, 1);
  ASSERT_TRUE(rig.engine->state().messageExpiry);
  EXPECT_EQ(rig.engine->state().messageExpiry->second, kBar);
  const double barSeconds = 2.0;
  rig.engine->stage().expireStageMessage(barSeconds - 0.01);
  EXPECT_EQ(rig.engine->state().stageMessage->text, "Watch me");
  rig.engine->stage().expireStageMessage(barSeconds);
  EXPECT_EQ(rig.engine->state().stageMessage->text, "");
  EXPECT_FALSE(rig.engine->state().messageExpiry);

  // Another song on stage ends it at the next check.
  rig.engine->stage().sendStageMessage("Until the next song", std::nullopt, 8);
  rig.install(pulseSong("Other"));
  rig.engine->stage().expireStageMessage(0.0);
  EXPECT_EQ(rig.engine->state().stageMessage->text, "");
}

// ---- Spoken guide ----

// Boxes go to the render thread only when what it would play changed, and
// each stays until the render thread has taken a newer one.
TEST(EngineGuide, BoxesAreHandedOverOnChangeAndFreedOnlyAfterANewerAcknowledgement) {
  test::StageRig rig;
  rig.install(pulseSong());
  EXPECT_EQ(rig.engine->stage().guideBoxes(), 0u);
  rig.engine->settings().setGuideEnabled(true);
  EXPECT_EQ(rig.engine->stage().guideBoxes(), 1u);
  const int64_t next = rig.engine->state().nextGuideID;
  rig.engine->settings().setGuideEnabled(true);
  rig.engine->stage().rebuildGuideTables();
  rig.engine->settings().setGuideLead(GuideLead::bar);
  EXPECT_EQ(rig.engine->state().nextGuideID, next);

  rig.engine->settings().setGuideLead(GuideLead::twoBars);
  rig.engine->settings().setGuideLead(GuideLead::halfBar);
  EXPECT_EQ(rig.engine->state().nextGuideID, next + 2);
  // Nothing acknowledged yet: every box is kept.
  EXPECT_EQ(rig.engine->stage().guideBoxes(), 3u);

  rig.engine->graph().startEngine();
  rig.render(512);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  EXPECT_EQ(rig.engine->renderer().guideAck.load(), next + 1);
  rig.engine->settings().setGuideLead(GuideLead::bar);
  // The acknowledged box and the new one stay.
  EXPECT_EQ(rig.engine->stage().guideBoxes(), 2u);

  // Off keeps the box; only the gain goes.
  rig.engine->settings().setGuideEnabled(false);
  EXPECT_EQ(rig.engine->renderer().guideGain.load(), 0.0f);
  EXPECT_EQ(rig.engine->stage().guideBoxes(), 2u);
}

TEST(EngineGuide, WordsAtLandingsAndSpokenTitles) {
  test::StageRig rig;
  rig.engine->songs().setSetlist(setlistOf({std::string(""), std::string(" Closer \n")}));
  rig.install(pulseSong(), 0);
  const LoadedSong& song = *rig.engine->songs().current();
  GuideVoice& voice = rig.engine->stage().guideVoice();
  // The chorus starts at bar 3: 4 s, frame 192,000.
  const int64_t chorus = 192000;
  EXPECT_EQ(rig.engine->stage().guideWordID(chorus + 2, song), voice.wordID("Chorus"));
  EXPECT_EQ(rig.engine->stage().guideWordID(chorus - 2, song), voice.wordID("Chorus"));
  EXPECT_EQ(rig.engine->stage().guideWordID(chorus + 3, song), GuideTable::silent);
  EXPECT_EQ(rig.engine->stage().guideWordID(0, song), voice.wordID("Verse"));
  // A part named with blanks only is never spoken.
  EXPECT_EQ(rig.engine->stage().guideWordID(96000, song), GuideTable::silent);

  EXPECT_EQ(rig.engine->stage().spokenTitle(song), "Ballad");
  LoadedSong closer = song;
  closer.entryIndex = 1;
  EXPECT_EQ(rig.engine->stage().spokenTitle(closer), "Closer");
  EXPECT_EQ(rig.engine->stage().guideWordID(12345, closer), voice.wordID("Closer"));
  closer.entryIndex = 7;
  EXPECT_EQ(rig.engine->stage().spokenTitle(closer), "Pulse");
  closer.song.name = " \t";
  EXPECT_EQ(rig.engine->stage().spokenTitle(closer), std::nullopt);
  EXPECT_EQ(rig.engine->stage().guideWordID(0, closer), GuideTable::silent);
}

TEST(EngineGuide, ANewSpeechVoiceRebuildsAndTheSameOneDoesNothing) {
  test::StageRig rig;
  rig.install(pulseSong());
  rig.engine->settings().setGuideEnabled(true);
  const int64_t next = rig.engine->state().nextGuideID;
  rig.engine->stage().setGuideVoiceIdentifier(std::nullopt);
  EXPECT_EQ(rig.engine->state().nextGuideID, next);
  rig.engine->stage().setGuideVoiceIdentifier(std::string("voice.b"));
  EXPECT_EQ(rig.engine->stage().guideVoiceIdentifier(), "voice.b");
  EXPECT_EQ(rig.engine->state().nextGuideID, next + 1);
  EXPECT_EQ(rig.speaker->voices().back(), "voice.b");
}

// ---- Sound check ----

Song routedSong() {
  Song song = pulseSong();
  // Both tracks play the rig's stem, so the song's own tracks are what loads.
  const AudioFileRef stem{"Stem.wav", test::kRate, test::StageRig::songFrames, 2};
  song.tracks = {
      TrackNode::track(Track::make(Uuid::random(), "Keys", stem, false, false, 0,
                                   OutputRouting::deviceChannels(2, 2))),
      TrackNode::track(Track::make(Uuid::random(), "Bass", stem, false, false, 0,
                                   OutputRouting::deviceChannels(8, 2))),
  };
  return song;
}

// Channels of `out` from `from` on that carry anything.
std::vector<size_t> soundingChannels(const test::Planar& out, size_t from = 0) {
  std::vector<size_t> channels;
  for (size_t c = 0; c < out.size(); ++c) {
    for (size_t f = from; f < out[c].size(); ++f) {
      if (out[c][f] != 0.0f) {
        channels.push_back(c);
        break;
      }
    }
  }
  return channels;
}

// Renders until the sound check leaves `phase` (polling between blocks), at
// most `limit` seconds; the output of those blocks.
test::Planar runWhile(test::StageRig& rig, SoundCheckState::Phase phase, double limit = 10.0) {
  test::Planar all(rig.channels);
  for (int64_t done = 0; done < static_cast<int64_t>(limit * test::kRate); done += 4096) {
    if (!rig.engine->stage().soundCheck() || rig.engine->stage().soundCheck()->phase != phase)
      break;
    const test::Planar out = rig.render(4096);
    for (size_t c = 0; c < all.size(); ++c)
      all[c].insert(all[c].end(), out[c].begin(), out[c].end());
    rig.engine->poller().poll();
  }
  return all;
}

// On an 8-output device each step's clip sounds on its own channels only;
// the step routed to 9–10 is logged as unreachable and skipped; the check
// moves on by itself and ends done.
TEST(EngineSoundCheck, EachStepSoundsOnItsChannelsAndUnreachableStepsAreSkipped) {
  test::StageRig rig(8);
  rig.install(routedSong());
  const auto steps = rig.engine->stage().soundCheckSteps();
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[1].line(), "Keys — outputs 3 and 4");

  rig.engine->stage().startSoundCheck(0);
  EXPECT_TRUE(rig.logHas("Sound check: 3 outputs"));
  EXPECT_TRUE(rig.logHas("Sound check: Click — outputs 1 and 2"));
  ASSERT_TRUE(rig.engine->stage().soundCheck());
  EXPECT_EQ(rig.engine->stage().soundCheck()->phase, SoundCheckState::Phase::sounding);
  EXPECT_EQ(rig.engine->state().stageMessage->text, "Sound check: Click");

  test::Planar out = runWhile(rig, SoundCheckState::Phase::sounding);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  EXPECT_EQ(soundingChannels(out), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(rig.engine->stage().soundCheck()->phase, SoundCheckState::Phase::between);
  EXPECT_EQ(rig.engine->stage().soundCheckProgress(), 1.0);

  runWhile(rig, SoundCheckState::Phase::between);
  ASSERT_EQ(rig.engine->stage().soundCheck()->index, 1);
  EXPECT_TRUE(rig.logHas("Sound check: Keys — outputs 3 and 4"));
  out = runWhile(rig, SoundCheckState::Phase::sounding);
  EXPECT_EQ(soundingChannels(out), (std::vector<size_t>{2, 3}));
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);

  runWhile(rig, SoundCheckState::Phase::between);
  ASSERT_TRUE(rig.engine->stage().soundCheck());
  EXPECT_EQ(rig.engine->stage().soundCheck()->index, 2);
  EXPECT_EQ(rig.engine->stage().soundCheck()->phase, SoundCheckState::Phase::unreachable);
  EXPECT_TRUE(
      rig.logHas("Sound check: Bass — outputs 9 and 10 — not on this interface (8 outputs)"));
  out = runWhile(rig, SoundCheckState::Phase::unreachable);
  EXPECT_TRUE(soundingChannels(out).empty());
  EXPECT_FALSE(rig.engine->stage().soundCheck());
  EXPECT_EQ(rig.messages().back(), "Sound check done");
  // The check's own message comes down with it.
  EXPECT_EQ(rig.engine->state().stageMessage->text, "");
  // Only the clip the renderer holds and newer ones are kept.
  EXPECT_LE(rig.engine->stage().soundCheckClips(), 2u);
}

// Clips handed over are kept until the render thread has taken a newer one.
TEST(EngineSoundCheck, ClipsAreFreedOnlyAfterTheRendererTookANewerOne) {
  test::StageRig rig(8);
  rig.install(routedSong());
  rig.engine->settings().setMetronomeEnabled(false);
  rig.engine->stage().setSoundCheckAdvances(false);
  rig.engine->stage().startSoundCheck(0);
  rig.engine->stage().soundCheckRepeat();
  rig.engine->stage().soundCheckRepeat();
  EXPECT_EQ(rig.engine->stage().soundCheckClips(), 3u);
  rig.render(512);
  const int64_t taken = rig.engine->renderer().soundCheckAck.load();
  EXPECT_EQ(taken, rig.engine->stage().soundCheck()->clipID);
  rig.engine->stage().soundCheckNext();
  EXPECT_EQ(rig.engine->stage().soundCheckClips(), 2u);
  rig.render(512);
  rig.engine->poller().poll();
  EXPECT_EQ(rig.engine->stage().soundCheckClips(), 1u);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

TEST(EngineSoundCheck, StepsAdvancingAndWhoClearsTheMessage) {
  test::StageRig rig(2);
  rig.install(routedSong());
  rig.engine->stage().setSoundCheckAdvances(false);
  rig.engine->stage().startSoundCheck(99);
  EXPECT_EQ(rig.engine->stage().soundCheck()->index, 2);
  rig.engine->stage().startSoundCheck(-5);
  EXPECT_EQ(rig.engine->stage().soundCheck()->index, 0);
  rig.engine->stage().soundCheckPrevious();
  EXPECT_EQ(rig.engine->stage().soundCheck()->index, 0);
  rig.engine->stage().soundCheckNext();
  EXPECT_TRUE(
      rig.logHas("Sound check: Keys — outputs 3 and 4 — not on this interface (2 outputs)"));

  // Without advancing the check waits after the pause; turning it on moves on.
  runWhile(rig, SoundCheckState::Phase::unreachable);
  EXPECT_EQ(rig.engine->stage().soundCheck()->phase, SoundCheckState::Phase::waiting);
  rig.render(4096);
  rig.engine->poller().poll();
  EXPECT_EQ(rig.engine->stage().soundCheck()->phase, SoundCheckState::Phase::waiting);
  rig.engine->stage().setSoundCheckAdvances(true);
  EXPECT_EQ(rig.engine->stage().soundCheck()->phase, SoundCheckState::Phase::between);
  rig.engine->poller().poll();
  EXPECT_EQ(rig.engine->stage().soundCheck()->index, 2);

  // A message put up by someone else since stays when the check stops.
  rig.engine->stage().soundCheckPrevious();
  rig.engine->stage().soundCheckPrevious();
  EXPECT_EQ(rig.engine->state().stageMessage->text, "Sound check: Click");
  rig.engine->stage().sendStageMessage("Doors in 5", std::nullopt, std::nullopt);
  rig.engine->stage().stopSoundCheck(false);
  EXPECT_EQ(rig.messages().back(), "Sound check stopped");
  EXPECT_EQ(rig.engine->state().stageMessage->text, "Doors in 5");
  rig.engine->stage().stopSoundCheck(false);
  EXPECT_EQ(rig.messages().back(), "Sound check stopped");
}

// Play ends a running check at once (and its message); a check does not
// start while playing; changing the song ends it at the next poll.
TEST(EngineSoundCheck, PlaybackAndAnotherSongEndTheCheck) {
  test::StageRig rig(8);
  rig.install(routedSong());
  rig.engine->stage().startSoundCheck(0);
  rig.engine->transport().play(false);
  EXPECT_FALSE(rig.engine->stage().soundCheck());
  EXPECT_TRUE(rig.logHas("Sound check stopped"));
  EXPECT_EQ(rig.engine->state().stageMessage->text, "");
  rig.engine->stage().startSoundCheck(0);
  EXPECT_EQ(rig.messages().back(), "Sound check: not while playing");
  EXPECT_FALSE(rig.engine->stage().soundCheck());
  rig.engine->transport().stop();
  rig.render(4096);
  rig.engine->poller().poll();

  rig.engine->stage().startSoundCheck(1);
  ASSERT_TRUE(rig.engine->stage().soundCheck());
  rig.install(routedSong());
  rig.engine->poller().poll();
  EXPECT_FALSE(rig.engine->stage().soundCheck());
  EXPECT_EQ(rig.messages().back(), "Sound check stopped");
}

// A voice that neither speaks nor gives up: the step waits 4 s of output
// samples, then plays without its words.
TEST(EngineSoundCheck, LateSpeechIsWaitedForFourSecondsThenLeftOut) {
  test::StageRig rig(8, false);
  rig.speaker->hold();
  rig.install(routedSong());
  rig.engine->stage().startSoundCheck(0);
  EXPECT_EQ(rig.engine->stage().soundCheck()->phase, SoundCheckState::Phase::preparing);
  EXPECT_EQ(rig.engine->stage().soundCheckProgress(), 0.0);
  runWhile(rig, SoundCheckState::Phase::preparing);
  const int64_t waited = rig.engine->renderer().readStatus().lastRenderSample;
  EXPECT_GE(waited, 4 * 48000);
  EXPECT_LT(waited, 4 * 48000 + 8192);
  EXPECT_EQ(rig.engine->stage().soundCheck()->phase, SoundCheckState::Phase::sounding);
  EXPECT_TRUE(rig.logHas("Sound check: Click — outputs 1 and 2 (not spoken)"));
  rig.speaker->release();
  rig.engine->stage().guideVoice().waitForSpeech();
  rig.queue.runDue();
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

TEST(EngineSoundCheck, AFailedWordIsSkippedAtOnce) {
  test::StageRig rig(8);
  Song song = routedSong();
  song.tracks.resize(1);
  std::get<Track>(song.tracks[0].value).name = "<fail>";
  rig.install(song);
  rig.engine->stage().startSoundCheck(1);
  EXPECT_EQ(rig.engine->stage().soundCheck()->phase, SoundCheckState::Phase::sounding);
  EXPECT_TRUE(rig.logHas("Sound check: <fail> — outputs 3 and 4 (not spoken)"));
}

}  // namespace
}  // namespace tavrin

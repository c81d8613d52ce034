#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/song/AudioFileProbe.h"
#include "TavrinCore/song/AudioImport.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

void writeStem(const fs::path& path, double rate, int64_t frames, int channels) {
  fs::create_directories(path.parent_path());
  AudioFileWriter writer(path, AudioContainer::wav, AudioSampleFormat::pcm16, rate, channels);
  std::vector<float> silence(static_cast<size_t>(frames * channels), 0.0f);
  writer.writeInterleaved(silence.data(), frames);
  writer.close();
}

TEST(AudioImport, SameNameFromTwoFoldersGetsFreeNames) {
  test::TempDir dir;
  const fs::path song = dir / "Song";
  fs::create_directories(song);
  writeStem(dir / "a" / "Kick.wav", 48000, 4800, 1);
  writeStem(dir / "b" / "Kick.wav", 44100, 44100, 2);
  const auto imported =
      AudioImport::copyIntoSong({dir / "a" / "Kick.wav", dir / "b" / "Kick.wav"}, song);
  ASSERT_EQ(imported.size(), 2u);
  EXPECT_EQ(imported[0], (AudioImport::Imported{{"Kick.wav", 48000, 4800, 1}, "Kick"}));
  EXPECT_EQ(imported[1], (AudioImport::Imported{{"Kick 2.wav", 44100, 44100, 2}, "Kick 2"}));
  EXPECT_TRUE(fs::exists(song / "Kick 2.wav"));
}

TEST(AudioImport, TargetsTable) {
  test::TempDir dir;
  const fs::path song = dir / "Song";
  writeStem(song / "stems" / "Kick.wav", 48000, 10, 1);
  writeStem(song / "Snare.wav", 48000, 10, 1);
  struct Case {
    fs::path source;
    std::set<std::string> taken;
    fs::path expected;
  };
  const Case cases[] = {
      {song / "stems" / "Kick.wav", {}, song / "stems" / "Kick.wav"},  // already inside
      {dir / "x" / "Kick.wav", {"KICK.WAV"}, song / "Kick 2.wav"},     // taken in another case
      {dir / "x" / "Snare.wav", {}, song / "Snare 2.wav"},             // exists in the folder
      {dir / "x" / "Click", {"Click"}, song / "Click 2"},              // no extension
  };
  for (const Case& c : cases)
    EXPECT_EQ(AudioImport::target(c.source, song, c.taken), c.expected) << c.source;

  const auto inside = AudioImport::copyIntoSong({song / "stems" / "Kick.wav"}, song);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0].ref.path, "stems/Kick.wav");
  EXPECT_EQ(std::distance(fs::directory_iterator(song), fs::directory_iterator()), 2);
}

TEST(AudioImport, NotAudioFails) {
  test::TempDir dir;
  const fs::path song = dir / "Song";
  fs::create_directories(song);
  std::ofstream(dir / "Notes.wav") << "not audio";
  EXPECT_THROW(AudioImport::copyIntoSong({dir / "Notes.wav"}, song), Error);
  EXPECT_THROW(AudioImport::copyIntoSong({dir / "Missing.wav"}, song), Error);
}

TEST(AudioImport, TracksRegionsAndFill) {
  const AudioFileRef ref{"Kick.wav", 48000, 480000, 2};
  const Uuid id = Uuid::random();
  const Track t = AudioImport::track(id, "Kick", ref, 12.5);
  ASSERT_EQ(t.regions.size(), 1u);
  EXPECT_DOUBLE_EQ(t.regions[0].startSeconds, 12.5);
  EXPECT_DOUBLE_EQ(t.regions[0].endSeconds, 22.5);
  EXPECT_TRUE(t.output.isInherit());
  EXPECT_TRUE(AudioImport::track(id, "Kick", ref, 0.0).regions.empty());
  EXPECT_TRUE(AudioImport::track(id, "Kick", ref, std::nullopt).regions.empty());
  const Track zero = AudioImport::track(id, "Kick", {"Kick.wav", 0, 480000, 2}, 3.0);
  EXPECT_DOUBLE_EQ(zero.regions.at(0).endSeconds, 3.0);

  Track empty;
  empty.id = Uuid::random();
  empty.isCleared = true;
  empty.regions = {AudioRegion{}};
  TrackGroup g;
  g.id = Uuid::random();
  g.children = {TrackNode::track(empty)};
  Song song = Song::make(Uuid::random(), "S", TempoMap(), TimecodeDomain::defaultDomain(),
                         {TrackNode::track(t), TrackNode::group(g)});
  const Song before = song;
  EXPECT_FALSE(AudioImport::fill(song, id, ref, std::nullopt));  // has audio
  EXPECT_FALSE(AudioImport::fill(song, Uuid::random(), ref, std::nullopt));
  EXPECT_FALSE(AudioImport::fill(song, empty.id, {"", 48000, 1, 1}, std::nullopt));
  EXPECT_EQ(song, before);
  EXPECT_TRUE(AudioImport::fill(song, empty.id, ref, std::nullopt));
  const auto filled = song.track(empty.id);
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->audio, ref);
  EXPECT_TRUE(filled->regions.empty());
  EXPECT_FALSE(filled->isCleared);
}

TEST(AudioImport, ExtensionsAndProbe) {
  EXPECT_TRUE(AudioImport::isAudioFile("Take.FLAC"));
  EXPECT_TRUE(AudioImport::isAudioFile("dir/Take.Mp3"));
  EXPECT_FALSE(AudioImport::isAudioFile("Take.ogg"));
  EXPECT_FALSE(AudioImport::isAudioFile("wav"));
  test::TempDir dir;
  writeStem(dir / "One.wav", 44100, 88200, 1);
  EXPECT_EQ(AudioFileProbe::seconds(dir / "One.wav"), 2.0);
  EXPECT_EQ(AudioFileProbe::sampleRate(dir / "One.wav"), 44100.0);
  EXPECT_FALSE(AudioFileProbe::seconds(dir / "None.wav"));
  writeStem(dir / "Empty.wav", 44100, 0, 1);
  EXPECT_FALSE(AudioFileProbe::seconds(dir / "Empty.wav"));
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

TEST(AudioImport, Mp3IsDecodedOnceIntoACafBesideTheCopy) {
  test::TempDir dir;
  const fs::path song = dir / "Song";
  fs::create_directories(song);
  writeStem(song / "Take.caf", 48000, 10, 1);  // the decoded copy takes the next free name
  {
    AudioFileWriter writer(dir / "Take.mp3", AudioContainer::mp3, AudioSampleFormat::other, 48000,
                           2);
    std::vector<float> tone(2 * 48000);
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = 0.3f * static_cast<float>(std::sin(static_cast<double>(i / 2) * 0.05));
    writer.writeInterleaved(tone.data(), 48000);
    writer.close();
  }
  const auto imported = AudioImport::copyIntoSong({dir / "Take.mp3"}, song);
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported[0].name, "Take");
  EXPECT_EQ(imported[0].ref.path, "Take 2.caf");
  EXPECT_EQ(imported[0].ref.channels, 2);
  EXPECT_EQ(imported[0].ref.sampleRate, 48000);
  EXPECT_GE(imported[0].ref.frames, 48000);
  EXPECT_TRUE(fs::exists(song / "Take.mp3"));
  const auto format = probeAudioFormat(song / "Take 2.caf");
  EXPECT_EQ(format.sampleFormat, AudioSampleFormat::float32);
  // No partial decode is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(song), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace tavrin

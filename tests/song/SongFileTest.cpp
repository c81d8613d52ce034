#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "SongTestSupport.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/song/NewSong.h"
#include "TavrinCore/song/SongFile.h"
#include "support/TempDir.h"

namespace tavrin {

namespace fs = std::filesystem;
using test::errorOf;
using test::keysOf;

namespace {

fs::path fixture(const char* name) {
  return fs::path(TAVRIN_TEST_SOURCE_DIR) / "song" / "fixtures" / name;
}

// A short sine stem.
void writeStem(const fs::path& file, AudioContainer container, AudioSampleFormat format, int rate,
               int channels, double seconds) {
  const auto frames = static_cast<int64_t>(seconds * rate);
  std::vector<float> samples(static_cast<size_t>(frames * channels));
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples[static_cast<size_t>(i * channels + c)] =
          0.25f * static_cast<float>(std::sin(2 * M_PI * 220 * (c + 1) * double(i) / rate));
  AudioFileWriter out(file, container, format, rate, channels);
  out.writeInterleaved(samples.data(), frames);
  out.close();
}

void writeText(const fs::path& file, const std::string& text) {
  std::ofstream(file) << text;
}

}  // namespace

TEST(SongFile, EveryValidFixtureRoundTripsAndWritesTheSameBytesTwice) {
  for (const char* name :
       {"minimal.zuvoror", "full.zuvoror", "legacy.tvsong", "legacy-song.tavrin.json"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SongFile::isSongFile(fixture(name)));
    const Song song = SongFile::load(fixture(name));
    const std::string first = SongFile::data(song);
    const Song again = SongFile::song(first);
    EXPECT_EQ(again, song);
    EXPECT_EQ(SongFile::data(again), first);
    // Sorted keys, pretty-printed, "/" not escaped.
    EXPECT_EQ(first.find("\\/"), std::string::npos);
    EXPECT_EQ(json::write(json::parse(first)) + "\n", first);
  }
}

TEST(SongFile, FullFixtureKeepsEveryRecord) {
  const Song song = SongFile::load(fixture("full.zuvoror"));
  const json::Value original = json::readFile(fixture("full.zuvoror"));
  const json::Value written = song.encode();
  EXPECT_EQ(keysOf(written),
            "beatMap,chordLanes,chords,countInBars,endTick,fades,fxChannels,id,key,lockedLanes,"
            "lyricLanes,"
            "markers,name,parts,quantize,schemaVersion,scoreLanes,secondaryChords,sync,tempoMap,"
            "timecode,tracks,view,warp");
  // Values of other subsystems come back exactly as they were read.
  for (const char* key : {"timecode", "scoreLanes", "fxChannels", "beatMap", "warp"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(written[key], original[key]);
  }
  // The sync settings are read as settings and written with every field.
  EXPECT_EQ(song.sync.out.mtc.offsetMs, -25);
  EXPECT_EQ(song.sync.out.ltc.channel, 5);
  EXPECT_EQ(song.sync.in.source, ChaseSource::ltc);
  EXPECT_EQ(song.sync.in.correction, Quantization::bars(4));
  EXPECT_EQ(written["sync"], song.sync.encode());
  const auto& kick = written["tracks"][0]["group"]["children"][0]["group"]["children"][0]["track"];
  EXPECT_EQ(
      kick["inserts"],
      original["tracks"][0]["group"]["children"][0]["group"]["children"][0]["track"]["inserts"]);
  EXPECT_EQ(kick["sends"][0]["preFader"], true);
  EXPECT_EQ(kick["regions"][1]["crossfadeKind"], "equalGain");
  EXPECT_EQ(written["view"]["folded"][0], "5A6B7C8D-0000-4000-8000-000000000011");  // upper case
  EXPECT_EQ(written["id"], "5A6B7C8D-0000-4000-8000-000000000002");

  ASSERT_EQ(song.parts.size(), 6u);
  EXPECT_EQ(song.parts[0].name, "Intro");  // sorted by start
  EXPECT_EQ(song.markers.front().name, "halt");
  EXPECT_EQ(song.markers.size(), 17u);
  EXPECT_EQ(song.chords.regions[0].text, "C");
  EXPECT_EQ(song.legacyChordLanes.size(), 1u);  // kept, unmigrated, beside "chords"
  EXPECT_EQ(song.quantize, Quantization::bars(4));
  EXPECT_EQ(song.key, "F#m");
  EXPECT_EQ(song.countInBars, 2);
  EXPECT_EQ(song.tempoMap.firstBarNumber(), 0);
  EXPECT_TRUE(song.view.masterCollapsed);
  EXPECT_EQ(song.flattenedTracks().size(), 3u);
  EXPECT_EQ(song.flattenedTracks()[0].displayPath(), "Band / Drums / Kick");
  EXPECT_TRUE(song.flattenedTracks()[1].track.isCleared);
}

TEST(SongFile, OlderNamesAreReadAndNeverWritten) {
  const Song song = SongFile::load(fixture("legacy.tvsong"));
  // The fullest older chord lane becomes the master (its empty name "Chords"),
  // the next the secondary, the rest stay unresolved.
  EXPECT_EQ(song.chords.id, *Uuid::parse("5A6B7C8D-0000-4000-8000-000000000061"));
  EXPECT_EQ(song.chords.name, "Chords");
  ASSERT_TRUE(song.secondaryChords);
  EXPECT_EQ(song.secondaryChords->name, "Sketch");
  ASSERT_EQ(song.legacyChordLanes.size(), 1u);
  EXPECT_EQ(song.legacyChordLanes[0].name, "Empty");
  // The older repeat range and ramp end.
  ASSERT_EQ(song.markers.size(), 2u);
  EXPECT_EQ(song.markers[0].action, (MarkerAction{MarkerAction::RepeatBars{9, 13, 1}}));
  EXPECT_EQ(song.markers[1].action, (MarkerAction{MarkerAction::RepeatBars{9, 12, 2}}));
  EXPECT_EQ(song.tempoMap.tempoEvents()[0].rampTicks, 3840);
  EXPECT_FALSE(song.tracks[0].asTrack()->keySlot);
  EXPECT_EQ(song.lyricLanes, std::vector<TextLane>{TextLane::defaultLyrics()});
  EXPECT_FALSE(song.quantize);  // a number, not its spelling
  EXPECT_FALSE(song.key);       // blanks only
  EXPECT_FALSE(song.warp);      // the identity warp

  const std::string written = SongFile::data(song);
  for (const char* old : {"\"toBar\"", "\"toBeat\"", "\"lyricLanes\"", "\"warp\"", "\"key\"",
                          "\"view\"", "\"quantize\"", "ignored without chords"}) {
    SCOPED_TRACE(old);
    EXPECT_EQ(written.find(old), std::string::npos);
  }
  const json::Value doc = json::parse(written);
  EXPECT_EQ(doc["chordLanes"].size(), 1u);
  EXPECT_EQ(doc["schemaVersion"], 1);
  EXPECT_FALSE(doc["tempoMap"]["tempoEvents"][0].contains("endTick"));

  const Song oldest = SongFile::load(fixture("legacy-song.tavrin.json"));
  EXPECT_EQ(oldest.chords.regions.size(), 1u);
  EXPECT_FALSE(oldest.secondaryChords);
  EXPECT_EQ(oldest.quantize, Quantization::partEnd());
  EXPECT_EQ(oldest.key, " Eb");
  EXPECT_FALSE(oldest.warp);
  EXPECT_TRUE(SongFile::data(oldest).find("\"chords\"") != std::string::npos);  // it has regions
}

TEST(SongFile, InvalidFilesAreRefusedWithTheirMessageAndLeftUntouched) {
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"invalid-wrong-type.zuvoror",
       "Could not read invalid-wrong-type.zuvoror: Expected an integer but found a string at "
       "countInBars."},
      {"invalid-missing-key.zuvoror",
       "Could not read invalid-missing-key.zuvoror: No value associated with key \"name\"."},
      {"invalid-newer-schema.zuvoror",
       "This song was saved with schema version 2; this build reads up to 1."},
      {"invalid-unknown-action.zuvoror",
       "Could not read invalid-unknown-action.zuvoror: A marker action needs one key at "
       "markers[1].action"},
      {"invalid-bad-uuid.zuvoror",
       "Could not read invalid-bad-uuid.zuvoror: Attempted to decode UUID from invalid UUID "
       "string. at parts[0].id"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path copy = dir / c.name;
    fs::copy_file(fixture(c.name), copy);
    const std::string before = readWholeFile(copy);
    const auto stamp = fs::last_write_time(copy);
    EXPECT_EQ(errorOf([&] { SongFile::load(copy); }), c.message);
    EXPECT_EQ(readWholeFile(copy), before);
    EXPECT_EQ(fs::last_write_time(copy), stamp);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              std::distance(&cases[0], &c) + 1);  // nothing written beside it
  }
  try {
    SongFile::load(fixture("invalid-newer-schema.zuvoror"));
  } catch (const Song::UnsupportedSchema& e) {
    EXPECT_EQ(e.found(), 2);
  }
  writeText(dir / "garbage.zuvoror", "not json");
  EXPECT_EQ(errorOf([&] { SongFile::load(dir / "garbage.zuvoror"); })
                .rfind("Could not read garbage.zuvoror: The data couldn't be read because it isn't "
                       "valid JSON: ",
                       0),
            0u);
}

TEST(SongFile, ANewSongFromAFolderOfStems) {
  test::TempDir dir;
  const fs::path folder = dir / "Encore";
  fs::create_directories(folder / "Sub");
  writeStem(folder / "Bass.WAV", AudioContainer::wav, AudioSampleFormat::pcm16, 48000, 1, 1.0);
  writeStem(folder / "Drums.aiff", AudioContainer::aiff, AudioSampleFormat::pcm24, 44100, 2, 0.5);
  writeStem(folder / "click.caf", AudioContainer::caf, AudioSampleFormat::float32, 96000, 2, 0.25);
  writeStem(folder / "Take 10.wav", AudioContainer::wav, AudioSampleFormat::pcm16, 22050, 1, 0.1);
  writeStem(folder / "Take 2.wave", AudioContainer::wav, AudioSampleFormat::pcm16, 22050, 1, 0.1);
  writeStem(folder / "Sub" / "Hidden.wav", AudioContainer::wav, AudioSampleFormat::pcm16, 22050, 1,
            0.1);
  writeText(folder / "notes.txt", "setlist notes");

  const Song song = SongFile::defaultSong(folder);
  EXPECT_EQ(song.name, "Encore");
  struct Expected {
    const char* name;
    const char* path;
    double rate;
    int64_t frames;
    int64_t channels;
  };
  const Expected expected[] = {{"Bass", "Bass.WAV", 48000, 48000, 1},
                               {"click", "click.caf", 96000, 24000, 2},
                               {"Drums", "Drums.aiff", 44100, 22050, 2},
                               {"Take 2", "Take 2.wave", 22050, 2205, 1},
                               {"Take 10", "Take 10.wav", 22050, 2205, 1}};
  ASSERT_EQ(song.tracks.size(), std::size(expected));
  for (size_t i = 0; i < song.tracks.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const Track* t = song.tracks[i].asTrack();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, expected[i].name);
    EXPECT_EQ(t->audio, (AudioFileRef{expected[i].path, expected[i].rate, expected[i].frames,
                                      expected[i].channels}));
    EXPECT_TRUE(t->output.isInherit());
    EXPECT_TRUE(t->playsWholeFile());
  }
  EXPECT_EQ(song.chords, TextLane::masterChords());
  EXPECT_EQ(song.lyricLanes, std::vector<TextLane>{TextLane::defaultLyrics()});
  EXPECT_EQ(song.timecode, (TimecodeDomain{TimecodeRate::fps25, 90000}));
  EXPECT_EQ(song.countInBars, 0);
  EXPECT_EQ(SongFile::defaultSong(folder, "").name, "");

  // Saved and read back, it is the same song.
  SongFile::save(song, folder / "Encore.zuvoror");
  EXPECT_EQ(SongFile::load(folder / "Encore.zuvoror"), song);
  EXPECT_EQ(SongFile::songURL(folder), folder / "Encore.zuvoror");

  const fs::path empty = dir / "NoStems";
  fs::create_directories(empty);
  writeText(empty / "song.zuvoror", "{}");
  writeText(empty / "cover.png", "png");
  EXPECT_EQ(errorOf([&] { SongFile::defaultSong(empty); }),
            "No WAV/AIFF files in " + empty.string());

  writeText(folder / "Broken.wav", "not audio");
  EXPECT_NE(errorOf([&] { SongFile::defaultSong(folder); }).find("Broken.wav"), std::string::npos);
}

TEST(SongFile, RelativePathsAndAudioPathsThatLeaveTheFolder) {
  EXPECT_EQ(SongFile::relativePath("/shows/Song/Stems/Bass.wav", "/shows/Song"), "Stems/Bass.wav");
  EXPECT_EQ(SongFile::relativePath("/shows/Song/Bass.wav", "/shows/Song/"), "Bass.wav");
  EXPECT_EQ(SongFile::relativePath("/elsewhere/Bass.wav", "/shows/Song"), "Bass.wav");
  EXPECT_EQ(SongFile::relativePath("/shows/Song", "/shows/Song"), "Song");

  test::TempDir dir;
  const fs::path songFolder = dir / "Song";
  fs::create_directories(songFolder / "Stems");
  writeText(dir / "secret.wav", "outside");
  fs::create_symlink(dir / "secret.wav", songFolder / "Stems" / "link.wav");
  fs::create_directories(dir / "Outside");
  fs::create_directory_symlink(dir / "Outside", songFolder / "Linked");
  struct Case {
    const char* path;
    bool inside;
  };
  const Case cases[] = {
      {"Stems/Bass.wav", true}, {"Bass.wav", true},       {"", false},
      {"/etc/passwd", false},   {"../secret.wav", false}, {"Stems/../../secret.wav", false},
      {"Stems/link.wav", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const AudioFileRef ref{c.path, 48000, 1, 1};
    const auto url = ref.url(songFolder);
    EXPECT_EQ(url.has_value(), c.inside);
    if (url) {
      EXPECT_EQ(*url, songFolder / c.path);
    }
  }
  // Such a path is still kept in the document, unchanged.
  const std::string text =
      R"({"id":"5A6B7C8D-0000-4000-8000-00000000000E","name":"x","tracks":[{"track":
      {"id":"5A6B7C8D-0000-4000-8000-00000000000F","name":"t",
       "audio":{"path":"../../etc/passwd","sampleRate":48000,"frames":-5,"channels":2}}}]})";
  const Song song = SongFile::song(text);
  const Track& t = *song.tracks[0].asTrack();
  EXPECT_EQ(t.audio.path, "../../etc/passwd");
  EXPECT_FALSE(t.audio.url(songFolder));
  EXPECT_EQ(t.audio.frames, 0);  // counts are brought into range
}

TEST(SongFile, SongFileNamesAndChoice) {
  struct Case {
    const char* name;
    bool isSong;
  };
  const Case cases[] = {{"Song.zuvoror", true},      {"Song.ZUVOROR", true},
                        {"old.tvsong", true},        {"song.tavrin.json", true},
                        {"song.TAVRIN.json", false}, {".hidden.zuvoror", false},
                        {"Song.json", false},        {"Bass.wav", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SongFile::isSongFile(c.name), c.isSong);
  }
  test::TempDir dir;
  EXPECT_FALSE(SongFile::songURL(dir.path()));
  EXPECT_FALSE(SongFile::songURL(dir / "missing"));
  writeText(dir / "b.tvsong", "{}");
  writeText(dir / "a.tavrin.json", "{}");
  writeText(dir / "c.zuvoror", "{}");
  const auto same = fs::file_time_type::clock::now();
  for (const char* n : {"a.tavrin.json", "b.tvsong", "c.zuvoror"})
    fs::last_write_time(dir / n, same);
  EXPECT_EQ(SongFile::songURL(dir.path()), dir / "c.zuvoror");  // current form first
  fs::last_write_time(dir / "b.tvsong", same + std::chrono::seconds(5));
  EXPECT_EQ(SongFile::songURL(dir.path()), dir / "b.tvsong");  // newest wins
  // Only regular files are songs: a newer FIFO or folder named like one would
  // hang or fail the opening.
  ASSERT_EQ(::mkfifo((dir / "d.zuvoror").c_str(), 0600), 0);
  fs::create_directory(dir / "e.zuvoror");
  for (const char* n : {"d.zuvoror", "e.zuvoror"})
    fs::last_write_time(dir / n, same + std::chrono::seconds(10));
  EXPECT_EQ(SongFile::songURL(dir.path()), dir / "b.tvsong");
  EXPECT_EQ(errorOf([&] { SongFile::load(dir / "d.zuvoror"); }),
            "Could not read d.zuvoror: Could not read \"" + (dir / "d.zuvoror").string() +
                "\": it is not a regular file");
}

TEST(SongFile, ASecondChartSurvivesSavingANewSong) {
  test::TempDir dir;
  Song song = Song::make(Uuid::random(), "Encore");
  TextLane guitar = TextLane::make(Uuid::random(), "Guitar");
  guitar.setRegions({TextRegion{Uuid::random(), 0, 1920, "Em7", std::nullopt}});
  song.secondaryChords = guitar;
  SongFile::save(song, dir / "Encore.zuvoror");
  const Song back = SongFile::load(dir / "Encore.zuvoror");
  ASSERT_TRUE(back.secondaryChords);
  EXPECT_EQ(*back.secondaryChords, guitar);
  EXPECT_EQ(back.chords, TextLane::masterChords());
  // A file from an older build with a second chart but no "chords" reads as
  // it always has: the second chart there is not taken.
  EXPECT_FALSE(SongFile::song(R"({"id":"C0DDC0DD-0000-4000-8000-0000000000AA","name":"x",)"
                              R"("secondaryChords":{"id":"C0DDC0DD-0000-4000-8000-0000000000AB",)"
                              R"("name":"Guitar"}})")
                   .secondaryChords);
}

TEST(NewSongSpec, EmptySongsFromATempoAndAMeter) {
  struct Case {
    std::optional<int64_t> bars;
    std::optional<int64_t> endTick;
  };
  const Case cases[] = {{8, 30720}, {0, 3840}, {-4, 3840}, {std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bars.value_or(-99));
    const Song song = NewSongSpec{"New", 120, Meter{4, 4}, c.bars}.song();
    EXPECT_EQ(song.endTick, c.endTick);
    EXPECT_EQ(song.name, "New");
    EXPECT_TRUE(song.tracks.empty());
    EXPECT_EQ(song.chords, TextLane::masterChords());
    EXPECT_EQ(song.timecode, (TimecodeDomain{TimecodeRate::fps25, 90000}));
  }
  EXPECT_EQ(NewSongSpec({"Waltz", 90, Meter{3, 4}, 4}).song().endTick, 4 * 2880);
  EXPECT_NE(errorOf([] { NewSongSpec({"Too fast", 5000, Meter{4, 4}, 4}).song(); }), "no error");
  EXPECT_NE(errorOf([] { NewSongSpec({"Odd", 120, Meter{4, 3}, 4}).song(); }), "no error");

  const TimecodeDomain later{TimecodeRate::fps24, 864000};  // 10:00:00:00
  SongFile::setNewSongTimecode(later);
  EXPECT_EQ(NewSongSpec({"Later", 120, Meter{4, 4}, std::nullopt}).song().timecode, later);
  SongFile::setNewSongTimecode({TimecodeRate::fps25, 90000});
}

}  // namespace tavrin

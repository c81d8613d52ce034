#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TavrinCore/ltcexport/LTCExport.h"
#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/sync/LTCDecoder.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using Scope = LTCExport::Scope;
using Facts = std::vector<TimecodePlan::SongFacts>;
constexpr auto fps25 = TimecodeRate::fps25;

TimecodePlan::SongFacts song(double seconds, double countIn = 0,
                             TimecodeDomain own = TimecodeDomain::defaultDomain()) {
  TimecodePlan::SongFacts f;
  f.seconds = seconds;
  f.countInSeconds = countIn;
  f.own = own;
  return f;
}

Setlist setlistOf(std::vector<std::string> titles, std::optional<TimecodePlan> plan = {}) {
  Setlist s;
  s.name = "Tour";
  for (auto& t : titles) {
    SetlistEntry e;
    e.path = "Songs/" + t + ".tvsong";
    s.entries.push_back(e);
  }
  s.timecode = plan;
  return s;
}

TEST(LTCExport, RefusalsAndNotes) {
  const auto unique = TimecodePlan::make(TimecodePlan::Mode::uniqueStarts, 60, fps25);
  const auto continuous = TimecodePlan::make(TimecodePlan::Mode::continuous, 60, fps25);
  const Facts five = {song(100), song(0), song(100), song(100), song(100)};
  const char* needsContinuous =
      "One file for the whole setlist needs the Continuous timecode (Setlist inspector ▸ Timecode)";
  for (const auto& plan :
       {std::optional<TimecodePlan>{}, std::optional(unique), std::optional(TimecodePlan{})}) {
    EXPECT_EQ(LTCExport::refusal(Scope::setlist(), plan, five, {}), needsContinuous);
    EXPECT_TRUE(LTCExport::plan(setlistOf({"a", "b", "c", "d", "e"}, plan), five,
                                {Scope::setlist(), true, 48000, -6})
                    .empty());
  }
  EXPECT_EQ(LTCExport::refusal(Scope::setlist(), continuous, five, {"One", "Two"}),
            "The length of “Two” is not known — open it once, or run the preflight");

  // Every song: the unknown one is left out, the others are written.
  EXPECT_EQ(LTCExport::refusal(Scope::everySong(), {}, five, {}), std::nullopt);
  EXPECT_EQ(LTCExport::leftOut(five, Scope::everySong(), {}),
            "“Song 2” left out: its length is not known — open it once, or run the preflight");
  const auto files = LTCExport::plan(setlistOf({"a", "b", "c", "d", "e"}), five,
                                     {Scope::everySong(), true, 48000, -6});
  ASSERT_EQ(files.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(files[i].name.substr(0, 3),
              (std::vector<std::string>{"01 ", "03 ", "04 ", "05 "}[i]));
  const Facts twoUnknown = {song(0), song(100), song(-1)};
  EXPECT_EQ(LTCExport::leftOut(twoUnknown, Scope::everySong(), {"Intro", "Middle", "Finale"}),
            "“Intro”, “Finale” left out: their lengths are not known — open them once, or run the "
            "preflight");
  EXPECT_EQ(LTCExport::leftOut(twoUnknown, Scope::song(0), {}), std::nullopt);

  const Facts none = {song(0), song(0)};
  EXPECT_EQ(LTCExport::refusal(Scope::everySong(), {}, none, {"Intro"}),
            "The length of “Intro” is not known — open it once, or run the preflight");
  EXPECT_EQ(LTCExport::leftOut(none, Scope::everySong(), {}), std::nullopt);
  EXPECT_TRUE(
      LTCExport::plan(setlistOf({"a", "b"}), none, {Scope::everySong(), true, 48000, -6}).empty());

  EXPECT_EQ(LTCExport::refusal(Scope::song(7), {}, five, {}), std::nullopt);
  EXPECT_TRUE(
      LTCExport::plan(setlistOf({"a", "b", "c", "d", "e"}), five, {Scope::song(7), true, 48000, -6})
          .empty());
}

TEST(LTCExport, PlansSegments) {
  // Each song's own, count-in on: two seconds either side.
  Setlist show = setlistOf({"a", "b", "Intro"});
  show.entries[2].title = "Intro/Outro";
  const Facts songs = {song(100), song(100), song(180, 0, {fps25, 900000})};
  const auto one = LTCExport::plan(show, songs, {Scope::song(2), true, 48000, -6});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].name, "03 Intro-Outro · LTC 25 · 10.00.00.00.wav");
  EXPECT_EQ(one[0].segments, (std::vector<LTCExport::Segment>{{2, {fps25, 900000}, 2, 180, 2}}));
  EXPECT_EQ(one[0].firstCode(), (Timecode{10, 0, 0, 0, fps25}));

  // Continuous: songs follow one another; count-ins only where asked.
  Setlist tour = setlistOf({"a", "b", "c"}, TimecodePlan::make(TimecodePlan::Mode::continuous, 60,
                                                               TimecodeRate::fps2997DF));
  const Facts counted = {song(100, 4), song(100, 0), song(100, 3)};
  const auto each = LTCExport::plan(tour, counted, {Scope::everySong(), false, 48000, -6});
  ASSERT_EQ(each.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(each[i].segments[0].preRollSeconds, 0);
    EXPECT_EQ(each[i].segments[0].tailSeconds, i == 2 ? 2 : 0);
  }
  const auto whole = LTCExport::plan(tour, counted, {Scope::setlist(), true, 48000, -6});
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].name, "Tour · LTC 29.97df · 01.00.00.00.wav");
  std::vector<double> pre, tail;
  for (const auto& s : whole[0].segments) {
    pre.push_back(s.preRollSeconds);
    tail.push_back(s.tailSeconds);
  }
  EXPECT_EQ(pre, (std::vector<double>{4, 0, 3}));
  EXPECT_EQ(tail, (std::vector<double>{0, 0, 2}));
}

TEST(LTCExport, FileNames) {
  const TimecodeDomain drop{TimecodeRate::fps2997DF,
                            Timecode{1, 2, 3, 4, TimecodeRate::fps2997DF}.frameCount()};
  struct Case {
    const char* name;
    std::string title;
    std::string expected;
  };
  const Case cases[] = {
      {"separators", "AC/DC: Live", "01 AC-DC- Live · LTC 29.97df · 01.02.03.04.wav"},
      {"control characters and NUL", std::string("Tab\tNul\0End", 11),
       "01 TabNulEnd · LTC 29.97df · 01.02.03.04.wav"},
      {"dots alone", "..", "01  · LTC 29.97df · 01.02.03.04.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LTCExport::fileName(1, c.title, drop), c.expected);
  }
  std::string longTitle;
  for (int i = 0; i < 200; ++i) longTitle += "é";
  const std::string capped = LTCExport::fileName(12, longTitle, drop);
  EXPECT_LE(capped.size(), 255u);
  EXPECT_TRUE(capped.ends_with(" · LTC 29.97df · 01.02.03.04.wav"));
  EXPECT_EQ(capped.find("\xc3 "), std::string::npos);  // no character cut in half
  EXPECT_EQ(LTCExport::rateWord(TimecodeRate::fps2997NDF), std::string("29.97"));
}

TEST(LTCExport, WritesTheSynthesisersSignal) {
  test::TempDir dir;
  const LTCExport::File file{"03 Intro · LTC 25 · 10.00.00.00.wav",
                             {{2, {fps25, 900000}, 2, 180, 2}}};
  EXPECT_EQ(LTCExport::totalFrames(file, 48000), 184 * 48000);
  int calls = 0;
  const fs::path written = LTCExport::write(file, dir.path(), 48000, -6, [&](double fraction) {
    ++calls;
    EXPECT_GT(fraction, 0);
    EXPECT_LE(fraction, 1);
    return true;
  });
  EXPECT_EQ(written, dir.path() / file.name);
  EXPECT_EQ(calls, (184 * 48000 + 65535) / 65536);
  AudioFileReader reader(written);
  EXPECT_EQ(reader.format().container, AudioContainer::wav);
  EXPECT_EQ(reader.format().sampleFormat, AudioSampleFormat::pcm16);
  EXPECT_EQ(reader.format().channels, 1);
  EXPECT_EQ(reader.format().frames, 184 * 48000);
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // The file starts two seconds before 10:00:00:00 and reads as timecode.
  std::vector<float> start(48000 * 3);
  float* plane = start.data();
  reader.read(0, &plane, static_cast<int64_t>(start.size()));
  EXPECT_NEAR(*std::max_element(start.begin(), start.end()), 0.501, 0.001);
  LTCDecoder decoder;
  decoder.configure(fps25, 48000);
  decoder.feed(start.data(), static_cast<int64_t>(start.size()), 0);
  ASSERT_GT(decoder.outputCount(), 0);
  const auto& first = decoder.output()[0];
  EXPECT_EQ(first.frameCount, 900000 - 50);
  EXPECT_EQ(first.startSample, 0);

  // Full scale at 0 dB, as in memory.
  const LTCExport::File shortFile{"x.wav", {{0, {fps25, 0}, 0, 1, 0}}};
  const auto loud = LTCExport::samples(shortFile, 48000, 0);
  EXPECT_EQ(loud.size(), 48000u);
  EXPECT_EQ(*std::max_element(loud.begin(), loud.end()), 1.0f);
  EXPECT_EQ(*std::min_element(loud.begin(), loud.end()), -1.0f);

  EXPECT_EQ(
      LTCExport::totalFrames({"y.wav", {{0, {}, 0, 1.00001, 0}, {1, {}, 0, 2.00001, 0}}}, 48000),
      144000);
}

TEST(LTCExport, FailuresLeaveTheOlderFile) {
  test::TempDir dir;
  const LTCExport::File file{"Show · LTC 25 · 01.00.00.00.wav", {{0, {fps25, 90000}, 0, 3, 0}}};
  const fs::path target = dir.path() / file.name;
  std::ofstream(target) << "older";

  EXPECT_THROW(LTCExport::write(file, dir.path(), 48000, -6, [](double) { return false; }),
               LTCExport::Cancelled);
  std::ifstream in(target);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "older");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  struct Bad {
    const char* name;
    fs::path folder;
    std::string fileName;
    const char* message;
  };
  const Bad bad[] = {
      {"no folder", dir.path() / "missing", "a.wav", nullptr},
      {"dot dot", dir.path(), "..", "“” cannot be a file name."},
      {"separator", dir.path(), "a/b.wav", "“a-b.wav” cannot be a file name."},
      {"too long", dir.path(), std::string(256, 'x'), nullptr},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    LTCExport::File f = file;
    f.name = b.fileName;
    try {
      LTCExport::write(f, b.folder, 48000, -6);
      ADD_FAILURE() << "written";
    } catch (const Error& e) {
      if (b.message) {
        EXPECT_EQ(e.message(), b.message);
      }
    }
    EXPECT_FALSE(fs::exists(b.folder / "missing"));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // A finished export replaces the older file.
  LTCExport::write(file, dir.path(), 48000, -6);
  EXPECT_EQ(AudioFileReader(target).format().frames, 3 * 48000);
}

}  // namespace
}  // namespace tavrin

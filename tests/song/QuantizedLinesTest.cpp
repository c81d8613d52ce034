#include <gtest/gtest.h>

#include "TavrinCore/song/QuantizedLines.h"

namespace tavrin {

namespace {

using Q = Quantization;

SongPart part(const char* name, int64_t start, int64_t end) {
  SongPart p;
  p.id = Uuid::random();
  p.name = name;
  p.startTick = start;
  p.endTick = end;
  return p;
}

Song songWithParts(std::vector<SongPart> parts) {
  Song song = Song::make(Uuid::random(), "Lines");  // 120 BPM, 4/4
  song.setParts(std::move(parts));
  return song;
}

// At 120 BPM and 48 kHz a tick lasts 25 frames: a beat 24,000, a bar 96,000.
constexpr int64_t kFramesPerTick = 25;
constexpr double kRate = 48000;

}  // namespace

TEST(QuantizedLines, PartEndLine) {
  const Song song = songWithParts(
      {part("Verse", 0, 7680), part("Chorus", 7680, 15360), part("Outro", 23040, 30720)});
  struct Case {
    const char* name;
    int64_t tick;
    PartEndLine line;
  };
  const Case cases[] = {
      {"inside the first part", 100, PartEndLine::partEnd(7680)},
      {"on one part's end and the next one's start", 7680, PartEndLine::partEnd(15360)},
      {"in a gap", 16000, PartEndLine::noPart()},
      {"at the last end", 30720, PartEndLine::afterLastPart()},
      {"after the last end", 50000, PartEndLine::afterLastPart()},
      {"before every part", -5, PartEndLine::noPart()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuantizedLines::partEndLine(song, c.tick), c.line);
  }
  EXPECT_EQ(QuantizedLines::partEndLine(songWithParts({}), 100), PartEndLine::noPart());
  // Overlapping parts: the earlier in the list wins.
  const Song overlapping = songWithParts({part("Long", 0, 15360), part("Short", 3840, 7680)});
  EXPECT_EQ(QuantizedLines::partEndLine(overlapping, 4000), PartEndLine::partEnd(15360));
}

TEST(QuantizedLines, NextFrame) {
  const Song parts = songWithParts({part("Intro", 3840, 7680), part("Verse", 15360, 23040)});
  const Song none = songWithParts({});
  const int64_t E = 30720 * kFramesPerTick;  // the song ends on bar index 8
  struct Case {
    const char* name;
    const Song& song;
    Q q;
    int64_t frame;
    int64_t end;
    std::optional<int64_t> line;
  };
  const Case cases[] = {
      {"off", parts, Q::off(), 12345, E, 12345},
      {"off past the end", parts, Q::off(), E + 5, E, E + 5},
      {"beat", none, Q::beat(), 1, E, 24000},
      {"bar on a line gives the next", none, Q::bar(), 96000, E, 192000},
      {"a fraction of a tick before a line", none, Q::bar(), 95999, E, 96000},
      {"4 bars", none, Q::bars(4), 96000 * 5 + 7, E, 96000 * 8},
      {"absurd group stops at the end", none, Q::bars(1'000'000'000), 10, E, E},
      {"bar pulled back to the end", none, Q::bar(), 27200 * kFramesPerTick, 28000 * kFramesPerTick,
       28000 * kFramesPerTick},
      {"bar past the end stays", none, Q::bar(), 28400 * kFramesPerTick, 28000 * kFramesPerTick,
       30720 * kFramesPerTick},
      {"part end inside a part", parts, Q::partEnd(), 4000 * kFramesPerTick, E,
       7680 * kFramesPerTick},
      {"part end before the first part", parts, Q::partEnd(), 100 * kFramesPerTick, E,
       3840 * kFramesPerTick},
      {"part end in a gap", parts, Q::partEnd(), 8000 * kFramesPerTick, E, 11520 * kFramesPerTick},
      {"part end after the last part", parts, Q::partEnd(), 24000 * kFramesPerTick, E, E},
      {"part end after the last part, past the end", parts, Q::partEnd(), 32000 * kFramesPerTick, E,
       34560 * kFramesPerTick},
      {"part end without parts", none, Q::partEnd(), 100 * kFramesPerTick, E,
       3840 * kFramesPerTick},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuantizedLines::nextFrame(c.frame, c.q, c.song, c.end, kRate), c.line);
  }
  EXPECT_EQ(QuantizedLines::nextFrame(100, Q::bar(), none, E, 0), std::nullopt);
}

// Under a ramp and a meter change the answer is a line of the grid, at or
// after the frame, with no other line between the frame and it.
TEST(QuantizedLines, NextFrameFollowsRamps) {
  Song song = songWithParts({});
  song.tempoMap = TempoMap({TempoEvent{0, 80, 160, 15360}},
                           {MeterEvent{0, Meter::common()}, MeterEvent{2, Meter{7, 8}}});
  const TempoMap& map = song.tempoMap;
  for (int64_t frame = 0; frame < map.frame(20000, 44100); frame += 1777) {
    for (const Q& q : {Q::beat(), Q::bar(), Q::bars(2)}) {
      SCOPED_TRACE(q.label() + " from " + std::to_string(frame));
      const auto found = QuantizedLines::nextFrame(frame, q, song, INT64_MAX, 44100);
      ASSERT_TRUE(found);
      EXPECT_GE(*found, frame);
      const int64_t line = map.tickAtFrame(*found, 44100);
      EXPECT_EQ(map.frame(line, 44100), *found);
      EXPECT_EQ(map.snap(line, q), line);
      EXPECT_LE(map.frame(map.snap(line - 1, q), 44100), frame);
    }
  }
}

}  // namespace tavrin

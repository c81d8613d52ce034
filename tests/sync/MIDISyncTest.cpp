#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TavrinCore/sync/MIDISync.h"
#include "TavrinCore/sync/MTCReader.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

using test::TempDir;

constexpr auto fps25 = TimecodeRate::fps25;
constexpr auto df = TimecodeRate::fps2997DF;
constexpr auto ndf = TimecodeRate::fps2997NDF;
constexpr auto fps30 = TimecodeRate::fps30;

using Bytes = std::vector<uint8_t>;

Bytes quarterFrames(const Timecode& t) {
  Bytes out;
  for (int p = 0; p < 8; ++p) out.push_back(MTC::quarterFrameData(p, t));
  return out;
}

TEST(MTC, QuarterFramesAndFullFrames) {
  const Timecode t{1, 2, 3, 4, df};
  EXPECT_EQ(quarterFrames(t), (Bytes{0x04, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61, 0x74}));
  EXPECT_EQ(MTC::fullFrame(t), (Bytes{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x41, 0x02, 0x03, 0x04, 0xF7}));
  EXPECT_EQ(MTC::decodeQuarterFrames(quarterFrames(t)), t);
  EXPECT_EQ(MTC::decodeFullFrame(MTC::fullFrame(t)), t);

  // 29.97 non-drop travels as 30 fps.
  const Timecode n{23, 59, 59, 29, ndf};
  EXPECT_EQ(MTC::rateCode(ndf), 3);
  EXPECT_EQ(quarterFrames(n)[7], 0x70 | 0x06 | 0x01);
  EXPECT_EQ(MTC::decodeQuarterFrames(quarterFrames(n)), (Timecode{23, 59, 59, 29, fps30}));
  EXPECT_EQ(MTC::decodeFullFrame(MTC::fullFrame(n)), (Timecode{23, 59, 59, 29, fps30}));

  struct Bad {
    const char* name;
    Bytes bytes;
  };
  const Bad quarter[] = {{"seven bytes", {0x04, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61}},
                         {"pieces swapped", {0x04, 0x23, 0x10, 0x30, 0x42, 0x50, 0x61, 0x74}},
                         {"first not piece 0", {0x14, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61, 0x74}}};
  for (const auto& b : quarter) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(MTC::decodeQuarterFrames(b.bytes));
  }
  const Bad full[] = {
      {"nine bytes", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x41, 0x02, 0x03, 0x04}},
      {"not real time", {0xF0, 0x7E, 0x7F, 0x01, 0x01, 0x41, 0x02, 0x03, 0x04, 0xF7}},
      {"user bits", {0xF0, 0x7F, 0x7F, 0x01, 0x02, 0x41, 0x02, 0x03, 0x04, 0xF7}},
      {"no end", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x41, 0x02, 0x03, 0x04, 0xF0}}};
  for (const auto& b : full) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(MTC::decodeFullFrame(b.bytes));
  }
}

TEST(MIDIClock, SongPositionPointer) {
  struct Case {
    int64_t tick, beats;
  };
  const Case cases[] = {{239, 0}, {240, 1}, {-5, 0}, {3931920, 16383}, {INT64_MAX, 16383}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tick);
    EXPECT_EQ(MIDIClock::songPositionBeats(c.tick), c.beats);
  }
  EXPECT_EQ(MIDIClock::songPositionPointer(31680), (Bytes{0xF2, 0x04, 0x01}));
  EXPECT_EQ(MIDIClock::decodeSongPositionPointer(Bytes{0xF2, 0x7F, 0x7F}), 16383);
  EXPECT_EQ(MIDIClock::decodeSongPositionPointer(Bytes{0xF2, 0x00}), std::nullopt);
  EXPECT_EQ(MIDIClock::decodeSongPositionPointer(Bytes{0xF8, 0x00, 0x00}), std::nullopt);
}

TEST(MTCReader, AssemblesSequencesAndCountsFaults) {
  MTCReader reader;
  const Bytes ten = quarterFrames({0, 0, 10, 0, fps25});
  for (int p = 0; p < 7; ++p) EXPECT_FALSE(reader.quarterFrame(ten[p], 1)) << p;
  EXPECT_EQ(reader.quarterFrame(ten[7], 99), (MTCObservation{4 * 250 + 7, 99, fps25, true}));
  const Bytes next = quarterFrames({0, 0, 10, 2, fps25});
  for (int p = 0; p < 7; ++p)
    EXPECT_EQ(reader.quarterFrame(next[p], 5), (MTCObservation{4 * 252 + p, 5, fps25, true}));
  EXPECT_EQ(reader.quarterFrame(next[7], 6), (MTCObservation{4 * 252 + 7, 6, fps25, true}));
  EXPECT_EQ(reader.jumps, 0);
  EXPECT_EQ(reader.sequences, 2);
  EXPECT_EQ(reader.errors, 0);

  // A piece skipped: that piece and every later one count until a piece 0.
  MTCReader skip;
  skip.quarterFrame(0x00, 0);
  skip.quarterFrame(0x10, 0);
  EXPECT_FALSE(skip.quarterFrame(0x30, 0));
  EXPECT_FALSE(skip.quarterFrame(0x40, 0));
  EXPECT_EQ(skip.errors, 2);
  skip.quarterFrame(0x00, 0);
  EXPECT_EQ(skip.errors, 2);
  EXPECT_EQ(skip.expectedPiece, 1);
  // A piece 0 mid-sequence: one error, and a new sequence at once.
  skip.quarterFrame(0x10, 0);
  skip.quarterFrame(0x00, 0);
  EXPECT_EQ(skip.errors, 3);
  EXPECT_EQ(skip.expectedPiece, 1);

  // 00:01:00;00 does not exist at drop-frame.
  MTCReader dropped = reader;
  const Bytes bad = quarterFrames({0, 1, 0, 0, df});
  for (int p = 0; p < 7; ++p) dropped.quarterFrame(bad[p], 0);
  EXPECT_FALSE(dropped.quarterFrame(bad[7], 0));
  EXPECT_EQ(dropped.errors, 1);
  EXPECT_EQ(dropped.currentFrame, -1);

  // A code that moves on by more than one sequence is a jump.
  MTCReader jumped = reader;
  for (uint8_t b : quarterFrames({0, 0, 20, 0, fps25})) jumped.quarterFrame(b, 0);
  EXPECT_EQ(jumped.jumps, 1);
  EXPECT_EQ(jumped.currentFrame, 500);
}

TEST(MTCReader, FullFrames) {
  MTCReader reader;
  for (uint8_t b : quarterFrames({0, 0, 10, 0, fps25})) reader.quarterFrame(b, 0);
  const Bytes device0{0xF0, 0x7F, 0x00, 0x01, 0x01, 0x20, 0x00, 0x00, 0x00, 0xF7};
  EXPECT_EQ(reader.fullFrame(device0, 7), (MTCObservation{0, 7, fps25, false}));
  EXPECT_EQ(reader.currentFrame, -1);  // quarter frames must complete a sequence again
  EXPECT_FALSE(reader.quarterFrame(0x00, 8));

  const Bytes frames25{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0x00, 0x00, 25, 0xF7};
  EXPECT_FALSE(reader.fullFrame(frames25, 9));
  EXPECT_EQ(reader.errors, 1);
  // Other system-exclusive messages pass unnoticed.
  EXPECT_FALSE(reader.fullFrame(Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, 9));
  EXPECT_EQ(reader.errors, 1);
}

// The bytes as another MIDI library reads them: a script parses what this
// code writes and prints what it saw.
TEST(MIDISync, AnotherLibraryParsesTheBytes) {
  const char* python = "/usr/bin/python3";
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-mido is not installed";
  TempDir dir;
  Bytes stream = quarterFrames({1, 2, 3, 4, df});
  const auto pointer = MIDIClock::songPositionPointer(15360);
  const auto full = MTC::fullFrame({1, 0, 0, 0, fps30});
  Bytes all;
  for (uint8_t b : stream) {
    all.push_back(0xF1);
    all.push_back(b);
  }
  all.insert(all.end(), pointer.begin(), pointer.end());
  all.insert(all.end(), full.begin(), full.end());
  all.push_back(MIDIClock::clock);
  const auto bin = dir.path() / "bytes.bin";
  std::ofstream(bin, std::ios::binary)
      .write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size()));
  const auto out = dir.path() / "out.txt";
  const std::string script =
      "import mido,sys\n"
      "p=mido.Parser()\n"
      "p.feed(open(sys.argv[1],'rb').read())\n"
      "for m in p:\n"
      "  if m.type=='quarter_frame': print('qf',m.frame_type,m.frame_value)\n"
      "  elif m.type=='songpos': print('songpos',m.pos)\n"
      "  elif m.type=='sysex': print('sysex',' '.join('%02X'%b for b in m.data))\n"
      "  else: print(m.type)\n";
  const auto py = dir.path() / "parse.py";
  std::ofstream(py) << script;
  const std::string command =
      std::string(python) + " " + py.string() + " " + bin.string() + " > " + out.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "qf 0 4\nqf 1 0\nqf 2 3\nqf 3 0\nqf 4 2\nqf 5 0\nqf 6 1\nqf 7 4\n"
            "songpos 64\n"
            "sysex 7F 7F 01 01 61 00 00 00\n"
            "clock\n");
}

}  // namespace
}  // namespace tavrin

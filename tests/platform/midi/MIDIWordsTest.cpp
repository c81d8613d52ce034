#include <gtest/gtest.h>

#include <vector>

#include "TavrinCore/platform/midi/MIDIWords.h"

namespace tavrin {

using Bytes = std::vector<uint8_t>;

TEST(MIDIWords, WordOfEachKindOfMessage) {
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t word;
  };
  const Case cases[] = {
      {"clock", {0xF8}, 0x10F80000},
      {"quarter frame", {0xF1, 0x35}, 0x10F13500},
      {"song position", {0xF2, 0x10, 0x02}, 0x10F21002},
      {"control change ch 1", {0xB0, 0x40, 0x7F}, 0x20B0407F},
      {"program change ch 16", {0xCF, 0x05}, 0x20CF0500},
      {"note on", {0x91, 0x3C, 0x64}, 0x20913C64},
      {"pitch bend", {0xE2, 0x00, 0x40}, 0x20E20040},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MIDIPacket out[4];
    ASSERT_EQ(midiWords::packetsFromMessage(c.bytes, 7, out), 1u);
    EXPECT_EQ(out[0].words[0], c.word);
    EXPECT_EQ(out[0].hostNs, 7);
    const uint8_t d1 = c.bytes.size() > 1 ? c.bytes[1] : 0;
    const uint8_t d2 = c.bytes.size() > 2 ? c.bytes[2] : 0;
    EXPECT_EQ(midiWords::word(c.bytes[0], d1, d2, static_cast<int>(c.bytes.size())), c.word);
    midiWords::MIDIByteAssembler back;
    const auto bytes = back.feed(out[0]);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), c.bytes);
  }
}

TEST(MIDIWords, FullTimecodeFrameIsTwoExclusivePacketsAndComesBack) {
  const Bytes frame = {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7};
  MIDIPacket out[4];
  ASSERT_EQ(midiWords::packetsFromMessage(frame, 99, out), 2u);
  EXPECT_EQ(out[0].words[0], 0x30167F7Fu);
  EXPECT_EQ(out[0].words[1], 0x01012102u);
  EXPECT_EQ(out[1].words[0], 0x30320304u);
  EXPECT_EQ(out[1].words[1], 0u);
  midiWords::MIDIByteAssembler back;
  EXPECT_TRUE(back.feed(out[0]).empty());
  const auto bytes = back.feed(out[1]);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), frame);
}

TEST(MIDIWords, ExclusiveMessagesOfAnyLengthRoundTrip) {
  for (size_t dataLength : {0u, 1u, 6u, 7u, 20u, 100u}) {
    SCOPED_TRACE(dataLength);
    Bytes message = {0xF0};
    for (size_t i = 0; i < dataLength; ++i) message.push_back(static_cast<uint8_t>(i & 0x7F));
    message.push_back(0xF7);
    std::vector<MIDIPacket> packets(32);
    const size_t n = midiWords::packetsFromMessage(message, 0, packets);
    ASSERT_GT(n, 0u);
    midiWords::MIDIByteAssembler back;
    Bytes got;
    for (size_t i = 0; i < n; ++i) {
      const auto bytes = back.feed(packets[i]);
      if (!bytes.empty()) got.assign(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(got, message);
  }
}

TEST(MIDIWords, RefusesWhatIsNotOneMessage) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"data byte first", {0x40, 0x7F}},
      {"cut control change", {0xB0, 0x40}},
      {"status where data belongs", {0x90, 0x3C, 0x90}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MIDIPacket out[2];
    EXPECT_EQ(midiWords::packetsFromMessage(c.bytes, 0, out), 0u);
  }
  // An exclusive message that does not fit the room given is refused whole.
  Bytes longMessage(40, 0x01);
  longMessage.front() = 0xF0;
  longMessage.back() = 0xF7;
  MIDIPacket out[2];
  EXPECT_EQ(midiWords::packetsFromMessage(longMessage, 0, out), 0u);
}

TEST(MIDIWords, AssemblerCutsOverlongExclusiveAndRecovers) {
  midiWords::MIDIByteAssembler back;
  Bytes message = {0xF0};
  message.resize(2000, 0x11);
  message.push_back(0xF7);
  std::vector<MIDIPacket> packets(400);
  const size_t n = midiWords::packetsFromMessage(message, 0, packets);
  ASSERT_GT(n, 0u);
  std::span<const uint8_t> last;
  for (size_t i = 0; i < n; ++i) last = back.feed(packets[i]);
  ASSERT_EQ(last.size(), midiWords::MIDIByteAssembler::kMaxMessage);
  EXPECT_EQ(last.front(), 0xF0);
  EXPECT_EQ(last.back(), 0xF7);
  // A continuation without its start is dropped; the next message reads.
  EXPECT_TRUE(back.feed(packets[1]).empty());
  MIDIPacket cc[1];
  midiWords::packetsFromMessage(Bytes{0xB3, 0x07, 0x64}, 0, cc);
  const auto bytes = back.feed(cc[0]);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{0xB3, 0x07, 0x64}));
}

}  // namespace tavrin

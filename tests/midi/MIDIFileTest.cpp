#include "TavrinCore/midi/MIDIFile.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace tavrin {

namespace {

using Bytes = std::vector<uint8_t>;
using PE = MIDIFile::ParseError::Case;

void append(Bytes& b, std::initializer_list<int> bytes) {
  for (int x : bytes) b.push_back(static_cast<uint8_t>(x));
}
void append(Bytes& b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
}
void append(Bytes& b, std::string_view text) {
  b.insert(b.end(), text.begin(), text.end());
}
void be32(Bytes& b, uint32_t v) {
  append(b, {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
}

Bytes header(int format, int tracks, int division) {
  Bytes b;
  append(b, "MThd");
  be32(b, 6);
  append(b,
         {format >> 8, format & 0xFF, tracks >> 8, tracks & 0xFF, division >> 8, division & 0xFF});
  return b;
}

// A chunk with the given body; `declared` overrides the length written.
Bytes chunk(std::string_view type, const Bytes& body, std::optional<uint32_t> declared = {}) {
  Bytes b;
  append(b, type);
  be32(b, declared.value_or(static_cast<uint32_t>(body.size())));
  append(b, body);
  return b;
}

Bytes meta(int delta, int type, std::string_view data) {
  Bytes b;
  append(b, {delta, 0xFF, type, static_cast<int>(data.size())});
  append(b, data);
  return b;
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

Bytes track(std::initializer_list<Bytes> events, bool end = true) {
  Bytes body;
  for (const auto& e : events) append(body, e);
  if (end) append(body, kEnd);
  return chunk("MTrk", body);
}

Bytes file(int tracksAnnounced, std::initializer_list<Bytes> chunks, int format = 1) {
  Bytes b = header(format, tracksAnnounced, 480);
  for (const auto& c : chunks) append(b, c);
  return b;
}

MIDIFile parse(const Bytes& b) {
  return MIDIFile::parse(b);
}

std::optional<PE> refusal(const Bytes& b) {
  try {
    MIDIFile::parse(b);
  } catch (const MIDIFile::ParseError& e) {
    return e.which;
  }
  return std::nullopt;
}

const Bytes kMarker = meta(0, 0x06, "Intro");

}  // namespace

TEST(MIDIFile, Refusals) {
  Bytes riffWithoutData;
  append(riffWithoutData, "RIFF");
  be32(riffWithoutData, 0);
  append(riffWithoutData, "RMID");
  append(riffWithoutData, "LIST");
  append(riffWithoutData, {4, 0, 0, 0});
  append(riffWithoutData, "abcd");
  Bytes shortHeader;
  append(shortHeader, "MThd");
  be32(shortHeader, 5);
  append(shortHeader, {0, 1, 0, 1, 1, 0xE0});
  Bytes smpteDamaged = header(1, 1, 0xE728);
  append(smpteDamaged, {0x4D, 0x54});
  struct Case {
    const char* name;
    Bytes data;
    std::optional<PE> refusal;
  };
  const Case cases[] = {
      {"empty", {}, PE::notAMIDIFile},
      {"three bytes", {0x4D, 0x54, 0x68}, PE::notAMIDIFile},
      {"header length 5", shortHeader, PE::notAMIDIFile},
      {"SMPTE even when damaged", smpteDamaged, PE::smpteTiming},
      {"division 0", header(1, 1, 0), PE::notAMIDIFile},
      {"nothing behind the header", header(1, 1, 480), PE::noTracks},
      {"only an unknown chunk", file(1, {chunk("XFIH", {1, 2, 3})}), PE::noTracks},
      {"RIFF without data", riffWithoutData, PE::notAMIDIFile},
      {"a valid file", file(1, {track({kMarker})}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.data), c.refusal);
  }
  const std::pair<PE, const char*> texts[] = {
      {PE::notAMIDIFile, "Not a Standard MIDI File (no MThd header)."},
      {PE::smpteTiming,
       "This MIDI file is timed in SMPTE frames, not in beats: it has no tempo map to take."},
      {PE::noTracks, "The MIDI file holds no track."},
  };
  for (auto [c, text] : texts) EXPECT_STREQ(MIDIFile::ParseError(c).what(), text);
}

TEST(MIDIFile, DamagedFilesWarnInOrder) {
  Bytes cutFirst = header(1, 1, 480);
  append(cutFirst, chunk("MTrk", kMarker, 400));
  Bytes stray = file(1, {track({kMarker})});
  append(stray, {1, 2, 3, 4, 5});
  Bytes fourByteDelta = {0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  struct Case {
    const char* name;
    Bytes data;
    std::vector<std::string> warnings;
    size_t events;
  };
  const Case cases[] = {
      {"one announced, two held",
       file(1, {track({kMarker}), track({kMarker})}),
       {"The header announces 1 track, the file holds 2."},
       2},
      {"two announced, one held",
       file(2, {track({kMarker})}),
       {"The header announces 2 tracks, the file holds 1."},
       1},
      {"first track cut short",
       cutFirst,
       {"The file is cut short: track 1 is incomplete.", "Track 1 has no end-of-track event."},
       1},
      {"stray bytes", stray, {"The file ends inside a chunk header."}, 1},
      {"data byte first",
       file(2, {track({{0x00, 0x40, 0x7F}}), track({kMarker})}),
       {"Track 1 has a data byte without a status (running status unset)."},
       1},
      {"data byte after a meta event",
       file(1, {track({kMarker, {0x00, 0x3C, 0x40}})}),
       {"Track 1 has a data byte without a status (running status unset)."},
       1},
      {"data byte after a SysEx",
       file(1, {track({{0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0x3C, 0x40}})}),
       {"Track 1 has a data byte without a status (running status unset)."},
       0},
      {"running status",
       file(1, {track({{0x00, 0x90, 60, 100, 0x00, 62, 100, 0x00, 64, 100}, kMarker})}),
       {},
       1},
      {"timing clock",
       file(1, {track({kMarker, {0x00, 0xF8}, kMarker})}),
       {"Track 1 holds a system message (F8) a file cannot: the rest of the track is skipped."},
       1},
      {"four-byte delta",
       file(1, {track({fourByteDelta})}),
       {"Track 1 breaks off inside a delta time."},
       0},
      {"after a delta",
       file(1, {track({kMarker, {0x00}}, false)}),
       {"Track 1 breaks off after a delta time."},
       1},
      {"inside a channel message",
       file(1, {track({{0x00, 0x90, 60}}, false)}),
       {"Track 1 breaks off inside a channel message."},
       0},
      {"program change takes one byte", file(1, {track({{0x00, 0xC0, 5}, kMarker})}), {}, 1},
      {"inside a SysEx",
       file(1, {track({{0x00, 0xF0, 0x05, 0x7E}}, false)}),
       {"Track 1 breaks off inside a SysEx."},
       0},
      {"inside a meta event",
       file(1, {track({{0x00, 0xFF, 0x06, 0x09, 'a'}}, false)}),
       {"Track 1 breaks off inside a meta event."},
       0},
      {"no end of track",
       file(1, {track({kMarker}, false)}),
       {"Track 1 has no end-of-track event."},
       1},
      {"empty track", file(1, {chunk("MTrk", {})}), {"Track 1 has no end-of-track event."}, 0},
      {"data after end of track",
       file(1, {chunk("MTrk",
                      [] {
                        Bytes b = kEnd;
                        append(b, {0x00, 0xF8});
                        return b;
                      }())}),
       {},
       0},
      {"format 2 and the next track goes on",
       file(3, {track({{0x00, 0xF8}}), track({kMarker})}, 2),
       {"A format 2 file (independent patterns): read as if its tracks played together.",
        "Track 1 holds a system message (F8) a file cannot: the rest of the track is skipped.",
        "The header announces 3 tracks, the file holds 2."},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MIDIFile f = parse(c.data);
    EXPECT_EQ(f.warnings, c.warnings);
    EXPECT_EQ(f.events.size(), c.events);
  }
}

TEST(MIDIFile, MetaEventsAndTexts) {
  using E = MIDIFile::Event;
  Bytes f = file(2, {track({meta(0, 0x06, "A"), meta(10, 0x51, "\x07\xA1\x20"),
                            meta(0, 0x51, std::string("\0\0\0", 3)), meta(0, 0x51, "\x07\xA1"),
                            meta(0, 0x58, "\x06\x03\x18\x08"), meta(0, 0x58, "\x04\x07\x18\x08"),
                            meta(0, 0x58, std::string("\0\x02", 2)), meta(5, 0x05, "caf\xE9"),
                            meta(0, 0x03, "  Bass \n"), meta(0, 0x05, " la"),
                            meta(0, 0x05, std::string("lo\0", 3)), meta(0, 0x01, "\xEF\xBB"),
                            meta(0, 0x07, " cue "), meta(0, 0x03, "Later")}),
                     track({meta(0, 0x51, "\x07\xA1\x20"), meta(15, 0x03, "")})});
  MIDIFile m = parse(f);
  EXPECT_TRUE(m.warnings.empty());
  const std::vector<E> expected = {
      {0, 0, MIDIFile::Marker{"A"}},          {0, 1, MIDIFile::Tempo{500000}},
      {10, 0, MIDIFile::Tempo{500000}},       {10, 0, MIDIFile::TimeSignature{6, 8}},
      {10, 0, MIDIFile::TimeSignature{0, 4}}, {15, 0, MIDIFile::Lyric{"caf\u00E9"}},
      {15, 0, MIDIFile::TrackName{"Bass"}},   {15, 0, MIDIFile::Lyric{" la"}},
      {15, 0, MIDIFile::Lyric{"lo"}},         {15, 0, MIDIFile::Text{"\u00EF\u00BB"}},
      {15, 0, MIDIFile::Cue{"cue"}},          {15, 0, MIDIFile::TrackName{"Later"}},
      {15, 1, MIDIFile::TrackName{""}},
  };
  EXPECT_EQ(m.events, expected);
  EXPECT_EQ(m.trackNames(), (std::map<int64_t, std::string>{{0, "Bass"}, {1, ""}}));
  EXPECT_EQ(m.trackCount, 2);
  EXPECT_EQ(m.ticksPerQuarter, 480);
  EXPECT_EQ(hashValue(expected[1]), hashValue(E{0, 1, MIDIFile::Tempo{500000}}));
}

TEST(MIDIFile, RIFFWrappedReadsLikeTheBareFile) {
  Bytes bare = file(1, {track({kMarker, meta(96, 0x05, "word")})});
  Bytes riff;
  append(riff, "RIFF");
  be32(riff, 0);
  append(riff, "XXXX");  // the form type is not looked at
  append(riff, "LIST");
  append(riff, {3, 0, 0, 0, 'a', 'b', 'c', 0});  // odd size: one pad byte
  append(riff, "data");
  uint32_t n = static_cast<uint32_t>(bare.size());
  append(riff, {int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF), int(n >> 24)});
  append(riff, bare);
  EXPECT_EQ(parse(riff), parse(bare));
}

}  // namespace tavrin

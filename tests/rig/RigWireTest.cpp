#include <gtest/gtest.h>

#include <limits>

#include "TavrinCore/platform/Deflate.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/rig/wire/RemoteAction.h"
#include "TavrinCore/rig/wire/RigAuth.h"
#include "TavrinCore/rig/wire/RigClock.h"
#include "TavrinCore/rig/wire/ScoreBlob.h"

namespace tavrin {

namespace {
using K = RemoteAction::Kind;
RemoteAction simple(K k) {
  return RemoteAction::simple(k);
}
RemoteAction with(K k, int64_t n) {
  auto a = RemoteAction::simple(k);
  a.number = n;
  return a;
}
RemoteAction flag(K k, bool on) {
  auto a = RemoteAction::simple(k);
  a.flag = on;
  return a;
}
RemoteAction vampCount(std::optional<int64_t> n) {
  auto a = RemoteAction::simple(K::vampCount);
  a.count = n;
  return a;
}
}  // namespace

TEST(RemoteActions, ParseTheirAddressesAndGates) {
  struct Case {
    const char* name;
    OSCMessage message;
    std::optional<RemoteAction> action;
  };
  const Case cases[] = {
      {"play bare", OSCMessage("/tavrin/transport/play"), simple(K::play)},
      {"play T", OSCMessage("/tavrin/transport/play", {true}), simple(K::play)},
      {"play 1", OSCMessage("/tavrin/transport/play", {1}), simple(K::play)},
      {"play release", OSCMessage("/tavrin/transport/play", {0}), std::nullopt},
      {"play 0.0f", OSCMessage("/tavrin/transport/play", {0.0f}), std::nullopt},
      {"play F", OSCMessage("/tavrin/transport/play", {false}), std::nullopt},
      {"play string fires", OSCMessage("/tavrin/transport/play", {"x"}), simple(K::play)},
      {"case matters", OSCMessage("/tavrin/transport/Play"), std::nullopt},
      {"longer first segment", OSCMessage("/tavrinx/transport/play"), std::nullopt},
      {"command bare", OSCMessage("/tavrin/command/transport.toggle-play"),
       RemoteAction::command("transport.toggle-play", std::nullopt)},
      {"command 3", OSCMessage("/tavrin/command/transport.toggle-play", {3}),
       RemoteAction::command("transport.toggle-play", 3)},
      {"command fraction", OSCMessage("/tavrin/command/transport.toggle-play", {0.3f}),
       RemoteAction::command("transport.toggle-play", std::nullopt)},
      {"command 0", OSCMessage("/tavrin/command/transport.toggle-play", {0}),
       RemoteAction::command("transport.toggle-play", 0)},
      {"command empty", OSCMessage("/tavrin/command/"), std::nullopt},
      {"command blank", OSCMessage("/tavrin/command/a b"), std::nullopt},
      {"command slash", OSCMessage("/tavrin/command/a/b"), std::nullopt},
      {"vamp count 0", OSCMessage("/tavrin/vamp/count", {0}), std::nullopt},
      {"vamp count 2.7", OSCMessage("/tavrin/vamp/count", {2.7}), vampCount(2)},
      {"vamp count 5000", OSCMessage("/tavrin/vamp/count", {5000}), vampCount(999)},
      {"vamp count I", OSCMessage("/tavrin/vamp/count", {OSCValue::impulse()}),
       vampCount(std::nullopt)},
      {"vamp count bare", OSCMessage("/tavrin/vamp/count"), vampCount(std::nullopt)},
      {"vamp count N", OSCMessage("/tavrin/vamp/count", {OSCValue::nil()}), std::nullopt},
      {"select -3", OSCMessage("/tavrin/setlist/select", {-3}), with(K::selectSong, -3)},
      {"select bare", OSCMessage("/tavrin/setlist/select"), std::nullopt},
      {"click N", OSCMessage("/tavrin/click", {OSCValue::nil()}), flag(K::click, false)},
      {"click string", OSCMessage("/tavrin/click", {"on"}), std::nullopt},
      {"bar", OSCMessage("/tavrin/seek/bar", {int64_t(17)}), with(K::goToBar, 17)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RemoteAction::parse(c.message), c.action);
  }
}

TEST(RemoteActions, MessagesAndLabelsRoundTrip) {
  struct Case {
    RemoteAction action;
    const char* label;
  };
  const Case cases[] = {
      {with(K::selectSong, 0), "Go to song 1"},
      {vampCount(std::nullopt), "Vamp ∞"},
      {vampCount(4), "Vamp 4 plays"},
      {RemoteAction::command("song.keyboard-sound", 2), "Command song.keyboard-sound 2"},
      {flag(K::click, true), "Click on"},
      {simple(K::toggle), "Play / Stop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.action.label(), c.label);
    EXPECT_EQ(RemoteAction::parse(c.action.oscMessage()), c.action);
  }
  EXPECT_EQ(vampCount(0).oscMessage().arguments.at(0), OSCValue(1));
  EXPECT_EQ(RemoteAction::documentedAddresses().size(), 19u);
}

TEST(RigClocks, TravelAsThirtySixArgumentsAndReadOlderForms) {
  RigClock c;
  c.generation = 7;
  c.isPlaying = true;
  c.anchorSeconds = 12.5;
  c.anchorHostNs = 123456789;
  c.songIndex = 2;
  c.songRevision = 0xFFFFFFF0u;
  c.sequence = 9;
  c.nextJump = {1, 3840, -1, 0};
  c.crossfade = RigClock::Crossfade{1, 3.5, 99, 4.0, true};
  const OSCMessage m = c.oscMessage();
  ASSERT_EQ(m.arguments.size(), 36u);
  // No landing: 0, 0, 0, -1, -1, 0 and "T".
  EXPECT_EQ(m.arguments[22], OSCValue(int64_t(0)));
  EXPECT_EQ(m.arguments[25], OSCValue(-1));
  EXPECT_EQ(m.arguments[28], OSCValue(true));
  EXPECT_EQ(RigClock::decode(OSCPacket::decode(m.encode()).messages()[0]), c);

  // Older rigs: only the first 11 arguments.
  OSCMessage short11 = m;
  short11.arguments.resize(11);
  auto s = RigClock::decode(short11);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->vampPartIndex, -1);
  EXPECT_FALSE(s->crossfade);

  struct Case {
    const char* name;
    size_t index;
    OSCValue value;
    std::function<void(const RigClock&)> check;
  };
  const Case cases[] = {
      {"span capped", 34, 900.0,
       [](const RigClock& r) { EXPECT_EQ(r.crossfade->spanSeconds, 600.0); }},
      {"span zero", 34, 0.0, [](const RigClock& r) { EXPECT_FALSE(r.crossfade); }},
      {"negative from entry", 31, -1, [](const RigClock& r) { EXPECT_FALSE(r.crossfade); }},
      {"negative set start", 30, int64_t(-5),
       [](const RigClock& r) { EXPECT_EQ(r.setStartHostNs, 0); }},
      {"non-finite anchor", 2, std::numeric_limits<double>::infinity(),
       [](const RigClock& r) { EXPECT_EQ(r.anchorSeconds, 0.0); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    OSCMessage x = m;
    x.arguments[k.index] = k.value;
    auto r = RigClock::decode(x);
    ASSERT_TRUE(r);
    k.check(*r);
  }
  OSCMessage landing = m;
  landing.arguments.resize(28);
  landing.arguments[22] = int64_t(5);
  landing.arguments[23] = 1;
  ASSERT_TRUE(RigClock::decode(landing)->landing);
  EXPECT_TRUE(RigClock::decode(landing)->landing->planned);
  OSCMessage missing = m;
  missing.arguments[4] = "x";
  EXPECT_FALSE(RigClock::decode(missing));
}

TEST(RigClocks, CountInReadings) {
  RigClock c;
  c.countInFireHostNs = 10'000'000'000;
  c.countInBeats = 4;
  c.countInBeatNs = 500'000'000;
  auto s = c.countIn(c.countInFireHostNs - 1'250'000'000);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->beat, 2);
  EXPECT_EQ(s->beatsLeft, 3);
  EXPECT_DOUBLE_EQ(s->secondsLeft, 1.25);
  EXPECT_DOUBLE_EQ(s->beatFraction, 0.5);
  EXPECT_FALSE(c.countIn(c.countInFireHostNs));
  EXPECT_EQ(c.countIn(c.countInFireHostNs - 1)->beat, 4);
  // A time far in the past saturates instead of overflowing.
  EXPECT_EQ(c.countIn(std::numeric_limits<int64_t>::min())->beatsLeft, 4);
}

TEST(ScoreBlobs, ChunkHashAndAssemble) {
  EXPECT_EQ(fnv1a32(""), 2166136261u);
  EXPECT_EQ(ScoreBlob::fromCompressed(std::string(1200, 'a'), 1).count(), 1u);
  const auto two = ScoreBlob::fromCompressed(std::string(1201, 'a'), 1);
  ASSERT_EQ(two.count(), 2u);
  EXPECT_EQ(two.chunks[1].size(), 1u);
  EXPECT_EQ(ScoreBlob::fromCompressed("", 0).count(), 0u);

  std::string json = "{\"notes\":\"";
  for (int i = 0; i < 4000; ++i) json += std::to_string(i * 7919 % 10007);
  json += "\"}";
  const ScoreBlob blob = ScoreBlob::fromJson(json);
  ASSERT_GE(blob.count(), 3u);
  const Uuid lane = Uuid::random();
  std::vector<ScoreChunk> chunks;
  for (size_t i = blob.count(); i-- > 0;)
    chunks.push_back(
        *ScoreChunk::parse(OSCPacket::decode(blob.message(lane, i).encode()).messages()[0]));
  EXPECT_EQ(chunks[0].hash, blob.hash);
  ScoreAssembly a(chunks[0]);
  EXPECT_EQ(a.missing().front(), 0);
  EXPECT_EQ(a.received() + int64_t(a.missing().size()), a.count);
  for (auto& c : chunks) EXPECT_TRUE(a.add(c));
  EXPECT_TRUE(a.add(chunks[1]));  // a repeat overwrites its slot
  ASSERT_TRUE(a.isComplete());
  EXPECT_EQ(a.data(), json);
  ScoreChunk other = chunks[0];
  other.hash ^= 1;
  EXPECT_FALSE(a.add(other));
  // Damaged chunks fail with the size text.
  a.chunks[0] = std::string(a.chunks[0]->size(), 'x');
  EXPECT_THROW(a.data(), Error);
}

TEST(ScoreBlobs, ChunkParsingRefusesWhatIsNotAChunk) {
  const std::string lane = Uuid::random().string();
  auto chunk = [&](std::vector<OSCValue> args) {
    return OSCMessage("/tavrin/score", std::move(args));
  };
  const OSCValue bytes = OSCValue::blob("abc");
  struct Case {
    const char* name;
    OSCMessage m;
    bool parses;
  };
  const Case cases[] = {
      {"good", chunk({lane, -5, 0, 1, 3, bytes}), true},
      {"64-bit integers", chunk({lane, int64_t(5), int64_t(0), int64_t(1), int64_t(3), bytes}),
       true},
      {"seventh ignored", chunk({lane, 1, 0, 1, 3, bytes, 9}), true},
      {"index == count", chunk({lane, 1, 1, 1, 3, bytes}), false},
      {"count 0", chunk({lane, 1, 0, 0, 3, bytes}), false},
      {"negative index", chunk({lane, 1, -1, 1, 3, bytes}), false},
      {"five arguments", chunk({lane, 1, 0, 1, 3}), false},
      {"lane not a UUID", chunk({"lane", 1, 0, 1, 3, bytes}), false},
      {"string for blob", chunk({lane, 1, 0, 1, 3, "abc"}), false},
      {"too many chunks", chunk({lane, 1, 0, 65537, 3, bytes}), false},
      {"too large", chunk({lane, 1, 0, 1, int64_t(257) << 20, bytes}), false},
      {"other address", OSCMessage("/tavrin/marks", {lane, 1, 0, 1, 3, bytes}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScoreChunk::parse(c.m).has_value(), c.parses);
  }
  // A negative hash on the wire is the same unsigned hash.
  EXPECT_EQ(ScoreChunk::parse(cases[0].m)->hash, uint32_t(-5));
}

TEST(Deflate, InflationStopsOneBytePastTheExpectedSize) {
  const std::string big(10'000'000, 'z');  // a small bomb: 10 MB of one letter
  const std::string stream = deflate::compress(big);
  EXPECT_EQ(deflate::decompress(stream, big.size()), big);
  try {
    deflate::decompress(stream, 100);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Deflate: expected 100 bytes, got 101.");
  }
  EXPECT_THROW(deflate::decompress("garbage", 5), Error);
}

TEST(RigAuth, ProofsMatchOnlyExactly) {
  const auto a = RigAuth::nonce(), b = RigAuth::nonce();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(a->find_first_not_of("0123456789abcdef"), std::string::npos);
  const std::string proof = RigAuth::proof(*a, "pass");
  EXPECT_EQ(proof.size(), 64u);
  EXPECT_TRUE(RigAuth::verify(proof, *a, "pass"));
  std::string changed = proof;
  changed[10] = changed[10] == '0' ? '1' : '0';
  std::string upper = proof;
  for (auto& c : upper) c = char(std::toupper(c));
  EXPECT_FALSE(RigAuth::verify(changed, *a, "pass"));
  EXPECT_FALSE(RigAuth::verify(proof.substr(1), *a, "pass"));
  EXPECT_FALSE(RigAuth::verify(upper, *a, "pass"));
  EXPECT_FALSE(RigAuth::verify(proof, *b, "pass"));
}

}  // namespace tavrin

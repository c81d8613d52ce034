#include "TavrinCore/rig/wire/RigClock.h"

#include <fmt/format.h>

#include <cmath>

#include "TavrinCore/rig/wire/RigJson.h"
#include "TavrinCore/rig/wire/RigProtocol.h"

namespace tavrin {

namespace {

// Wire times and counts are saturated, never wrapped: a peer's numbers must
// not overflow our arithmetic.
int64_t roundNs(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::round(v);
  if (r >= 9.2e18) return INT64_MAX;
  if (r <= -9.2e18) return INT64_MIN;
  return int64_t(r);
}

int64_t satAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
  return r;
}

int64_t satSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? INT64_MAX : INT64_MIN;
  return r;
}

}  // namespace

int64_t RigClock::Crossfade::midpointHostNs() const {
  return satAdd(fireHostNs, roundNs(spanSeconds * 5e8));
}
int64_t RigClock::Crossfade::endHostNs() const {
  return satAdd(fireHostNs, roundNs(spanSeconds * 1e9));
}

double RigClock::seconds(int64_t t) const {
  if (!isPlaying) return anchorSeconds;
  return anchorSeconds + double(satSub(t, anchorHostNs)) / 1e9;
}

bool RigClock::isCountingIn() const {
  return countInFireHostNs != 0 && countInBeats >= 1 && countInBeatNs > 0;
}

std::optional<CountInState> RigClock::countInRunning(int64_t t) const {
  if (countInFireHostNs == 0 || countInBeats < 1 || countInBeatNs < 1 || t >= countInFireHostNs)
    return std::nullopt;
  const int64_t remaining = satSub(countInFireHostNs, t);
  int64_t beatsLeft = remaining / countInBeatNs + (remaining % countInBeatNs != 0 ? 1 : 0);
  if (beatsLeft < 1) return std::nullopt;
  beatsLeft = std::min<int64_t>(beatsLeft, countInBeats);
  CountInState s;
  s.beats = countInBeats;
  s.beatsLeft = int32_t(beatsLeft);
  s.beat = countInBeats - s.beatsLeft + 1;
  s.secondsLeft = double(remaining) / 1e9;
  s.beatFraction = 1.0 - (double(remaining) - double(beatsLeft - 1) * double(countInBeatNs)) /
                             double(countInBeatNs);
  return s;
}

OSCMessage RigClock::oscMessage() const {
  const RigLanding none{RigNextJump{0, 0, -1, 0}, -1, 0, true};
  const bool hasLanding = landing.has_value();
  const RigLanding& l = hasLanding ? *landing : none;
  const bool hasFade = crossfade.has_value();
  const Crossfade f = hasFade ? *crossfade : Crossfade{-1, 0, 0, 0, false};
  return OSCMessage(RigProtocol::clock, {int64_t(generation),
                                         isPlaying,
                                         anchorSeconds,
                                         anchorHostNs,
                                         songIndex,
                                         pendingIndex,
                                         int32_t(songRevision),
                                         int32_t(setlistRevision),
                                         endSeconds,
                                         isArmed,
                                         int32_t(sequence),
                                         vampPartIndex,
                                         countInFireHostNs,
                                         countInBeats,
                                         countInBeatNs,
                                         loopCount,
                                         loopPass,
                                         nextJump.kind,
                                         nextJump.atTick,
                                         nextJump.entry,
                                         nextJump.toTick,
                                         int32_t(upcomingRevision),
                                         int64_t(hasLanding ? l.id : 0),
                                         hasLanding ? l.jump.kind : 0,
                                         hasLanding ? l.jump.atTick : int64_t(0),
                                         hasLanding ? l.fromEntry : -1,
                                         hasLanding ? l.jump.entry : -1,
                                         hasLanding ? l.jump.toTick : int64_t(0),
                                         hasLanding ? l.planned : true,
                                         int32_t(messageSequence),
                                         setStartHostNs,
                                         f.fromEntry,
                                         f.fromSeconds,
                                         f.fireHostNs,
                                         f.spanSeconds,
                                         f.held});
}

std::optional<RigClock> RigClock::decode(const OSCMessage& m) {
  const auto& a = m.arguments;
  const size_t n = a.size();
  if (m.address != RigProtocol::clock || n < 11) return std::nullopt;
  auto i = [&](size_t k) { return a[k].intValue(); };
  auto b = [&](size_t k) { return a[k].boolValue(); };
  auto d = [&](size_t k) { return a[k].doubleValue(); };
  auto i32 = [](int64_t v) { return int32_t(uint32_t(uint64_t(v))); };

  const auto gen = i(0);
  const auto playing = b(1);
  const auto anchor = d(2);
  const auto anchorNs = i(3);
  const auto song = i(4), pending = i(5), songRev = i(6), setRev = i(7);
  const auto end = d(8);
  const auto armed = b(9);
  const auto seq = i(10);
  if (!gen || !playing || !anchor || !anchorNs || !song || !pending || !songRev || !setRev ||
      !end || !armed || !seq)
    return std::nullopt;
  RigClock c;
  c.generation = uint64_t(*gen);
  c.isPlaying = *playing;
  // A non-finite time from the wire reads as 0.
  c.anchorSeconds = std::isfinite(*anchor) ? *anchor : 0.0;
  c.anchorHostNs = *anchorNs;
  c.songIndex = i32(*song);
  c.pendingIndex = i32(*pending);
  c.songRevision = uint32_t(uint64_t(*songRev));
  c.setlistRevision = uint32_t(uint64_t(*setRev));
  c.endSeconds = std::isfinite(*end) ? *end : 0.0;
  c.isArmed = *armed;
  c.sequence = uint32_t(uint64_t(*seq));
  if (n == 11) return c;
  c.vampPartIndex = i(11) ? i32(*i(11)) : -1;
  if (n < 15) return c;
  c.countInFireHostNs = i(12).value_or(0);
  c.countInBeats = i32(i(13).value_or(0));
  c.countInBeatNs = i(14).value_or(0);
  if (n < 17) return c;
  c.loopCount = i(15) ? i32(*i(15)) : -1;
  c.loopPass = i32(i(16).value_or(0));
  if (n < 21) return c;
  if (auto k = i(17); k && *k >= 0 && *k <= 3) {
    c.nextJump.kind = int32_t(*k);
    c.nextJump.atTick = i(18).value_or(0);
    c.nextJump.entry = i(19) ? i32(*i(19)) : -1;
    c.nextJump.toTick = i(20).value_or(0);
  }
  if (n == 21) return c;
  c.upcomingRevision = uint32_t(uint64_t(i(21).value_or(0)));
  if (n < 28) return c;
  const auto id = i(22);
  const auto kind = i(23);
  if (id && *id != 0 && kind && *kind >= 0 && *kind <= 3) {
    RigLanding l;
    l.id = uint64_t(*id);
    l.jump.kind = int32_t(*kind);
    l.jump.atTick = i(24).value_or(0);
    l.fromEntry = i(25) ? i32(*i(25)) : -1;
    l.jump.entry = i(26) ? i32(*i(26)) : -1;
    l.jump.toTick = i(27).value_or(0);
    l.planned = n == 28 ? true : b(28).value_or(true);
    c.landing = l;
  }
  if (n < 31) return c;
  c.messageSequence = uint32_t(uint64_t(i(29).value_or(0)));
  c.setStartHostNs = std::max<int64_t>(0, i(30).value_or(0));
  if (n < 35) return c;
  const auto from = i(31);
  const auto fromSeconds = d(32);
  const auto fire = i(33);
  const auto span = d(34);
  if (from && *from >= 0 && fromSeconds && std::isfinite(*fromSeconds) && fire && span &&
      std::isfinite(*span) && *span > 0) {
    Crossfade f;
    f.fromEntry = i32(*from);
    f.fromSeconds = std::max(0.0, *fromSeconds);
    f.fireHostNs = *fire;
    f.spanSeconds = std::min(*span, crossfadeSpanLimit);
    f.held = n == 35 ? false : b(35).value_or(false);
    c.crossfade = f;
  }
  return c;
}

// JSON forms.

RigNextJump RigNextJump::decode(const json::Reader& r) {
  RigNextJump j;
  j.kind = rigjson::signed32(r, "kind");
  if (j.kind < 0 || j.kind > 3) r.fail(fmt::format("jump kind {} is unknown", j.kind));
  j.atTick = r.integer("atTick");
  j.entry = rigjson::signed32(r, "entry");
  j.toTick = r.integer("toTick");
  return j;
}

json::Value RigNextJump::encode() const {
  json::Value v = json::Value::object();
  v["kind"] = kind;
  v["atTick"] = atTick;
  v["entry"] = entry;
  v["toTick"] = toTick;
  return v;
}

RigLanding RigLanding::decode(const json::Reader& r) {
  RigLanding l;
  l.jump = RigNextJump::decode(r.object("jump"));
  l.fromEntry = rigjson::signed32(r, "fromEntry");
  l.id = rigjson::unsigned64(r, "id");
  l.planned = r.boolean("planned");
  return l;
}

json::Value RigLanding::encode() const {
  json::Value v = json::Value::object();
  v["jump"] = jump.encode();
  v["fromEntry"] = fromEntry;
  v["id"] = id;
  v["planned"] = planned;
  return v;
}

RigClock::Crossfade RigClock::Crossfade::decode(const json::Reader& r) {
  Crossfade f;
  f.fromEntry = rigjson::signed32(r, "fromEntry");
  f.fromSeconds = r.number("fromSeconds");
  f.fireHostNs = r.integer("fireHostNs");
  const double span = r.number("spanSeconds");
  f.spanSeconds = std::isfinite(span) && span > 0 ? span : 0.0;
  f.held = r.optBoolean("held").value_or(false);
  return f;
}

json::Value RigClock::Crossfade::encode() const {
  json::Value v = json::Value::object();
  v["fromEntry"] = fromEntry;
  v["fromSeconds"] = fromSeconds;
  v["fireHostNs"] = fireHostNs;
  v["spanSeconds"] = spanSeconds;
  v["held"] = held;
  return v;
}

RigClock RigClock::decode(const json::Reader& r) {
  r.expectObject();
  RigClock c;
  c.generation = rigjson::unsigned64(r, "generation");
  c.isPlaying = r.boolean("isPlaying");
  c.anchorSeconds = r.number("anchorSeconds");
  c.anchorHostNs = r.integer("anchorHostNs");
  c.songIndex = rigjson::signed32(r, "songIndex");
  c.pendingIndex = rigjson::signed32(r, "pendingIndex");
  c.songRevision = rigjson::unsigned32(r, "songRevision");
  c.setlistRevision = rigjson::unsigned32(r, "setlistRevision");
  c.endSeconds = r.number("endSeconds");
  c.isArmed = r.boolean("isArmed");
  c.sequence = rigjson::unsigned32(r, "sequence");
  c.vampPartIndex = rigjson::signed32(r, "vampPartIndex");
  c.countInFireHostNs = r.integer("countInFireHostNs");
  c.countInBeats = rigjson::signed32(r, "countInBeats");
  c.countInBeatNs = r.integer("countInBeatNs");
  c.loopCount = rigjson::signed32(r, "loopCount");
  c.loopPass = rigjson::signed32(r, "loopPass");
  c.nextJump = RigNextJump::decode(r.object("nextJump"));
  c.upcomingRevision = rigjson::unsigned32(r, "upcomingRevision");
  if (auto l = r.optObject("landing")) c.landing = RigLanding::decode(*l);
  c.messageSequence = rigjson::unsigned32(r, "messageSequence");
  c.setStartHostNs = r.integer("setStartHostNs");
  if (auto f = r.optObject("crossfade")) c.crossfade = Crossfade::decode(*f);
  return c;
}

json::Value RigClock::encode() const {
  json::Value v = json::Value::object();
  v["generation"] = generation;
  v["isPlaying"] = isPlaying;
  v["anchorSeconds"] = anchorSeconds;
  v["anchorHostNs"] = anchorHostNs;
  v["songIndex"] = songIndex;
  v["pendingIndex"] = pendingIndex;
  v["songRevision"] = songRevision;
  v["setlistRevision"] = setlistRevision;
  v["endSeconds"] = endSeconds;
  v["isArmed"] = isArmed;
  v["sequence"] = sequence;
  v["vampPartIndex"] = vampPartIndex;
  v["countInFireHostNs"] = countInFireHostNs;
  v["countInBeats"] = countInBeats;
  v["countInBeatNs"] = countInBeatNs;
  v["loopCount"] = loopCount;
  v["loopPass"] = loopPass;
  v["nextJump"] = nextJump.encode();
  v["upcomingRevision"] = upcomingRevision;
  if (landing) v["landing"] = landing->encode();
  v["messageSequence"] = messageSequence;
  v["setStartHostNs"] = setStartHostNs;
  if (crossfade) v["crossfade"] = crossfade->encode();
  return v;
}

}  // namespace tavrin

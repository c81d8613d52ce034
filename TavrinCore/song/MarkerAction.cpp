#include "TavrinCore/song/MarkerAction.h"

#include <algorithm>
#include <cctype>

#include "TavrinCore/platform/HostName.h"
#include "TavrinCore/song/SongCoding.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin {

using namespace songcoding;

namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

constexpr const char* kActionKeys[] = {"stop",       "goToBar",     "goToPart", "goToSong",
                                       "nextSong",   "stopGoToBar", "vamp",     "vampOff",
                                       "repeatBars", "midi",        "osc",      "display"};

bool isActionKey(const std::string& key) {
  return std::any_of(std::begin(kActionKeys), std::end(kActionKeys),
                     [&](const char* k) { return key == k; });
}

std::pair<int64_t, int64_t> barAndBeat(const json::Reader& r) {
  return {clampCount(r.integer("bar")), clampCount(r.optInteger("beat").value_or(1))};
}

json::Value barAndBeatJson(int64_t bar, int64_t beat) {
  json::Value v = {{"bar", bar}};
  if (beat != 1) v["beat"] = beat;
  return v;
}

MarkerAction::RepeatBars readRepeat(const json::Reader& r) {
  MarkerAction::RepeatBars repeat;
  repeat.fromBar = clampCount(r.integer("fromBar"));
  int64_t last = 0;
  if (auto through = r.optInteger("throughBar")) {
    last = clampCount(*through);
  } else {
    // The older form names the first beat after the range: a range ending on
    // beat 1 of a bar stops before that bar.
    const int64_t toBar = clampCount(r.integer("toBar"));
    auto toBeat = r.optInteger("toBeat");
    last = (toBeat && *toBeat > 1) ? toBar : toBar - 1;
  }
  const auto count = r.optInteger("count");
  repeat.count = count ? std::max<int64_t>(clampCount(*count), 1) : 2;
  repeat.throughBar = std::max(last, repeat.fromBar);
  return repeat;
}

}  // namespace

bool MarkerAction::Osc::isUsable() const {
  return port >= 1 && port <= 65535 && isHostLiteralOrName(host);
}

bool MarkerAction::isTransportAction() const {
  return std::holds_alternative<Stop>(value) || std::holds_alternative<GoToBar>(value) ||
         std::holds_alternative<GoToPart>(value) || std::holds_alternative<GoToSong>(value) ||
         std::holds_alternative<NextSong>(value) || std::holds_alternative<StopGoToBar>(value);
}

std::optional<std::optional<int64_t>> MarkerAction::loopCount() const {
  if (auto* v = std::get_if<Vamp>(&value)) return std::optional<std::optional<int64_t>>(v->count);
  if (auto* r = std::get_if<RepeatBars>(&value))
    return std::optional<std::optional<int64_t>>(r->count);
  return std::nullopt;
}

MarkerAction MarkerAction::decode(const json::Reader& reader) {
  if (!reader.isObject()) reader.fail(texts::song::kMarkerActionNeedsKey);
  // The object's keys come in sorted order; a well-formed action holds one.
  std::string key;
  for (auto it = reader.raw().begin(); it != reader.raw().end(); ++it) {
    if (isActionKey(it.key())) {
      key = it.key();
      break;
    }
  }
  if (key.empty()) reader.fail(texts::song::kMarkerActionNeedsKey);

  // Cases without payload accept any value, even null.
  if (key == "stop") return {Stop{}};
  if (key == "nextSong") return {NextSong{}};
  if (key == "vampOff") return {VampOff{}};

  const json::Reader nested = reader.object(key);
  if (key == "goToBar") {
    auto [bar, beat] = barAndBeat(nested);
    return {GoToBar{bar, beat}};
  }
  if (key == "stopGoToBar") {
    auto [bar, beat] = barAndBeat(nested);
    return {StopGoToBar{bar, beat}};
  }
  if (key == "goToPart") return {GoToPart{uuid(nested, "part")}};
  if (key == "goToSong") return {GoToSong{clampCount(nested.integer("index"))}};
  if (key == "vamp") {
    Vamp vamp{uuid(nested, "part"), std::nullopt};
    if (auto count = nested.optInteger("count")) vamp.count = clampCount(*count);
    return {vamp};
  }
  if (key == "repeatBars") return {readRepeat(nested)};
  if (key == "midi") return {Midi{MIDIMessage::decode(nested.object("message"))}};
  if (key == "osc") {
    Osc osc;
    osc.host = nested.string("host");
    osc.port = nested.integer("port");
    osc.address = nested.string("address");
    osc.arguments = nested.optString("arguments").value_or("");
    return {osc};
  }
  // "display"
  Display display;
  display.player = nested.optString("player").value_or("");
  if (auto kind = nested.lenientString("kind")) display.kind = displayKind(*kind);
  return {display};
}

json::Value MarkerAction::encode() const {
  json::Value v = json::Value::object();
  std::visit(Overload{
                 [&](const Stop&) { v["stop"] = json::Value::object(); },
                 [&](const NextSong&) { v["nextSong"] = json::Value::object(); },
                 [&](const VampOff&) { v["vampOff"] = json::Value::object(); },
                 [&](const GoToBar& g) { v["goToBar"] = barAndBeatJson(g.bar, g.beat); },
                 [&](const StopGoToBar& g) { v["stopGoToBar"] = barAndBeatJson(g.bar, g.beat); },
                 [&](const GoToPart& g) {
                   v["goToPart"] = {{"part", g.part.string()}};
                 },
                 [&](const GoToSong& g) {
                   v["goToSong"] = {{"index", g.index}};
                 },
                 [&](const Vamp& vamp) {
                   json::Value n = {{"part", vamp.part.string()}};
                   if (vamp.count) n["count"] = *vamp.count;
                   v["vamp"] = std::move(n);
                 },
                 [&](const RepeatBars& r) {
                   v["repeatBars"] = {
                       {"fromBar", r.fromBar}, {"throughBar", r.throughBar}, {"count", r.count}};
                 },
                 [&](const Midi& m) {
                   v["midi"] = {{"message", m.message.encode()}};
                 },
                 [&](const Osc& o) {
                   v["osc"] = {{"host", o.host},
                               {"port", o.port},
                               {"address", o.address},
                               {"arguments", o.arguments}};
                 },
                 [&](const Display& d) {
                   json::Value n = json::Value::object();
                   if (!d.player.empty()) n["player"] = d.player;
                   if (d.kind) n["kind"] = rawValue(*d.kind);
                   v["display"] = std::move(n);
                 },
             },
             value);
  return v;
}

}  // namespace tavrin

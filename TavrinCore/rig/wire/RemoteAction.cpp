#include "TavrinCore/rig/wire/RemoteAction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin {

namespace {

using K = RemoteAction::Kind;

struct Plain {
  const char* rest;
  K kind;
  const char* label;
};
// The actions without payload: address after "/tavrin", and label.
constexpr Plain kPlain[] = {
    {"/transport/play", K::play, "Play"},
    {"/transport/stop", K::stop, "Stop"},
    {"/transport/toggle", K::toggle, "Play / Stop"},
    {"/transport/top", K::top, "Top of song"},
    {"/setlist/next", K::nextSong, "Next song"},
    {"/setlist/previous", K::previousSong, "Previous song"},
    {"/transport/panic", K::panic, "Stop all"},
    {"/transport/cancel-jump", K::cancelJump, "Cancel jump"},
    {"/transport/midi-panic", K::midiPanic, "MIDI panic"},
    {"/part/next", K::nextPart, "Next part"},
    {"/part/previous", K::previousPart, "Previous part"},
    {"/vamp/toggle", K::vampToggle, "Vamp on / off"},
};

int32_t clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// A button that sends 1 on press and 0 on release fires once.
bool gateFires(const std::vector<OSCValue>& args) {
  if (args.empty()) return true;
  const OSCValue& a = args[0];
  switch (a.kind()) {
    case OSCValue::Kind::boolean:
      return *a.boolValue();
    case OSCValue::Kind::int32:
    case OSCValue::Kind::float32:
    case OSCValue::Kind::int64:
    case OSCValue::Kind::double_:
      return *a.doubleValue() != 0.0;
    default:
      return true;
  }
}

}  // namespace

std::optional<RemoteAction> RemoteAction::parse(const OSCMessage& m) {
  const std::string_view address = m.address;
  if (!address.starts_with("/tavrin/")) return std::nullopt;
  const std::string_view rest = address.substr(7);
  const OSCValue* first = m.arguments.empty() ? nullptr : &m.arguments[0];

  if (address.starts_with(commandPrefix)) {
    const std::string_view id = address.substr(std::string_view(commandPrefix).size());
    if (id.empty() || id.find_first_of("/*?[]{}, #") != std::string_view::npos) return std::nullopt;
    std::optional<int64_t> number;
    if (first) {
      if (auto i = first->intValue()) {
        if (*i != 0) {
          number = *i;
        } else if (auto d = first->doubleValue(); d && *d == 0.0) {
          number = 0;
        }
      }
    }
    return command(std::string(id), number);
  }
  for (const auto& p : kPlain) {
    if (rest == p.rest) {
      if (!gateFires(m.arguments)) return std::nullopt;
      return simple(p.kind);
    }
  }
  auto withInt = [&](K k) -> std::optional<RemoteAction> {
    if (!first) return std::nullopt;
    auto i = first->intValue();
    if (!i) return std::nullopt;
    RemoteAction a = simple(k);
    a.number = *i;
    return a;
  };
  auto withFlag = [&](K k) -> std::optional<RemoteAction> {
    if (!first) return std::nullopt;
    auto b = first->boolValue();
    if (!b) return std::nullopt;
    RemoteAction a = simple(k);
    a.flag = *b;
    return a;
  };
  if (rest == "/setlist/select") return withInt(K::selectSong);
  if (rest == "/seek/bar") return withInt(K::goToBar);
  if (rest == "/part/select") return withInt(K::jumpToPart);
  if (rest == "/click") return withFlag(K::click);
  if (rest == "/vamp") return withFlag(K::vamp);
  if (rest == "/vamp/count") {
    RemoteAction a = simple(K::vampCount);
    if (!first || first->kind() == OSCValue::Kind::impulse) return a;
    auto d = first->doubleValue();
    if (!d || !(*d >= 1.0)) return std::nullopt;
    a.count = int64_t(std::trunc(std::min(*d, 999.0)));
    return a;
  }
  return std::nullopt;
}

OSCMessage RemoteAction::oscMessage() const {
  for (const auto& p : kPlain)
    if (p.kind == kind) return OSCMessage(std::string("/tavrin") + p.rest);
  switch (kind) {
    case K::selectSong:
      return OSCMessage("/tavrin/setlist/select", {clamp32(number)});
    case K::goToBar:
      return OSCMessage("/tavrin/seek/bar", {clamp32(number)});
    case K::jumpToPart:
      return OSCMessage("/tavrin/part/select", {clamp32(number)});
    case K::click:
      return OSCMessage("/tavrin/click", {flag});
    case K::vamp:
      return OSCMessage("/tavrin/vamp", {flag});
    case K::vampCount:
      if (!count) return OSCMessage("/tavrin/vamp/count", {OSCValue::impulse()});
      return OSCMessage("/tavrin/vamp/count", {int32_t(std::clamp<int64_t>(*count, 1, 999))});
    case K::command:
      if (count) return OSCMessage(commandPrefix + id, {clamp32(*count)});
      return OSCMessage(commandPrefix + id);
    default:
      return OSCMessage("/tavrin");
  }
}

std::string RemoteAction::label() const {
  for (const auto& p : kPlain)
    if (p.kind == kind) return p.label;
  switch (kind) {
    case K::selectSong:
      return "Go to song " + std::to_string(number + 1);
    case K::goToBar:
      return "Go to bar " + std::to_string(number);
    case K::jumpToPart:
      return "Go to part " + std::to_string(number + 1);
    case K::click:
      return flag ? "Click on" : "Click off";
    case K::vamp:
      return flag ? "Vamp on" : "Vamp off";
    case K::vampCount:
      return count ? "Vamp " + std::to_string(*count) + " plays" : "Vamp ∞";
    case K::command:
      return "Command " + id + (count ? " " + std::to_string(*count) : "");
    default:
      return {};
  }
}

const std::vector<RemoteAction::DocumentedAddress>& RemoteAction::documentedAddresses() {
  static const std::vector<DocumentedAddress> rows = {
      {"/tavrin/transport/play", "", "Play"},
      {"/tavrin/transport/stop", "", "Stop"},
      {"/tavrin/transport/toggle", "", "Play / Stop"},
      {"/tavrin/transport/top", "", "Top of song"},
      {"/tavrin/transport/panic", "", "Stop all"},
      {"/tavrin/transport/cancel-jump", "", "Cancel the waiting jump"},
      {"/tavrin/transport/midi-panic", "", "MIDI panic (every MIDI output in use)"},
      {"/tavrin/setlist/next", "", "Next song"},
      {"/tavrin/setlist/previous", "", "Previous song"},
      {"/tavrin/setlist/select", "i (0-based)", "Go to song"},
      {"/tavrin/seek/bar", "i", "Go to bar"},
      {"/tavrin/click", "T/F or 1/0", "Click on / off"},
      {"/tavrin/part/select", "i (0-based)", "Go to part"},
      {"/tavrin/part/next", "", "Next part"},
      {"/tavrin/part/previous", "", "Previous part"},
      {"/tavrin/vamp", "T/F or 1/0", "Vamp the current part on / off"},
      {"/tavrin/vamp/toggle", "", "Vamp on / off"},
      {"/tavrin/vamp/count", "i (plays in all) or I (∞)", "Vamp the current part with a count"},
      {"/tavrin/command/<command id>", "i (a numbered command's)",
       "Any command of the key commands"},
  };
  return rows;
}

}  // namespace tavrin

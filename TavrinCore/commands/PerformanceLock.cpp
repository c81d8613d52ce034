#include "TavrinCore/commands/PerformanceLock.h"

#include <string_view>

#include "TavrinCore/commands/CommandTable.h"

namespace tavrin {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Refused when only the transport keys are to work on stage.
bool refusedForTransportOnly(const CommandID& id) {
  static const std::unordered_set<CommandID> refused{"mode.cycle", "mode.guide", "app.settings",
                                                     "app.key-commands", "band.sound-check"};
  return refused.count(id) > 0 || startsWith(id.rawValue, "track.mute-slot-") ||
         startsWith(id.rawValue, "track.solo-slot-");
}

}  // namespace

const std::unordered_set<CommandID>& PerformanceLock::allowed() {
  static const std::unordered_set<CommandID> ids{
      // Transport.
      "transport.toggle-play", "transport.play", "transport.stop", "transport.panic",
      "transport.midi-panic", "transport.top", "transport.go-to-position", "transport.go-to-bar",
      "transport.cancel-jump", "transport.back-to-song-tempo", "transport.tempo-up",
      "transport.tempo-down", "transport.tempo-up-fine", "transport.tempo-down-fine",
      "transport.tempo-nudge", "transport.tempo-nudge-cancel", "transport.tempo-fader",
      "transport.key-up", "transport.key-down", "transport.key-change-cancel",
      "transport.reset-set-clock",
      // Setlist and library.
      "setlist.previous", "setlist.next", "setlist.select", "setlist.select-part",
      "setlist.match-tempo", "setlist.match-key", "setlist.next-key-up", "setlist.next-key-down",
      "setlist.next-key-reset", "setlist.play-next", "library.play-next",
      // Views.
      "view.layout-show", "view.layout-dj", "view.layout-edit", "view.layout-custom",
      "view.performance", "view.theme-dark", "view.theme-light", "view.theme-system",
      // Parts.
      "part.previous", "part.next", "part.jump",
      // Modes.
      "mode.click", "mode.click-on", "mode.click-off", "mode.guide", "mode.vamp", "mode.vamp-on",
      "mode.vamp-off", "mode.vamp-part", "mode.vamp-count", "mode.vamp-part-count",
      "mode.vamp-more", "mode.vamp-fewer", "mode.vamp-infinite", "mode.cycle",
      "mode.live-crossfade", "mode.live-crossfade-length", "mode.crossfade-fader",
      "mode.crossfade-fader-release",
      // Application.
      "app.save", "app.settings", "app.about", "app.hide", "app.hide-others", "app.show-all",
      "app.quit", "app.minimize", "app.zoom-window", "app.bring-all-to-front", "app.close-window",
      "app.key-commands", "app.print-key-commands", "app.preflight",
      // Band.
      "band.message", "band.clear-message", "band.sound-check", "band.sound-check-previous",
      "band.sound-check-next", "band.sound-check-repeat", "band.sound-check-stop"};
  return ids;
}

bool PerformanceLock::allows(const CommandID& id, PerformanceKeys keys) {
  if (keys == PerformanceKeys::transportOnly && refusedForTransportOnly(id)) return false;
  if (allowed().count(id) > 0) return true;
  const std::string& raw = id.rawValue;
  if (startsWith(raw, "part.key-") || startsWith(raw, "track.mute-slot-") ||
      startsWith(raw, "track.solo-slot-")) {
    // Only the numbers the standard table defines.
    return CommandTable::all()[id] != nullptr;
  }
  return false;
}

}  // namespace tavrin

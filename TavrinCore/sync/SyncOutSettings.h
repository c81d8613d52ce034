#pragma once

namespace tavrin {

// What the sync output sends with a song: MIDI timecode and MIDI clock, each
// with its own offset. Carried by the transport configuration.
struct SyncOutSettings {
  bool mtcEnabled = false;
  double mtcOffsetSeconds = 0.0;
  bool clockEnabled = false;
  double clockOffsetSeconds = 0.0;

  bool operator==(const SyncOutSettings&) const = default;
};

}  // namespace tavrin

#pragma once

#include <cstdint>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/sync/ChaseSource.h"
#include "TavrinCore/sync/SyncOutSettings.h"
#include "TavrinCore/timebase/Quantization.h"

namespace tavrin {

// What a song sends to other gear while it plays (MTC, MIDI clock, LTC on an
// audio output) and which outside timecode it follows. Kept in the song file
// under "sync"; a show's rig may carry its own input half ("syncIn"), which
// then stands in for every song's.
//
// Every key is optional and a missing or null one takes its default; values
// that would make no sense on stage are bounded when read, so the renderer
// and the chase never see a level above full scale or a channel or
// threshold no device has.
struct SyncSettings {
  struct MIDIOut {
    bool enabled = false;
    double offsetMs = 0;

    static MIDIOut decode(const json::Reader& reader);
    json::Value encode() const;
    bool operator==(const MIDIOut&) const = default;
  };

  struct LTCOut {
    bool enabled = false;
    double offsetMs = 0;
    // Linear amplitude, 0 … 1.
    double level = 0.5;
    // Output channel of the device from 0; the first two carry the stems.
    int64_t channel = 2;

    static LTCOut decode(const json::Reader& reader);
    json::Value encode() const;
    bool operator==(const LTCOut&) const = default;
  };

  struct Output {
    MIDIOut mtc;
    MIDIOut midiClock;
    LTCOut ltc;

    // What the sync-out scheduler needs: offsets in seconds.
    SyncOutSettings schedulerSettings() const;

    static Output decode(const json::Reader& reader);
    json::Value encode() const;
    bool operator==(const Output&) const = default;
  };

  struct Input {
    ChaseSource source = ChaseSource::off;
    int64_t ltcChannel = 0;
    double mtcOffsetMs = 0;
    double ltcOffsetMs = 0;
    int64_t freewheelFrames = 30;
    double locateThresholdMs = 40;
    double driftThresholdMs = 1;
    Quantization correction = Quantization::bar();

    static Input decode(const json::Reader& reader);
    json::Value encode() const;
    bool operator==(const Input&) const = default;
  };

  // Bounds applied when reading. An offset of a minute, a channel number of
  // 1,023 or a freewheel of an hour of frames is more than any rig uses.
  static constexpr double maxOffsetMs = 60'000;
  static constexpr double maxThresholdMs = 60'000;
  static constexpr int64_t maxChannel = 1023;
  static constexpr int64_t maxFreewheelFrames = 30 * 3600;

  Output out;
  Input in;

  // Throws the reader's Error for a value of the wrong type or an unknown
  // chase source: the song is then unreadable.
  static SyncSettings decode(const json::Reader& reader);
  json::Value encode() const;
  bool operator==(const SyncSettings&) const = default;
};

}  // namespace tavrin

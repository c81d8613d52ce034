#pragma once

#include <cstdint>
#include <memory>

#include "TavrinCore/placement/GainEnvelopeTable.h"
#include "TavrinCore/sync/SyncOutSettings.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/transport/MIDIMarkerTable.h"
#include "TavrinCore/transport/MixBox.h"

namespace tavrin {

// Everything about the current song that the render thread needs beyond plain
// numbers, in one immutable object handed over through the configuration
// slot. The main side keeps it alive until the acknowledgements show the
// renderer no longer uses it.
class TransportConfig {
 public:
  struct Fields {
    int64_t id = 0;
    double sampleRate = 48000.0;
    TempoMap tempoMap;
    TimecodeDomain timecode;
    SyncOutSettings sync;
    bool ltcEnabled = false;
    float ltcLevel = 0.0f;
    double ltcOffsetSeconds = 0.0;
    int64_t ltcChannel = 0;
    // Installing it breaks the timeline: clocks re-anchor.
    bool discontinuity = false;
    double presentationLatencySeconds = 0.0;
    std::shared_ptr<const MIDIMarkerTable> midiMarkers;
    std::shared_ptr<const GainEnvelopeTable> envelopes;
    // The song's mix graph, or none when its stems mix plainly.
    std::shared_ptr<MixBox> mix;
  };

  explicit TransportConfig(Fields fields) : f_(std::move(fields)) {}
  TransportConfig(const TransportConfig&) = delete;
  TransportConfig& operator=(const TransportConfig&) = delete;

  int64_t id() const { return f_.id; }
  double sampleRate() const { return f_.sampleRate; }
  const TempoMap& tempoMap() const { return f_.tempoMap; }
  const TimecodeDomain& timecode() const { return f_.timecode; }
  const SyncOutSettings& sync() const { return f_.sync; }
  bool ltcEnabled() const { return f_.ltcEnabled; }
  float ltcLevel() const { return f_.ltcLevel; }
  double ltcOffsetSeconds() const { return f_.ltcOffsetSeconds; }
  int64_t ltcChannel() const { return f_.ltcChannel; }
  bool discontinuity() const { return f_.discontinuity; }
  double presentationLatencySeconds() const { return f_.presentationLatencySeconds; }
  const MIDIMarkerTable* midiMarkers() const { return f_.midiMarkers.get(); }
  const GainEnvelopeTable* envelopes() const { return f_.envelopes.get(); }
  MixBox* mix() const { return f_.mix.get(); }
  const std::shared_ptr<MixBox>& mixHandle() const { return f_.mix; }

 private:
  Fields f_;
};

}  // namespace tavrin

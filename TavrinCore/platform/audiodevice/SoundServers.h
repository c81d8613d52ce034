#pragma once

#include <vector>

#include "TavrinCore/platform/audiodevice/RtPort.h"

namespace tavrin::audiodevice {

// The devices a running sound server offers: the sinks and sources of a
// PulseAudio server (PipeWire's included), or the clients with audio ports
// of a JACK server. Empty, quietly and at once, when the server is not
// running; it is never started on our behalf.
std::vector<RtPort> listServerPorts(Backend backend);

}  // namespace tavrin::audiodevice

#pragma once

#include <vector>

#include "TavrinCore/platform/audiodevice/RtPort.h"

namespace tavrin::audiodevice {

// The devices a running sound server offers: the sinks and sources of a
// PulseAudio server (PipeWire's included), or the clients with audio ports
// of a JACK server. Empty, quietly and at once, when the server is not
// running; it is never started on our behalf.
std::vector<RtPort> listServerPorts(Backend backend);

// JACK's client library writes to the server's socket without guarding
// against a server that has died; the broken pipe would end the process, and
// the show with it. Called before talking to a JACK server: a broken pipe is
// then reported as a failed write. A handler the application set stays.
void ignoreBrokenPipes();

}  // namespace tavrin::audiodevice

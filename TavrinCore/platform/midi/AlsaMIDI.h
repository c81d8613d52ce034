#pragma once

#include <memory>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/midi/MIDISystem.h"

namespace tavrin {

// The ALSA sequencer as the MIDI system; none when /dev/snd/seq cannot be
// opened (no sound modules, a container, CI).
std::unique_ptr<MIDISystem> openAlsaMIDISystem(const HostClock& clock);

}  // namespace tavrin

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::audiodevice {

// Where an RtAudio device lives: a sound card opened directly, or a sound
// server that owns the card (PulseAudio or PipeWire's PulseAudio server, JACK).
enum class Backend { alsa, pulse, jack };

// One device of a sound card or a sound server, as it was listed.
struct RtPort {
  Backend backend = Backend::alsa;
  // The same across restarts, and never the same for two backends:
  // "hw:CARD=id,DEV=n", "pulse:<name>", "jack:<name>".
  std::string uid;
  std::string name;  // shown to people
  // How the backend names the device, to find it again when a stream opens:
  // the start of RtAudio's name for ALSA (RtAudio appends the PCM's own
  // name), the sink's or source's name for PulseAudio, the client's name for
  // JACK (taking the given occurrence when RtAudio lists two under one name).
  std::string rtName;
  int rtOccurrence = 0;
  uint32_t inputChannels = 0;
  uint32_t outputChannels = 0;
  // The rates a stream may run at, ascending. A sound card takes any rate
  // between the two ends; a sound server only the listed ones.
  std::vector<double> rates;
  bool anyRateBetween = false;
  double minRate = 0, maxRate = 0;
  double rate = 48000;  // the rate a new stream starts at
  // IO buffer range in frames (a JACK server fixes one size for everybody).
  double minBuffer = 0, maxBuffer = 0;
  uint32_t buffer = 512;  // the IO buffer a new stream starts with
  bool isDefaultOutput = false;

  bool operator==(const RtPort&) const = default;
};

}  // namespace tavrin::audiodevice

#pragma once

// Texts of the MIDI layer: names of the calls whose failure a MIDIError
// reports, and the name given to an endpoint without one.
namespace tavrin::texts::midiSystem {

inline constexpr const char* kClientCreate = "MIDIClientCreate";
inline constexpr const char* kSourceCreate = "MIDISourceCreate";
inline constexpr const char* kDestinationCreate = "MIDIDestinationCreate";
inline constexpr const char* kOutputPortCreate = "MIDIOutputPortCreate";
inline constexpr const char* kInputPortCreate = "MIDIInputPortCreate";
inline constexpr const char* kFailedStart = " failed (";
inline constexpr const char* kFailedEnd = ")";

// An endpoint whose name cannot be read: "MIDI " and its reference.
inline constexpr const char* kUnnamedEndpoint = "MIDI ";

// The sequencer client that only lists endpoints.
inline constexpr const char* kListingClient = "Pellion Devices";

// Thread names.
inline constexpr const char* kReceiveThread = "Tavrin MIDI in";
inline constexpr const char* kLoopbackThread = "Tavrin MIDI loop";

}  // namespace tavrin::texts::midiSystem

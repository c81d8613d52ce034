#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/DisplayKind.h"
#include "TavrinCore/song/MIDIMessage.h"

namespace tavrin {

// What an action marker does when playback reaches it.
struct MarkerAction {
  struct Stop {
    bool operator==(const Stop&) const = default;
  };
  struct GoToBar {
    int64_t bar = 1;
    int64_t beat = 1;  // counted from 1
    bool operator==(const GoToBar&) const = default;
  };
  struct GoToPart {
    Uuid part;
    bool operator==(const GoToPart&) const = default;
  };
  struct GoToSong {
    int64_t index = 0;  // setlist entry, counted from 0
    bool operator==(const GoToSong&) const = default;
  };
  struct NextSong {
    bool operator==(const NextSong&) const = default;
  };
  struct StopGoToBar {
    int64_t bar = 1;
    int64_t beat = 1;
    bool operator==(const StopGoToBar&) const = default;
  };
  struct Vamp {
    Uuid part;
    std::optional<int64_t> count;  // passes; none loops until switched off
    bool operator==(const Vamp&) const = default;
  };
  struct RepeatBars {
    int64_t fromBar = 1;
    int64_t throughBar = 1;  // included
    int64_t count = 2;       // plays in all
    bool operator==(const RepeatBars&) const = default;
  };
  struct VampOff {
    bool operator==(const VampOff&) const = default;
  };
  struct Midi {
    MIDIMessage message;
    bool operator==(const Midi&) const = default;
  };
  struct Osc {
    std::string host;
    int64_t port = 0;
    std::string address;
    std::string arguments;  // as written; read into OSC values when sent
    // Host and port as read from the file are kept unchanged so nothing is
    // lost, but a message is only ever sent when the host is an IP literal or
    // a host name and the port is 1-65535.
    bool isUsable() const;
    bool operator==(const Osc&) const = default;
  };
  struct Display {
    std::string player;
    std::optional<DisplayKind> kind;  // none: back to the player's usual display
    bool operator==(const Display&) const = default;
  };

  std::variant<Stop, GoToBar, GoToPart, GoToSong, NextSong, StopGoToBar, Vamp, RepeatBars, VampOff,
               Midi, Osc, Display>
      value;

  bool isTransportAction() const;
  // For a vamp: present, holding its count (none when endless); for a repeat:
  // present, holding its count; otherwise none.
  std::optional<std::optional<int64_t>> loopCount() const;

  static MarkerAction decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const MarkerAction&) const = default;
};

}  // namespace tavrin

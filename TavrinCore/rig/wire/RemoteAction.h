#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/osc/OSCPacket.h"

namespace tavrin {

// What a satellite's remote panel or any OSC controller may ask the rig to do.
struct RemoteAction {
  enum class Kind {
    selectSong,
    goToBar,
    click,
    jumpToPart,
    vamp,
    vampCount,
    command,
    play,
    stop,
    toggle,
    top,
    nextSong,
    previousSong,
    panic,
    cancelJump,
    midiPanic,
    nextPart,
    previousPart,
    vampToggle,
  };
  Kind kind = Kind::play;
  int64_t number = 0;            // selectSong, goToBar, jumpToPart
  bool flag = false;             // click, vamp
  std::optional<int64_t> count;  // vampCount (none: endless), command's number
  std::string id;                // command

  static constexpr const char* addressPrefix = "/tavrin";
  static constexpr const char* commandPrefix = "/tavrin/command/";

  static RemoteAction simple(Kind k) { return RemoteAction{k, 0, false, std::nullopt, {}}; }
  static RemoteAction command(std::string id, std::optional<int64_t> number) {
    return RemoteAction{Kind::command, 0, false, number, std::move(id)};
  }

  static std::optional<RemoteAction> parse(const OSCMessage& message);
  OSCMessage oscMessage() const;
  std::string label() const;

  struct DocumentedAddress {
    const char* address;
    const char* arguments;
    const char* label;
  };
  static const std::vector<DocumentedAddress>& documentedAddresses();

  bool operator==(const RemoteAction&) const = default;
};

}  // namespace tavrin

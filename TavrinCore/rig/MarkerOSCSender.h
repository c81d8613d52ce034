#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TavrinCore/osc/OSCUDPClient.h"
#include "TavrinCore/song/MarkerAction.h"

namespace tavrin {

// The arguments text of a marker's OSC action as OSC values: words split at
// blanks; a whole 32-bit decimal integer is "i", else a number "f", else
// "true"/"T" and "false"/"F" flags, else the word as a string.
std::vector<OSCValue> oscArguments(const std::string& text);

// Sends the OSC actions of markers: one client per "host:port", made on first
// use. A song file can name any number of destinations, and each client holds
// a socket, so at most `maxClients` are kept: the least recently used one goes
// first. Main thread.
class MarkerOSCSender {
 public:
  static constexpr size_t maxClients = 32;

  explicit MarkerOSCSender(const HostClock& clock = SystemHostClock::shared()) : clock_(clock) {}

  // False (nothing sent) when the action's host or port is not usable.
  bool send(const MarkerAction::Osc& action);
  size_t clientCount() const { return clients_.size(); }

 private:
  const HostClock& clock_;
  struct Client {
    std::unique_ptr<OSCUDPClient> client;
    uint64_t lastUse = 0;
  };
  std::map<std::string, Client> clients_;
  uint64_t uses_ = 0;
};

}  // namespace tavrin

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/rig/wire/RemoteAction.h"
#include "TavrinCore/rig/wire/RigClock.h"

namespace tavrin {

class SyncOut;

// What the rig and its satellites read of the engine, panic and remote actions.
class EngineRig : public EngineCollaborator {
 public:
  EngineRig(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // The clock satellites follow, built fresh from one poll. Revisions and
  // sequences stay 0 for the rig server to stamp.
  RigClock rigClock();
  // The song second heard at a host time.
  double heardSeconds(int64_t atHostNs) const;

  // Stops the transport and everything that keeps the show going, sends the
  // MIDI panic and releases the keyboard sound.
  void panic();
  // Only the MIDI panic.
  void midiPanic();
  // Where marker actions' MIDI goes; the name selected, none without a MIDI
  // output or for id 0.
  std::optional<std::string> selectActionsDestination(int64_t id, const std::string& name);
  // A remote action from a satellite, already checked by the rig server.
  void perform(const RemoteAction& action);

 private:
  // Seeks to the start of a bar as shown, held inside the song.
  void goToBar(int64_t bar);
  // The engine's sync output; none when MIDI could not be set up.
  SyncOut* syncOut() const;
};

}  // namespace tavrin

#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/engine/SyncIn.h"
#include "TavrinCore/engine/SyncOut.h"
#include "TavrinCore/sync/MIDISyncInput.h"
#include "TavrinCore/sync/MIDISyncOutput.h"
#include "TavrinCore/sync/SyncSettings.h"
#include "TavrinCore/transport/ChaseController.h"

namespace tavrin {

// Sync out and in, timecode chase and the timecode plan.
class EngineSync : public EngineCollaborator {
 public:
  EngineSync(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}
  ~EngineSync();

  // Makes the MIDI sync output and input and starts the sender and chase
  // threads. A MIDI piece the system refuses is logged and left out; the
  // threads start all the same.
  void start();
  // Joins both threads; a chase action posted to the main queue before
  // finds no engine afterwards and does nothing.
  void teardown();

  // What the chase thread calls with each action: a hop to the main queue.
  std::function<void(const ChaseAction&)> actionHandler();

  SyncOut* syncOut() { return syncOut_.get(); }
  SyncIn* syncIn() { return syncIn_.get(); }
  MIDISyncOutput* midiOutput() { return midiOut_.get(); }
  MIDISyncInput* midiInput() { return midiIn_.get(); }

  // Carries a chase action out on the main thread: keeps its fire time far
  // enough ahead of the renderer, sends it, follows it in the engine's state
  // and logs it.
  void chase(const ChaseAction& action);
  // The chase settings in force for the published song: the show's rig's
  // own when the open setlist has one, else the song's.
  SyncSettings::Input syncInputInForce() const;

  // What the chase thread needs of the current song, the output and the
  // settings in force; the show's placement of songs (stretches, chained
  // song) is left at its defaults until the timecode plan is worked out here.
  SyncIn::Context syncInContext() const;
  // Hands the chase thread a fresh context when the settings in force chase.
  void updateSyncInContext();

  // Render buffers a chase action must lie ahead of the renderer.
  static constexpr int64_t leadBuffers = 3;

 private:
  void chaseTo(const ChaseAction& action, const TransportStatus& status);
  void chaseStop(const TransportStatus& status);
  bool sent(int64_t dropped);

  std::unique_ptr<MIDISyncOutput> midiOut_;
  std::unique_ptr<SyncOut> syncOut_;
  std::unique_ptr<MIDISyncInput> midiIn_;
  std::unique_ptr<SyncIn> syncIn_;
  bool busyLogged_ = false;
};

}  // namespace tavrin

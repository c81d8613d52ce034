#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TavrinCore/mapping/MIDIMappingRouter.h"
#include "TavrinCore/midi/MIDIControlInput.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/Published.h"
#include "TavrinCore/platform/midi/MIDISystem.h"

namespace tavrin {

// The command hub's MIDI control: keeps the MIDI control input running while
// something needs it (a MIDI binding in the resolution, a MIDI learn, the
// key-commands window's monitoring), hands its events to the mapping router
// on the main queue, keeps this computer's source choices and logs what it
// listens to. Main thread only.
class MIDIControlHub {
 public:
  // What the hub takes from the engine and the settings.
  struct Wiring {
    // The sync output's sent log; none without an engine.
    std::function<MIDISentLog*()> echoLog;
    // Our outputs with their roles: the sync destination ("Sends"), then
    // every marker-action destination ("Actions out").
    std::function<std::vector<std::pair<MIDIEndpointRef, std::string>>()> outputs;
    // Unique ids of our own virtual sources (the sync source).
    std::function<std::set<int32_t>()> ownSources;
    // The stored source choices (user defaults "midiControlFrom").
    std::function<std::optional<std::string>()> readPrefs;
    std::function<void(const std::string&)> writePrefs;
    // A line for the engine log.
    std::function<void(const std::string&)> log;
  };

  MIDIControlHub(MIDISystem& system, MainQueue& queue, MIDIMappingRouter& router, Wiring wiring);
  ~MIDIControlHub();

  // Something needs MIDI control (true) or may no longer (false: the input
  // stops one second later if by then nothing needs it).
  void setListening(bool needed);
  // Whether anything needs MIDI control now.
  bool isNeeded() const;
  bool isRunning() const { return input_ && input_->isRunning(); }

  // The control plan shown in the settings.
  std::vector<MIDIControlSource> currentSources() const;
  // Switches one source on or off, stores the choice and reconnects.
  void setSource(const MIDISourceName& source, bool enabled);
  // Reconnects when our outputs changed (sync or action destinations).
  void outputsChanged();

  MIDIControlInput* input() { return input_.get(); }

  // The sources listened to now.
  Published<std::vector<MIDISourceName>> sources;

 private:
  void logListening(const std::vector<MIDISourceName>& connected);
  std::map<int32_t, std::string> sharing() const;

  MIDISystem& system_;
  MainQueue& queue_;
  MIDIMappingRouter& router_;
  Wiring wiring_;
  std::unique_ptr<MIDIControlInput> input_;
  std::shared_ptr<MIDIControlHub*> alive_;
};

}  // namespace tavrin

#include "TavrinCore/shell/AppRig.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/midi/MIDINoteInput.h"
#include "TavrinCore/platform/midi/MIDITypes.h"
#include "TavrinCore/shell/CommandHub.h"

namespace tavrin::app {

AppRig::AppRig(CommandHub& hub, MainQueue& queue, MIDISystem& midi)
    : hub_(hub), queue_(queue), midi_(midi) {}

AppRig::~AppRig() {
  *alive_ = false;
  // No batch reaches the keyboard sound once the input is gone.
  chordInput_.reset();
}

void AppRig::launchIfNeeded(const std::shared_ptr<MultitrackEngine>& target) {
  if (launched || !target) return;
  launched = true;
  engine = target;
  if (launchSteps != nullptr) launchSteps->run(*target, hub_);
  hub_.openQueuedFiles();
}

std::optional<std::string> AppRig::setChordInput(int32_t source) {
  if (source != 0 && !chordInput_) {
    try {
      chordInput_ = std::make_unique<MIDINoteInput>(midi_, queue_);
    } catch (const MIDIError&) {
      // The system refused a client: the chord keyboard stays silent.
      chordInput_.reset();
    }
    if (chordInput_) {
      auto target = engine.lock();
      KeyboardSynth* synth = target ? &target->renderer().keyboard : nullptr;
      std::weak_ptr<bool> alive = alive_;
      MainQueue* queue = &queue_;
      AppRig* self = this;
      // MIDI receive thread: the keyboard sounds at once; the recorder gets
      // the batch on the main thread.
      chordInput_->onEvents = [synth, alive, queue, self](const NoteBatch& batch) {
        if (synth) synth->push(batch);
        queue->post([alive, self, batch] {
          if (alive.expired() || !self->recordChordNotes) return;
          self->recordChordNotes(batch);
        });
      };
    }
  }
  std::optional<std::string> name;
  if (chordInput_) name = chordInput_->connect(source);
  chordSourceName = name;
  if (chordSourceChanged) chordSourceChanged(name);
  return name;
}

}  // namespace tavrin::app

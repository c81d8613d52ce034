#include "TavrinCore/mapping/MIDIControlHub.h"

#include "TavrinCore/midi/Texts.h"

namespace tavrin {

namespace t = texts::midi;

MIDIControlHub::MIDIControlHub(MIDISystem& system, MainQueue& queue, MIDIMappingRouter& router,
                               Wiring wiring)
    : system_(system),
      queue_(queue),
      router_(router),
      wiring_(std::move(wiring)),
      alive_(std::make_shared<MIDIControlHub*>(this)) {}

MIDIControlHub::~MIDIControlHub() {
  alive_.reset();
  input_.reset();
}

bool MIDIControlHub::isNeeded() const {
  return router_.resolution().hasMIDI() || router_.isLearning.value() || router_.monitoring.value();
}

std::map<int32_t, std::string> MIDIControlHub::sharing() const {
  if (!wiring_.outputs) return {};
  return MIDIControlInput::sourcesSharingDevices(system_, wiring_.outputs());
}

void MIDIControlHub::logListening(const std::vector<MIDISourceName>& connected) {
  if (!wiring_.log) return;
  std::string line = t::kListeningStart;
  line += connected.size() == 1 ? std::string(t::kOneSource)
                                : std::to_string(connected.size()) + t::kSources;
  if (!connected.empty()) {
    line += " (";
    for (size_t i = 0; i < connected.size(); ++i) line += (i ? ", " : "") + connected[i].name;
    line += ")";
  }
  wiring_.log(line);
}

void MIDIControlHub::setListening(bool needed) {
  if (needed) {
    if (input_ && input_->isRunning()) return;
    if (!input_) {
      try {
        input_ = std::make_unique<MIDIControlInput>(system_, queue_, t::kControlClient);
      } catch (const MIDIError& error) {
        if (wiring_.log)
          wiring_.log(t::kControlFailedStart + error.message() + t::kControlFailedEnd);
        return;
      }
    }
    std::weak_ptr<MIDIControlHub*> weak = alive_;
    MainQueue* queue = &queue_;
    input_->onEvents = [weak, queue](const MIDIControlInput::Events& events) {
      // The receive thread: the router runs on the main thread.
      CommandDispatcher::onMainRunLoop(*queue, [weak, events] {
        if (auto alive = weak.lock()) (*alive)->router_.handle(events);
      });
    };
    input_->sharingOutputs = [this] { return sharing(); };
    input_->prefs = MacMIDIPrefs::fromData(wiring_.readPrefs ? wiring_.readPrefs() : std::nullopt);
    input_->setEchoLog(wiring_.echoLog ? wiring_.echoLog() : nullptr);
    input_->onSourcesChanged = [this](const std::vector<MIDISourceName>& connected) {
      router_.forgetControllers();
      sources.set(connected);
      logListening(connected);
    };
    input_->onLog = wiring_.log;
    const auto connected =
        input_->start(wiring_.ownSources ? wiring_.ownSources() : std::set<int32_t>{});
    sources.set(connected);
    logListening(connected);
    return;
  }
  if (!input_ || !input_->isRunning()) return;
  std::weak_ptr<MIDIControlHub*> weak = alive_;
  queue_.after(1.0, [weak] {
    const auto alive = weak.lock();
    if (!alive) return;
    MIDIControlHub& self = **alive;
    if (!self.input_ || !self.input_->isRunning() || self.isNeeded()) return;
    self.input_->stop();
    self.router_.forgetControllers();
    self.sources.set({});
    if (self.wiring_.log) self.wiring_.log(t::kStopped);
  });
}

std::vector<MIDIControlSource> MIDIControlHub::currentSources() const {
  if (input_ && input_->isRunning()) return input_->plan();
  return MIDIControlInput::plan(
      MIDIControlInput::allSources(system_),
      wiring_.ownSources ? wiring_.ownSources() : std::set<int32_t>{}, sharing(),
      MacMIDIPrefs::fromData(wiring_.readPrefs ? wiring_.readPrefs() : std::nullopt));
}

void MIDIControlHub::setSource(const MIDISourceName& source, bool enabled) {
  auto prefs = MacMIDIPrefs::fromData(wiring_.readPrefs ? wiring_.readPrefs() : std::nullopt);
  prefs.set(source, enabled);
  if (wiring_.writePrefs) wiring_.writePrefs(prefs.data());
  if (input_) {
    input_->prefs = prefs;
    input_->reconnect();
  }
}

void MIDIControlHub::outputsChanged() {
  std::weak_ptr<MIDIControlHub*> weak = alive_;
  queue_.post([weak] {
    if (auto alive = weak.lock(); alive && (*alive)->input_) (*alive)->input_->reconnect();
  });
}

}  // namespace tavrin

#include "TavrinCore/mapping/MIDIMappingRouter.h"

namespace tavrin {

namespace {

MIDIMappingRouter::ControllerKey keyOf(int controller, int channel, int32_t sourceID,
                                       const std::string& sourceName) {
  return {sourceID, sourceID == 0 ? sourceName : std::string(), channel, controller};
}

std::optional<int> find(const std::unordered_map<MIDIMappingRouter::ControllerKey, int,
                                                 MIDIMappingRouter::ControllerKeyHash>& map,
                        const MIDIMappingRouter::ControllerKey& key) {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// The learn hold is measured with half a millisecond of slack so that a check
// scheduled exactly at the hold is not missed by rounding.
constexpr double kHoldSlack = 0.0005;
constexpr double kCheckDelay = 0.005;

}  // namespace

size_t MIDIMappingRouter::ControllerKeyHash::operator()(const ControllerKey& k) const {
  size_t h = std::hash<int32_t>{}(k.sourceID);
  h ^= std::hash<std::string>{}(k.sourceName) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= std::hash<int>{}(k.channel * 128 + k.controller) + 0x9e3779b97f4a7c15ULL + (h << 6) +
       (h >> 2);
  return h;
}

MIDIMappingRouter::MIDIMappingRouter(MappingResolution resolution, CommandDispatcher& dispatcher,
                                     MainQueue& queue, const HostClock& clock)
    : resolution_(std::move(resolution)),
      dispatcher_(dispatcher),
      queue_(queue),
      clock_(clock),
      self_(std::make_shared<MIDIMappingRouter*>(this)) {}

MIDIMappingRouter::~MIDIMappingRouter() = default;

double MIDIMappingRouter::now() const {
  return static_cast<double>(clock_.nowNanos()) / 1e9;
}

std::optional<int> MIDIMappingRouter::lastValue(int controller, int channel, int32_t sourceID,
                                                const std::string& sourceName) const {
  return find(values_, keyOf(controller, channel, sourceID, sourceName));
}

std::optional<int> MIDIMappingRouter::lastHeard(int controller, int channel, int32_t sourceID,
                                                const std::string& sourceName) const {
  return find(heard_, keyOf(controller, channel, sourceID, sourceName));
}

void MIDIMappingRouter::learn(const CommandID& command, std::optional<bool> anyProgram,
                              std::function<void(const MIDITrigger&)> onLearned) {
  Learning l;
  l.command = command;
  l.anyProgram = anyProgram.value_or(MappingResolution::numbered().count(command) > 0);
  l.fader = MappingResolution::continuous().count(command) > 0;
  l.onLearned = std::move(onLearned);
  learning_ = std::move(l);
  learningCommand.set(command);
  isLearning.setIfChanged(true);
}

void MIDIMappingRouter::cancelLearning() {
  learning_.reset();
  learningCommand.set(std::nullopt);
  isLearning.setIfChanged(false);
}

void MIDIMappingRouter::endLearn(MIDITrigger trigger) {
  auto done = std::move(learning_->onLearned);
  learning_.reset();
  learningCommand.set(std::nullopt);
  isLearning.setIfChanged(false);
  if (done) done(trigger);
}

void MIDIMappingRouter::takePendingIfHeld() {
  if (!learning_ || !learning_->pending) return;
  if (now() - learning_->pending->at >= learnHold - kHoldSlack)
    endLearn(learning_->pending->trigger);
}

std::vector<CommandInvocation> MIDIMappingRouter::handle(
    const std::vector<MIDIControlEvent>& events) {
  std::vector<CommandInvocation> out;
  for (const auto& e : events) {
    auto ran = process(e);
    out.insert(out.end(), ran.begin(), ran.end());
  }
  if (!events.empty()) requestPublication();
  return out;
}

std::vector<CommandInvocation> MIDIMappingRouter::process(const MIDIControlEvent& e) {
  takePendingIfHeld();
  ++eventsReceived_;
  pendingEvent_ = e;

  std::optional<int> previous, heard;
  if (e.kind == MIDIControlEvent::Kind::controlChange) {
    ControllerKey key = keyOf(e.number, e.channel, e.sourceID, e.sourceName);
    previous = find(values_, key);
    heard = find(heard_, key);
    values_[key] = e.value;
    heard_[key] = e.value;
  }

  // An event may arrive from a run loop that a MIDI-triggered command runs
  // (a modal panel): it is dropped, never queued for later.
  if (depth_ > 0 || dispatcher_.activeRoute() == CommandDispatcher::Route::midi) {
    ++droppedWhileBusy_;
    return {};
  }
  struct Depth {
    int& d;
    explicit Depth(int& depth) : d(depth) { ++d; }
    ~Depth() { --d; }
  } depth(depth_);

  if (learning_) {
    feedLearn(e, previous, heard);
    return {};
  }

  std::vector<CommandInvocation> ran;
  const int64_t nowNs = clock_.nowNanos();
  for (const auto& inv : resolution_.invocations(e, previous)) {
    if (dispatcher_.perform(inv, e.hostNs, nowNs, static_cast<double>(nowNs) / 1e9))
      ran.push_back(inv);
  }
  performedCount_ += static_cast<int64_t>(ran.size());
  return ran;
}

void MIDIMappingRouter::feedLearn(const MIDIControlEvent& e, std::optional<int> previous,
                                  std::optional<int> heard) {
  Learning& l = *learning_;
  const bool isCC = e.kind == MIDIControlEvent::Kind::controlChange;
  std::optional<MIDITrigger> candidate =
      l.fader ? MIDITrigger::learnedFader(e) : MIDITrigger::learned(e, previous, l.anyProgram);
  ControllerKey key = keyOf(e.number, e.channel, e.sourceID, e.sourceName);

  if (isCC && !l.fader) {
    // A controller that repeats its value within the hold chatters: it is
    // left out for the rest of this learn.
    if (l.pending && l.pending->key == key && l.pending->value == e.value) {
      l.pending.reset();
      l.chatter.insert(key);
    }
    if (l.chatter.count(key)) candidate.reset();
  }
  if (isCC && candidate) {
    int anchor;
    if (l.fader) {
      auto [it, added] = l.anchors.try_emplace(key, heard.value_or(e.value));
      anchor = it->second;
    } else {
      anchor = previous.value_or(heard.value_or(0));
    }
    if (!MIDITrigger::isLearnableMove(e.value, anchor, heard)) candidate.reset();
  }
  if (!candidate) return;
  if (l.anyProgram && !candidate->takesNumber()) return;

  if (isCC && !l.fader && learnHold > 0) {
    l.pending = Pending{key, *candidate, e.value, now()};
    std::weak_ptr<MIDIMappingRouter*> weak = self_;
    queue_.after(learnHold + kCheckDelay, [weak] {
      if (auto self = weak.lock()) (*self)->takePendingIfHeld();
    });
    return;
  }
  endLearn(*candidate);
}

void MIDIMappingRouter::requestPublication() {
  const double t = now();
  if (t - lastPublish_ >= publishInterval) {
    publish(t);
    return;
  }
  if (publishScheduled_) return;
  publishScheduled_ = true;
  std::weak_ptr<MIDIMappingRouter*> weak = self_;
  queue_.after(lastPublish_ + publishInterval - t, [weak] {
    if (auto self = weak.lock()) {
      (*self)->publishScheduled_ = false;
      (*self)->publish((*self)->now());
    }
  });
}

void MIDIMappingRouter::publish(double at) {
  lastPublish_ = at;
  lastEvent.setIfChanged(pendingEvent_);
  activity.setIfChanged(eventsReceived_);
}

}  // namespace tavrin

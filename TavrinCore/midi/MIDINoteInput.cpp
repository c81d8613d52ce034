#include "TavrinCore/midi/MIDINoteInput.h"

#include <algorithm>

#include "TavrinCore/midi/Texts.h"

namespace tavrin {

MIDINoteInput::MIDINoteInput(MIDISystem& system, MainQueue& mainQueue)
    : system_(system), mainQueue_(mainQueue), alive_(std::make_shared<MIDINoteInput*>(this)) {
  std::weak_ptr<MIDINoteInput*> weak = alive_;
  MainQueue* queue = &mainQueue_;
  client_ = system_.createClient(texts::midi::kChordsClient, [weak, queue] {
    // A system thread: reconnect on the main queue with the same selection.
    queue->post([weak] {
      if (auto alive = weak.lock()) (*alive)->reconnect();
    });
  });
  port_ = client_->createInputPort(texts::midi::kChordsPort,
                                   [this](const MIDIEventList& list) { receive(list); });
}

MIDINoteInput::~MIDINoteInput() {
  alive_.reset();
  for (const MIDIEndpointRef source : connected_) client_->disconnectSource(port_, source);
  client_.reset();
}

std::optional<std::string> MIDINoteInput::connect(int32_t selection) {
  selection_ = selection;
  return reconnect();
}

std::optional<std::string> MIDINoteInput::reconnect() {
  for (const MIDIEndpointRef source : connected_) client_->disconnectSource(port_, source);
  connected_.clear();
  if (selection_ == 0) return std::nullopt;
  if (selection_ == everySource) {
    for (const auto& source : system_.sources()) {
      // Our own sources carry clock, timecode and marker notes, never a
      // player's keys.
      if (source.own) continue;
      if (client_->connectSource(port_, source.ref)) connected_.push_back(source.ref);
    }
    return texts::midi::kEverySourceStart + std::to_string(connected_.size()) +
           texts::midi::kEverySourceEnd;
  }
  const auto source = system_.endpointWithID(selection_);
  if (!source || !source->isSource) return std::nullopt;
  if (!client_->connectSource(port_, source->ref)) return std::nullopt;
  connected_.push_back(source->ref);
  return system_.endpointName(source->ref);
}

void MIDINoteInput::receive(const MIDIEventList& list) {
  const int64_t now = system_.clock().nowNanos();
  std::vector<MIDINoteEvent> events;
  for (const auto& packet : list.packets) {
    const int64_t hostNs = packet.hostNs != 0 ? packet.hostNs : now;
    const size_t count = std::min<size_t>(packet.wordCount, packet.words.size());
    for (size_t i = 0; i < count; ++i) {
      messagesReceived_.fetch_add(1);
      // The second word of an exclusive packet is data, not a message.
      if (i > 0) continue;
      if (auto event = MIDINoteEvent::parse(packet.words[i], hostNs)) events.push_back(*event);
    }
  }
  if (!events.empty() && onEvents) onEvents(events);
}

}  // namespace tavrin

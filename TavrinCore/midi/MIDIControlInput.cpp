#include "TavrinCore/midi/MIDIControlInput.h"

#include <algorithm>

#include "TavrinCore/midi/Texts.h"

namespace tavrin {

MIDIControlInput::MIDIControlInput(MIDISystem& system, MainQueue& mainQueue,
                                   const std::string& clientName)
    : system_(system), mainQueue_(mainQueue), alive_(std::make_shared<MIDIControlInput*>(this)) {
  std::weak_ptr<MIDIControlInput*> weak = alive_;
  client_ = system_.createClient(clientName, [weak] {
    // A system thread: only hand the work to the main queue.
    if (auto alive = weak.lock()) (*alive)->setupChanged();
  });
  port_ = client_->createInputPort(texts::midi::kControlPort,
                                   [this](const MIDIEventList& list) { receive(list); });
}

MIDIControlInput::~MIDIControlInput() {
  alive_.reset();
  for (const MIDIEndpointRef source : connected_) client_->disconnectSource(port_, source);
  // Closing the client ends its receive calls before the members go.
  client_.reset();
}

void MIDIControlInput::setupChanged() {
  std::weak_ptr<MIDIControlInput*> weak = alive_;
  mainQueue_.post([weak] {
    const auto alive = weak.lock();
    if (!alive) return;
    MIDIControlInput& self = **alive;
    if (!self.running_) return;
    auto sources = self.connect();
    // A setup change reconnects every time but reports only a change.
    if (sources != self.lastSources_) {
      self.lastSources_ = std::move(sources);
      if (self.onSourcesChanged) self.onSourcesChanged(self.lastSources_);
    }
  });
}

std::vector<MIDISourceName> MIDIControlInput::start(std::set<int32_t> excluding) {
  excluded_ = std::move(excluding);
  running_ = true;
  lastSources_ = connect();
  return lastSources_;
}

void MIDIControlInput::stop() {
  running_ = false;
  for (const MIDIEndpointRef source : connected_) client_->disconnectSource(port_, source);
  connected_.clear();
  {
    std::lock_guard lock(namesLock_);
    names_.clear();
  }
  lastSources_.clear();
}

void MIDIControlInput::reconnect() {
  if (!running_) return;
  lastSources_ = connect();
  if (onSourcesChanged) onSourcesChanged(lastSources_);
}

std::vector<MIDISourceName> MIDIControlInput::connect() {
  for (const MIDIEndpointRef source : connected_) client_->disconnectSource(port_, source);
  connected_.clear();
  {
    std::lock_guard lock(namesLock_);
    names_.clear();
  }
  const auto listed = system_.sources();
  const auto sharing = sharingOutputs ? sharingOutputs() : std::map<int32_t, std::string>{};
  std::vector<MIDISourceName> names;
  names.reserve(listed.size());
  for (const auto& s : listed) names.push_back({s.uniqueID, s.name});
  // Our own sources are told by the client that made them, never by a name
  // another program could give its ports too.
  auto newPlan = plan(names, {}, sharing, prefs);
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed[i].own)
      newPlan[i] = {names[i], false, std::nullopt, MIDIControlSource::Reason::appsOwn};
  }

  std::vector<MIDISourceName> result;
  std::map<int32_t, std::string> newNames;
  std::set<int32_t> newEchoChecked;
  for (size_t i = 0; i < listed.size(); ++i) {
    const auto& entry = newPlan[i];
    if (!entry.listened) continue;
    const auto& info = listed[i];
    if (!client_->connectSource(port_, info.ref)) continue;  // refused: left out silently
    connected_.push_back(info.ref);
    newNames[info.uniqueID] = info.name;
    result.push_back(entry.source);
    bool checked = entry.sharesOutput.has_value();
    // A port of another program that carries the id of one of ours (the same
    // names) may relay our own output: check it for echoes.
    if (excluded_.count(info.uniqueID)) checked = true;
    // The id is a hash of names: a source that came back on another device
    // and matches a stored choice only through it is not trusted blindly.
    const auto seen = lastDevice_.find(info.uniqueID);
    if (seen != lastDevice_.end() && seen->second != info.device && prefs.choice(entry.source) &&
        moved_.insert(info.uniqueID).second && onLog)
      onLog(texts::midi::kSourceMovedStart + info.name + texts::midi::kSourceMovedEnd);
    if (moved_.count(info.uniqueID)) checked = true;
    if (checked) newEchoChecked.insert(info.uniqueID);
    lastDevice_[info.uniqueID] = info.device;
  }
  plan_ = std::move(newPlan);
  {
    std::lock_guard lock(namesLock_);
    names_ = std::move(newNames);
    echoChecked_ = std::move(newEchoChecked);
  }
  return result;
}

void MIDIControlInput::receive(const MIDIEventList& list) {
  std::string name;
  bool checked = false;
  {
    std::lock_guard lock(namesLock_);
    const auto n = names_.find(list.sourceID);
    if (n != names_.end()) name = n->second;
    checked = echoChecked_.count(list.sourceID) > 0;
  }
  const int64_t now = system_.clock().nowNanos();
  MIDISentLog* const log = echoLog_.load();
  Events events;
  int64_t words = 0;
  std::map<uint16_t, int64_t> traffic;
  for (const auto& packet : list.packets) {
    const int64_t hostNs = packet.hostNs != 0 ? packet.hostNs : now;
    const size_t count = std::min<size_t>(packet.wordCount, packet.words.size());
    for (size_t i = 0; i < count; ++i) {
      const uint32_t word = packet.words[i];
      messagesReceived_.fetch_add(1);
      ++words;
      // Only a packet's first word says what it is: the second word of an
      // exclusive packet is data, whatever its top bits look like.
      if (i > 0) continue;
      const uint32_t type = word >> 28;
      if (type == 1 || type == 2) ++traffic[MIDISourceTraffic::key(word)];
      if (checked && type == 2 && log != nullptr && log->takeEcho(word, hostNs, now)) {
        echoesDropped_.fetch_add(1);
        continue;
      }
      if (auto event = MIDIControlEvent::parse(word, list.sourceID, name, hostNs))
        events.push_back(std::move(*event));
    }
  }
  {
    std::lock_guard lock(namesLock_);
    auto& counts = counts_[list.sourceID];
    counts.total += words;
    for (const auto& [key, n] : traffic) counts.byMessage[key] += n;
  }
  if (!events.empty() && onEvents) onEvents(events);
}

std::vector<MIDISourceTraffic> MIDIControlInput::traffic() const {
  std::map<int32_t, Counts> copy;
  {
    std::lock_guard lock(namesLock_);
    copy = counts_;
  }
  std::vector<MIDISourceTraffic> out;
  for (const auto& [id, counts] : copy)
    out.push_back(MIDISourceTraffic::summary(id, counts.total, counts.byMessage));
  std::stable_sort(
      out.begin(), out.end(), [](const MIDISourceTraffic& a, const MIDISourceTraffic& b) {
        return a.messages != b.messages ? a.messages > b.messages : a.sourceID < b.sourceID;
      });
  return out;
}

int32_t MIDIControlInput::uniqueID(const MIDISystem& system, MIDIEndpointRef endpoint) {
  const auto info = system.endpoint(endpoint);
  return info ? info->uniqueID : 0;
}

std::vector<MIDISourceName> MIDIControlInput::allSources(const MIDISystem& system) {
  std::vector<MIDISourceName> out;
  for (const auto& s : system.sources()) out.push_back({s.uniqueID, s.name});
  return out;
}

std::set<int32_t> MIDIControlInput::sourceIDs(const MIDISystem& system,
                                              MIDIEndpointRef sharingDeviceWith) {
  const auto ids = system.sourceIDsOfDevice(sharingDeviceWith);
  return {ids.begin(), ids.end()};
}

std::map<int32_t, std::string> MIDIControlInput::sourcesSharingDevices(
    const MIDISystem& system, const std::vector<std::pair<MIDIEndpointRef, std::string>>& outputs) {
  std::map<int32_t, std::string> out;
  for (const auto& [endpoint, role] : outputs) {
    if (endpoint == 0) continue;
    for (const int32_t id : system.sourceIDsOfDevice(endpoint))
      out.emplace(id, role);  // first role wins
  }
  return out;
}

std::vector<MIDIControlSource> MIDIControlInput::plan(const std::vector<MIDISourceName>& sources,
                                                      const std::set<int32_t>& own,
                                                      const std::map<int32_t, std::string>& sharing,
                                                      const MacMIDIPrefs& prefs) {
  std::vector<MIDIControlSource> out;
  out.reserve(sources.size());
  for (const auto& source : sources) {
    if (own.count(source.id)) {
      out.push_back({source, false, std::nullopt, MIDIControlSource::Reason::appsOwn});
      continue;
    }
    std::optional<std::string> shares;
    if (const auto s = sharing.find(source.id); s != sharing.end()) shares = s->second;
    if (const auto choice = prefs.choice(source)) {
      out.push_back({source, *choice, shares,
                     *choice ? std::nullopt : std::optional(MIDIControlSource::Reason::off)});
    } else if (shares) {
      out.push_back({source, false, shares, MIDIControlSource::Reason::sharesOutput});
    } else {
      out.push_back({source, true, std::nullopt, std::nullopt});
    }
  }
  return out;
}

}  // namespace tavrin

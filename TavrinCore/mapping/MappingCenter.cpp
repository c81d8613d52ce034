#include "TavrinCore/mapping/MappingCenter.h"

#include <algorithm>
#include <system_error>

#include "TavrinCore/mapping/Texts.h"
#include "TavrinCore/midi/MappingProfile.h"
#include "TavrinCore/platform/DataFolder.h"

namespace tavrin {

namespace T = texts::mapping;
namespace fs = std::filesystem;

namespace {

fs::path legacyPath(const fs::path& file) {
  fs::path p = file;
  p.replace_extension(MappingProfile::legacyFileExtension);
  return p;
}

bool isFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

const char* MappingCenter::rawValue(Layer layer) {
  return layer == Layer::mac ? "mac" : "show";
}

std::optional<MappingCenter::Layer> MappingCenter::layerFromRaw(std::string_view raw) {
  if (raw == "mac") return Layer::mac;
  if (raw == "show") return Layer::show;
  return std::nullopt;
}

std::optional<fs::path> MappingCenter::defaultMacFile() {
  auto folder = applicationDataFolder();
  if (!folder) return std::nullopt;
  return *folder / (std::string(T::kMacFileStem) + MappingProfile::fileExtension);
}

MappingCenter::MappingCenter(std::optional<fs::path> macFile, CommandTable defaults,
                             MainQueue& queue)
    : macFile_(std::move(macFile)),
      defaults_(std::move(defaults)),
      self_(std::make_shared<MappingCenter*>(this)) {
  std::optional<fs::path> picked;
  if (macFile_) {
    if (isFile(*macFile_))
      picked = *macFile_;
    else if (isFile(legacyPath(*macFile_)))
      picked = legacyPath(*macFile_);
  }
  std::optional<std::string> report;
  if (picked) {
    try {
      mac_ = MappingProfile::load(*picked).layer;
    } catch (const std::exception& e) {
      mac_ = {};
      report = T::kReportStart + picked->filename().string() + T::kReadFailedMiddle + e.what() +
               T::kReadFailedEnd;
    }
  }
  resolution.set(std::make_shared<const MappingResolution>(defaults_, mac_, show_));
  if (report) {
    // The log is wired after creation: the report waits for the next turn.
    std::weak_ptr<MappingCenter*> weak = self_;
    queue.post([weak, line = std::move(*report)] {
      if (auto self = weak.lock())
        if ((*self)->log) (*self)->log(line);
    });
  }
}

MappingCenter::~MappingCenter() = default;

void MappingCenter::resolve() {
  auto merged = std::make_shared<const MappingResolution>(defaults_, mac_, show_);
  resolution.set(merged);
  if (onApply) onApply(*merged);
}

void MappingCenter::followShow(std::optional<MappingLayer> layer, std::optional<std::string> name) {
  MappingLayer next = layer ? std::move(*layer) : MappingLayer{};
  showName.setIfChanged(std::move(name));
  if (next == show_) return;
  show_ = std::move(next);
  resolve();
}

void MappingCenter::commit(Layer layer, MappingLayer copy) {
  if (layer == Layer::mac) {
    if (copy == mac_) return;
    mac_ = std::move(copy);
    saveMacLayer();
    resolve();
    return;
  }
  if (!showIsOpen() || copy == show_) return;
  show_ = std::move(copy);
  if (writeShow) writeShow(show_);
  resolve();
}

void MappingCenter::update(Layer layer, const std::function<void(MappingLayer&)>& change) {
  MappingLayer copy = this->layer(layer);
  change(copy);
  commit(layer, std::move(copy));
}

void MappingCenter::replace(Layer layer, MappingLayer with) {
  commit(layer, std::move(with));
}

bool MappingCenter::isReserved(const KeyBinding& key) const {
  for (const auto& id : MappingResolution::reserved()) {
    const Command* c = defaults_[id];
    if (c && c->defaultKey && *c->defaultKey == key) return true;
  }
  return false;
}

std::vector<CommandID> MappingCenter::holders(const KeyBinding& key, Layer below,
                                              const std::optional<CommandID>& except) const {
  std::vector<CommandID> out;
  const auto& states = resolution.value()->states();
  for (const auto& c : defaults_.commands()) {
    if (except && c.id == *except) continue;
    if (std::find(out.begin(), out.end(), c.id) != out.end()) continue;
    auto it = states.find(c.id);
    if (it == states.end() || !it->second.wanted || !(*it->second.wanted == key)) continue;
    // An edit of this computer's layer never takes a key the show gives.
    if (below == Layer::mac && it->second.source == MappingResolution::Source::show) continue;
    out.push_back(c.id);
  }
  return out;
}

void MappingCenter::placeKey(std::optional<KeyBinding> key, const CommandID& command,
                             const std::vector<CommandID>& taking, MappingLayer& layer) const {
  layer.setKey(std::move(key), command.rawValue);
  for (const auto& id : taking) {
    const Command* c = defaults_[id];
    if (c && MappingResolution::isKeyBindable(*c)) layer.setKey(std::nullopt, id.rawValue);
  }
}

std::vector<CommandID> MappingCenter::assignKey(std::optional<KeyBinding> key,
                                                const CommandID& command, Layer layer) {
  if (key && isReserved(*key)) return {};
  std::vector<CommandID> losers = key ? holders(*key, layer, command) : std::vector<CommandID>{};
  MappingLayer copy = this->layer(layer);
  placeKey(std::move(key), command, losers, copy);
  commit(layer, std::move(copy));
  return losers;
}

void MappingCenter::clearKey(const CommandID& command, Layer layer) {
  update(layer, [&](MappingLayer& l) { l.clearKey(command.rawValue); });
}

std::vector<CommandID> MappingCenter::holders(const MIDITrigger& trigger, Layer in,
                                              const std::optional<CommandID>& except) const {
  std::vector<CommandID> out;
  for (const auto& a : layer(in).midi) {
    if (a.unreadable || !a.trigger.overlaps(trigger)) continue;
    CommandID id(a.command);
    if (except && id == *except) continue;
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

std::vector<CommandID> MappingCenter::assign(const MIDITrigger& trigger, const CommandID& command,
                                             Layer layer) {
  std::vector<CommandID> losers = holders(trigger, layer, command);
  update(layer, [&](MappingLayer& l) {
    std::erase_if(l.midi, [&](const MappingLayer::MIDIAssignment& a) {
      return !a.unreadable && a.command != command.rawValue && a.trigger.overlaps(trigger);
    });
    l.assign(trigger, command.rawValue);
  });
  return losers;
}

void MappingCenter::remove(const MIDITrigger& trigger, const CommandID& command, Layer layer) {
  update(layer, [&](MappingLayer& l) { l.remove(trigger, command.rawValue); });
}

void MappingCenter::replace(const MIDITrigger& old, const MIDITrigger& replacement,
                            const CommandID& command, Layer layer) {
  update(layer, [&](MappingLayer& l) {
    std::erase_if(l.midi, [&](const MappingLayer::MIDIAssignment& a) {
      return !a.unreadable && a.command != command.rawValue && a.trigger.overlaps(replacement);
    });
    l.replace(old, replacement, command.rawValue);
  });
}

void MappingCenter::saveMacLayer() {
  if (!macFile_) return;
  try {
    MappingProfile{T::kMacProfileName, mac_}.save(*macFile_);
  } catch (const std::exception& e) {
    if (log)
      log(T::kReportStart + macFile_->filename().string() + T::kWriteFailedMiddle + e.what() +
          T::kWriteFailedEnd);
    return;
  }
  // The older file goes only once the new one is safely written.
  fs::path legacy = legacyPath(*macFile_);
  if (legacy != *macFile_) {
    std::error_code ec;
    fs::remove(legacy, ec);
  }
}

}  // namespace tavrin

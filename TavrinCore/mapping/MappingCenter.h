#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/commands/CommandTable.h"
#include "TavrinCore/mapping/MappingResolution.h"
#include "TavrinCore/midi/MappingLayer.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/Published.h"

namespace tavrin {

// Owns the two editable mapping layers (this computer's, written to its
// key-command file at once on every effective change; the open show's,
// handed to the setlist through `writeShow`) and keeps the merged resolution
// up to date. Main thread only.
class MappingCenter {
 public:
  enum class Layer { mac, show };
  static const char* rawValue(Layer layer);
  static std::optional<Layer> layerFromRaw(std::string_view raw);

  // "Key Commands.zavaziz" in the application's data folder.
  static std::optional<std::filesystem::path> defaultMacFile();

  MappingCenter(std::optional<std::filesystem::path> macFile, CommandTable defaults,
                MainQueue& queue);
  ~MappingCenter();

  Published<std::shared_ptr<const MappingResolution>> resolution;
  Published<std::optional<std::string>> showName;

  bool showIsOpen() const { return showName.value().has_value(); }
  const MappingLayer& layer(Layer layer) const { return layer == Layer::mac ? mac_ : show_; }

  void followShow(std::optional<MappingLayer> layer, std::optional<std::string> name);

  void replace(Layer layer, MappingLayer with);
  std::vector<CommandID> assignKey(std::optional<KeyBinding> key, const CommandID& command,
                                   Layer layer);
  void clearKey(const CommandID& command, Layer layer);
  std::vector<CommandID> assign(const MIDITrigger& trigger, const CommandID& command, Layer layer);
  void remove(const MIDITrigger& trigger, const CommandID& command, Layer layer);
  void replace(const MIDITrigger& old, const MIDITrigger& replacement, const CommandID& command,
               Layer layer);
  void update(Layer layer, const std::function<void(MappingLayer&)>& change);

  std::vector<CommandID> holders(const KeyBinding& key, Layer below,
                                 const std::optional<CommandID>& except) const;
  bool isReserved(const KeyBinding& key) const;
  void placeKey(std::optional<KeyBinding> key, const CommandID& command,
                const std::vector<CommandID>& taking, MappingLayer& layer) const;
  std::vector<CommandID> holders(const MIDITrigger& trigger, Layer in,
                                 const std::optional<CommandID>& except) const;
  void saveMacLayer();
  void resolve();

  std::function<void(const MappingLayer&)> writeShow;
  std::function<void(const MappingResolution&)> onApply;
  std::function<void(const std::string&)> log;

 private:
  void commit(Layer layer, MappingLayer copy);

  std::optional<std::filesystem::path> macFile_;
  CommandTable defaults_;
  MappingLayer mac_;
  MappingLayer show_;
  // The deferred read report holds this weakly.
  std::shared_ptr<MappingCenter*> self_;
};

}  // namespace tavrin

#include "TavrinCore/mapping/MappingRows.h"

#include "TavrinCore/mapping/MappingResolution.h"
#include "TavrinCore/platform/Text.h"

namespace tavrin {

std::string MappingRows::title(const Command& command) {
  if (!command.menu) return command.title;
  const auto path = command.menu->path();
  if (path.empty()) return command.title;
  const std::string& step = path.back();
  if (text::lower(command.title).find(text::lower(step)) != std::string::npos) return command.title;
  return step + MenuPlacement::separator + command.title;
}

std::string MappingRows::commandTitle(const CommandID& id, const MappingResolution& resolution) {
  if (const Command* command = resolution.defaults()[id]) return title(*command);
  return id.rawValue;
}

}  // namespace tavrin

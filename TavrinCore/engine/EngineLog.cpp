#include "TavrinCore/engine/EngineLog.h"

#include <utility>

#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/transport/StemStreamer.h"

namespace tavrin {

EngineLog::EngineLog(std::function<std::string()> timeOfDay) : timeOfDay_(std::move(timeOfDay)) {}

void EngineLog::append(const std::string& message, StemStreamer* streamer) {
  const std::string stamp = "[" + timeOfDay_() + "] ";
  lines_.push_back(stamp + message);
  if (lines_.size() > maxLines) {
    lines_.erase(lines_.begin(), lines_.end() - static_cast<std::ptrdiff_t>(maxLines));
  }
  if (streamer != nullptr) {
    for (const std::string& error : streamer->takeErrors()) {
      lines_.push_back(stamp + texts::engine::kReaderLine + error);
    }
  }
  if (onChange) onChange(lines_);
}

}  // namespace tavrin

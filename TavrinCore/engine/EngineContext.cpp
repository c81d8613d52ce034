#include "TavrinCore/engine/EngineContext.h"

#include <chrono>

#include "TavrinCore/platform/TimeOfDay.h"

namespace tavrin {

namespace {

uint32_t sequenceFromTimeOfDay() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  return static_cast<uint32_t>(seconds) & 0x7FFFFFFFu;
}

}  // namespace

EngineContext::EngineContext(const HostClock& clock_, MainQueue& queue_, EngineOptions options_)
    : clock(clock_),
      queue(queue_),
      options(std::move(options_)),
      log(options.timeOfDay ? options.timeOfDay : std::function(timeOfDayMillis)),
      renderer(std::make_unique<TransportRenderer>(48000.0)) {
  state.stageMessageSequence = options.stageMessageSequence.value_or(sequenceFromTimeOfDay());
}

void EngineContext::appendLog(const std::string& message) {
  log.append(message, streamer.get());
}

}  // namespace tavrin

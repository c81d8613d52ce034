// Stage messages: texts shown to the whole band or one player.
#include "TavrinCore/engine/EngineStage.h"

#include <fmt/format.h>

#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/Json.h"

namespace tavrin {

void EngineStage::sendStageMessage(const std::string& text, std::optional<Uuid> target,
                                   std::optional<int64_t> forBars) {
  (void)forBars;  // an expiry needs a current song, and none is current yet
  state_.messageExpiry.reset();
  state_.stageMessageSequence = (state_.stageMessageSequence + 1) & 0x7FFFFFFFu;
  StageMessage message;
  message.text = StageMessage::clean(text);
  message.target = target;
  message.sequence = state_.stageMessageSequence;
  state_.stageMessage = message;
  if (message.text.empty()) {
    context_.appendLog(texts::engine::kStageMessageCleared);
    return;
  }
  std::string receiver = texts::engine::kEveryone;
  if (target && state_.setlist) {
    for (const auto& player : state_.setlist->players) {
      if (player.id != *target) continue;
      try {
        if (auto name = json::Reader(player.fields).optString("name")) receiver = *name;
      } catch (const std::exception&) {
        // A player without a readable name is addressed as everyone.
      }
    }
  }
  context_.appendLog(
      fmt::format(fmt::runtime(texts::engine::kStageMessageTo), receiver, message.text));
}

void EngineStage::clearStageMessage() {
  if (state_.stageMessage && !state_.stageMessage->text.empty()) {
    sendStageMessage("", std::nullopt, std::nullopt);
  }
}

}  // namespace tavrin

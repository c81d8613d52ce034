// The one event armed in the renderer: what happens at the song end.
#include <fmt/format.h>

#include <cmath>

#include "TavrinCore/engine/EngineArming.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace {

// "mm:ss.mmm" of a song frame.
std::string clockText(int64_t frame, double rate) {
  const int64_t millis = timemath::roundedInt64(static_cast<double>(frame) / rate * 1000.0);
  return fmt::format("{:02}:{:02}.{:03}", millis / 60000, (millis / 1000) % 60, millis % 1000);
}

}  // namespace

void EngineArming::rearm() {
  if (!context_.current) return;
  std::optional<std::string> label;
  TransportCommand chain(TransportCommand::Kind::chain);
  chain.endFrame = -1;
  const auto& setlist = state_.setlist;
  const auto index = context_.current->entryIndex;
  if (setlist && index && *index >= 0 && *index < static_cast<int64_t>(setlist->entries.size())) {
    const SongEnd& atEnd = setlist->entries[static_cast<size_t>(*index)].atEnd;
    if (atEnd.kind == SongEnd::Kind::stop) {
      const int64_t end = engine_.transport().endFrame();
      chain.endFrame = end;
      chain.guideWord = -2;
      label = fmt::format(fmt::runtime(texts::engine::kStopAtSongEnd),
                          clockText(end, state_.outputSampleRate));
    }
  }
  chain.hostTime = static_cast<uint64_t>(context_.clock.nowNanos());
  if (!engine_.transport().pushCommand(chain, "chain")) return;
  if (label != state_.armedEventLabel) state_.armedEventLabel = label;
  if (label) context_.appendLog(fmt::format(fmt::runtime(texts::engine::kArmed), *label));
}

}  // namespace tavrin

// Texts typed by users or sent by peers: a stage message (placeholders
// filled, cleaned before it is shown and relayed) and a typed song end (a tick or a refusal with
// its reason, never a crash or an overflow).
#include <algorithm>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "TavrinCore/engine/EngineSettings.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/players/StageMessage.h"
#include "TavrinCore/song/SongFile.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string cleaned = StageMessage::clean(text);
  FUZZ_CHECK(cleaned.size() <= StageMessage::maxBytes);
  // Characters as the band reads them: user-perceived ones.
  FUZZ_CHECK(text::graphemeCount(cleaned) <= StageMessage::maxCharacters);
  FUZZ_CHECK(cleaned.empty() || (cleaned.front() != ' ' && cleaned.back() != ' '));
  FUZZ_CHECK(StageMessage::clean(cleaned) == cleaned);

  // Placeholders filled with texts of their own kind (song and part names
  // come from files too): whatever the expansion, the cleaned result keeps
  // the bounds, and a text without placeholders comes back as it was.
  const std::string piece(text.substr(0, std::min<size_t>(text.size(), 64)));
  const StageMessage::Facts facts{piece, "{song}", piece + "{part}", ""};
  const std::string expanded = StageMessage::expand(text, facts);
  FUZZ_CHECK(StageMessage::clean(expanded).size() <= StageMessage::maxBytes);
  if (text.find('{') == std::string_view::npos) FUZZ_CHECK(expanded == text);

  static const TempoMap map;
  try {
    const auto tick = EngineSettings::endTick(text, map);
    FUZZ_CHECK(!tick || (*tick >= 0 && *tick <= TempoMap::maxTick));
  } catch (const SongFile::LoadError&) {
    // Refused with its reason.
  }
  return 0;
}

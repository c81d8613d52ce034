// Crossfade lengths and loop counts as typed by a user, written in menu keys,
// the action grammar or a setlist file: an accepted length lies in its range
// and its menu key and JSON read back to it; a loop count lies in 1 … 999.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/song/LoopCount.h"
#include "TavrinCore/timebase/CrossfadeLength.h"

using namespace tavrin;

namespace {

void checkLength(const CrossfadeLength& l) {
  if (l.kind == CrossfadeLength::Kind::bars)
    FUZZ_CHECK(l.count >= CrossfadeLength::barMin && l.count <= CrossfadeLength::barMax);
  if (l.kind == CrossfadeLength::Kind::beats)
    FUZZ_CHECK(l.count >= CrossfadeLength::beatMin && l.count <= CrossfadeLength::beatMax);
  const auto back = CrossfadeLength::fromMenuSpec(CrossfadeLength::menuSpec(l));
  FUZZ_CHECK(back && *back == l);
  const json::Value v = l.encode();
  FUZZ_CHECK(CrossfadeLength::decode(json::Reader(v)) == l);
  (void)l.label();
  (void)l.boxText();
}

void checkCount(const std::optional<int64_t>& count) {
  FUZZ_CHECK(!count || (*count >= 1 && *count <= LoopCount::maximum));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view text = fuzz::text(data, size);
  // The first line names the song's parts, the rest is what was typed.
  const size_t newline = text.find('\n');
  std::vector<std::string> parts;
  std::string_view typed = text;
  if (newline != std::string_view::npos) {
    std::string_view names = text.substr(0, newline);
    typed = text.substr(newline + 1);
    size_t at = 0;
    while (at <= names.size() && parts.size() < 16) {
      const size_t bar = std::min(names.find('|', at), names.size());
      parts.emplace_back(names.substr(at, bar - at));
      at = bar + 1;
    }
  }
  const auto parsed = CrossfadeLength::parse(typed, parts);
  FUZZ_CHECK(parsed.ok() != parsed.error.has_value());
  if (parsed.length) checkLength(*parsed.length);
  if (auto menu = CrossfadeLength::fromMenuSpec(typed); menu && *menu) checkLength(**menu);
  try {
    const json::Value v = json::parse(typed);
    checkLength(CrossfadeLength::decode(json::Reader(v)));
  } catch (const Error&) {
  }

  const auto entered = LoopCount::typed(typed);
  checkCount(entered.count);
  const auto word = LoopCount::parse(typed);
  checkCount(word.count);
  if (word.kind == LoopCount::Parsed::Kind::count)
    FUZZ_CHECK(LoopCount::parse(LoopCount::text(word.count)) == word);
  return 0;
}

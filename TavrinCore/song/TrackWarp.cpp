#include "TavrinCore/song/TrackWarp.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "TavrinCore/platform/Text.h"

namespace tavrin {

TrackWarp TrackWarp::make(std::optional<bool> followsTempo, std::optional<bool> transposes,
                          int64_t offsetSemitones, int64_t offsetCents) {
  return TrackWarp{followsTempo, transposes, std::clamp<int64_t>(offsetSemitones, -24, 24),
                   std::clamp<int64_t>(offsetCents, -50, 50)};
}

namespace {

const std::unordered_set<std::string>& unpitchedWords() {
  static const std::unordered_set<std::string> words{
      "drum",    "drums",    "kick",      "kik",     "bd",         "snare",  "sn",      "sd",
      "hat",     "hats",     "hh",        "hihat",   "hihats",     "tom",    "toms",    "oh",
      "ohs",     "overhead", "overheads", "room",    "rooms",      "cymbal", "cymbals", "ride",
      "crash",   "kit",      "perc",      "percs",   "percussion", "conga",  "congas",  "bongo",
      "bongos",  "shaker",   "shakers",   "tamb",    "tambourine", "cajon",  "clap",    "claps",
      "cowbell", "timbale",  "timbales",  "click",   "metronome",  "met",    "guide",   "guides",
      "cue",     "cues",     "count",     "countin", "loop",       "loops"};
  return words;
}

constexpr std::array<std::string_view, 10> kUnpitchedPrefixes{
    "drum", "perc", "kick", "snare", "hihat", "cymbal", "tambour", "metronom", "click", "guide"};

bool unpitched(const std::string& word) {
  if (unpitchedWords().count(word) != 0) return true;
  return std::any_of(kUnpitchedPrefixes.begin(), kUnpitchedPrefixes.end(),
                     [&](std::string_view p) { return word.compare(0, p.size(), p) == 0; });
}

}  // namespace

bool TrackWarp::transposesByDefault(std::string_view name) {
  const std::string lowered = text::lower(name);
  std::string word;
  for (const text::CodePoint cp : text::codePoints(lowered)) {
    const char32_t c = cp.value;
    if (text::isLetter(c)) {
      text::append(word, c);
      continue;
    }
    if (!word.empty() && unpitched(word)) return false;
    word.clear();
  }
  return word.empty() || !unpitched(word);
}

TrackWarp TrackWarp::decode(const json::Reader& reader) {
  TrackWarp w;
  if (!reader.isObject()) return w;
  w.followsTempo = reader.lenientBoolean("followsTempo");
  w.transposes = reader.lenientBoolean("transposes");
  w.offsetSemitones =
      std::clamp<int64_t>(reader.lenientInteger("offsetSemitones").value_or(0), -24, 24);
  w.offsetCents = std::clamp<int64_t>(reader.lenientInteger("offsetCents").value_or(0), -50, 50);
  return w;
}

json::Value TrackWarp::encode() const {
  json::Value v = json::Value::object();
  if (followsTempo) v["followsTempo"] = *followsTempo;
  if (transposes) v["transposes"] = *transposes;
  if (offsetSemitones != 0) v["offsetSemitones"] = offsetSemitones;
  if (offsetCents != 0) v["offsetCents"] = offsetCents;
  return v;
}

std::optional<TrackWarp> TrackWarp::decodeOptional(const json::Reader& owner, const char* key) {
  if (!owner.has(key)) return std::nullopt;
  auto value = owner.at(key);
  if (!value.isObject()) return std::nullopt;  // unreadable: no warp, the owner still reads
  TrackWarp w = decode(value);
  if (w.isDefault()) return std::nullopt;
  return w;
}

}  // namespace tavrin

#include "TavrinCore/chords/ChordReading.h"

#include <fmt/format.h>

#include "TavrinCore/chords/ChordNaming.h"
#include "TavrinCore/chords/ChordTranspose.h"
#include "TavrinCore/chords/Texts.h"

namespace tavrin {

namespace {

std::vector<std::string> regionTexts(const TextLane& lane) {
  std::vector<std::string> texts;
  texts.reserve(lane.regions.size());
  for (const auto& r : lane.regions) texts.push_back(r.text);
  return texts;
}

template <class Rewrite>
TextLane rewritten(const TextLane& lane, Rewrite rewrite) {
  TextLane out;
  out.id = lane.id;
  out.name = lane.name;
  out.lineBars = lane.lineBars;
  // Texts only: ticks and order stay, so the lane stays sorted.
  out.regions.reserve(lane.regions.size());
  for (const auto& r : lane.regions)
    out.regions.push_back({r.id, r.startTick, r.endTick, rewrite(r.text), r.colour});
  return out;
}

}  // namespace

std::optional<std::string> ChordReading::bandLabel(const std::optional<SongKey>& key) const {
  namespace t = texts::chords;
  if (!numbers) {
    switch (instrument) {
      case InstrumentKey::concert:
        return std::nullopt;
      case InstrumentKey::bFlat:
        return std::string(t::kBandBFlat);
      case InstrumentKey::eFlat:
        return std::string(t::kBandEFlat);
      case InstrumentKey::f:
        return std::string(t::kBandF);
      default:
        return title(instrument);
    }
  }
  std::string label = std::string(t::kBandNashville) + t::kBandJoin;
  if (!key) return label + shortTitle(base);
  label += key->title();
  if (!key->minor) return label;
  const SongKey one =
      base == NashvilleBase::relativeMajor ? SongKey(key->relativeMajorTonic(), false) : *key;
  return label + t::kBandJoin + fmt::format(fmt::runtime(t::kBandDegreeOne), one.title());
}

ChordReading ChordReading::decode(const json::Reader& reader) {
  reader.expectObject();
  ChordReading reading;
  if (auto raw = reader.lenientString("instrument"))
    reading.instrument = instrumentKey(*raw).value_or(InstrumentKey::concert);
  reading.numbers = reader.lenientBoolean("numbers").value_or(false);
  if (auto raw = reader.lenientString("base"))
    reading.base = nashvilleBase(*raw).value_or(NashvilleBase::relativeMajor);
  return reading;
}

json::Value ChordReading::encode() const {
  json::Value out = json::Value::object();
  if (instrument != InstrumentKey::concert) out["instrument"] = rawValue(instrument);
  if (numbers) out["numbers"] = true;
  if (base != NashvilleBase::relativeMajor) out["base"] = rawValue(base);
  return out;
}

std::optional<SongKey> ChordTranspose::songKey(const std::optional<std::string>& typed,
                                               const TextLane& lane) {
  if (typed)
    if (auto key = SongKey::fromText(*typed)) return key;
  if (auto guess = ChordKey::guess(regionTexts(lane))) return SongKey(*guess);
  return std::nullopt;
}

ChordTranspose::Reading ChordTranspose::apply(const ChordReading& reading, const TextLane& lane,
                                              const std::optional<std::string>& songKey) {
  if (reading.numbers) {
    // Numbers follow only a key the song states: a guessed degree 1 could
    // tell the bass player the wrong root.
    const auto key = songKey ? SongKey::fromText(*songKey) : std::nullopt;
    if (!key) return {lane, true};
    return {rewritten(lane,
                      [&](const std::string& text) { return nashville(text, *key, reading.base); }),
            false};
  }
  if (reading.instrument == InstrumentKey::concert) return {lane, false};

  const int s = semitones(reading.instrument);
  const auto key = ChordTranspose::songKey(songKey, lane);
  bool flats = false;
  if (key)
    flats = key->transposed(s).flats();
  else
    flats = ChordNaming::preferredAccidentals(regionTexts(lane)).value_or(false);
  return {rewritten(lane, [&](const std::string& text) { return transpose(text, s, flats, key); }),
          false};
}

}  // namespace tavrin

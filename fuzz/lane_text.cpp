// Any text as a typed lane: every reader either answers or throws its one
// error naming a line of the text, regions come out sorted and never end
// before they start, and a chord or lyric lane or an actions lane written
// out reads back the same.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/song/LaneText.h"

using namespace tavrin;

namespace {

// A text of n bytes has at most n + 1 lines.
void checkError(const LaneText::ParseError& e, std::string_view text) {
  FUZZ_CHECK(e.line >= 1 && e.line <= int64_t(text.size()) + 1);
  FUZZ_CHECK(!e.message.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  static const TempoMap map({TempoEvent{}}, {MeterEvent{0, {4, 4}}, MeterEvent{3, {7, 8}}});
  const std::vector<SongPart> parts = {
      {Uuid::random(), "Verse", 0, 3840, std::nullopt, std::nullopt},
      {Uuid::random(), "Chorus", 3840, 7680, std::nullopt, std::nullopt}};

  try {
    const auto regions = LaneText::parseRegions(input, map, std::nullopt, {});
    bool bounded = true;
    for (size_t i = 0; i < regions.size(); ++i) {
      FUZZ_CHECK(regions[i].endTick >= regions[i].startTick);
      if (i > 0) FUZZ_CHECK(regions[i - 1].startTick <= regions[i].startTick);
      bounded = bounded && regions[i].endTick <= TempoMap::maxTick;
    }
    if (bounded) {
      const auto again =
          LaneText::parseRegions(LaneText::format(regions, map), map, std::nullopt, regions);
      FUZZ_CHECK(again == regions);
    }
  } catch (const LaneText::ParseError& e) {
    checkError(e, input);
  }

  try {
    const auto markers = LaneText::parseMarkers(input, map, parts, {});
    bool bounded = true;
    for (const auto& m : markers) bounded = bounded && m.tick <= TempoMap::maxTick;
    if (bounded) {
      const auto again =
          LaneText::parseMarkers(LaneText::format(markers, map, parts), map, parts, markers);
      FUZZ_CHECK(again.size() == markers.size());
      for (size_t i = 0; i < markers.size(); ++i) {
        FUZZ_CHECK(again[i].tick == markers[i].tick);
        FUZZ_CHECK(again[i].isEnabled == markers[i].isEnabled);
      }
    }
    for (const auto& m : markers) {
      (void)LaneText::label(m.action, parts);
      if (const auto* osc = std::get_if<MarkerAction::Osc>(&m.action.value))
        (void)LaneText::oscArguments(osc->arguments);
    }
  } catch (const LaneText::ParseError& e) {
    checkError(e, input);
  }

  try {
    (void)LaneText::parseParts(input, map, 7680, parts);
  } catch (const LaneText::ParseError& e) {
    checkError(e, input);
  }

  try {
    ScoreDocument doc;
    doc.measures = {{"1", 3840}, {"2", 3840}, {"2", 3840}, {"A", 3840}};
    const auto alignment = LaneText::parseAlignment(input, map, doc);
    for (size_t i = 1; i < alignment.anchors.size(); ++i)
      FUZZ_CHECK(alignment.anchors[i - 1].measure <= alignment.anchors[i].measure);
  } catch (const LaneText::ParseError& e) {
    checkError(e, input);
  }
  return 0;
}

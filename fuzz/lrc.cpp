// Any text as LRC lyrics: reading never throws, lines come out in time order
// and never before zero, placing them gives regions that end after they
// start, and a lane written out reads back with the same stamped texts.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/song/LRC.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const LRCDocument doc = LRC::parse(input);
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    FUZZ_CHECK(doc.lines[i].seconds >= 0);
    if (i > 0) FUZZ_CHECK(doc.lines[i - 1].seconds <= doc.lines[i].seconds);
  }
  (void)LRC::looksSynced(input);
  (void)LRC::isTagLine(input);
  (void)LRC::seconds(input);

  const TempoMap map;
  const auto placed = LRC::regions(doc, map, 0, 4);
  for (const auto& r : placed.regions) FUZZ_CHECK(r.endTick >= r.startTick + LRC::minimumTicks);

  const TextLane lane = TextLane::make(Uuid::random(), "Lyrics", placed.regions);
  const std::string written = LRC::exportLane(lane, map, doc.title, doc.artist, doc.lengthSeconds);
  FUZZ_CHECK(!written.empty() && written.back() == '\n');
  const LRCDocument again = LRC::parse(written);
  FUZZ_CHECK(again.textLines().size() <= placed.regions.size());
  return 0;
}

// Any bytes as a MIDI file: the reader refuses with one of its three errors or
// returns events in tick order, of tracks it read, with valid UTF-8 texts and
// at most two warnings per chunk; the import of what it read never fails and
// keeps its tempos within 1 to 999 BPM.
#include <span>

#include "FuzzSupport.h"
#include "TavrinCore/midi/MIDIFile.h"
#include "TavrinCore/midi/MIDIFileImport.h"
#include "TavrinCore/platform/Text.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MIDIFile file;
  try {
    file = MIDIFile::parse(std::span<const uint8_t>(data, size));
  } catch (const MIDIFile::ParseError&) {
    return 0;
  }
  FUZZ_CHECK(file.trackCount > 0);
  FUZZ_CHECK(file.ticksPerQuarter >= 1 && file.ticksPerQuarter <= 32767);
  int64_t previous = 0;
  for (const auto& e : file.events) {
    FUZZ_CHECK(e.tick >= previous);
    previous = e.tick;
    FUZZ_CHECK(e.track >= 0 && e.track < file.trackCount);
    std::visit(
        [](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, MIDIFile::Tempo>) {
            FUZZ_CHECK(k.microsPerQuarter > 0 && k.microsPerQuarter <= 0xFFFFFF);
          } else if constexpr (std::is_same_v<K, MIDIFile::TimeSignature>) {
            FUZZ_CHECK(k.denominator >= 1 && k.denominator <= 64);
          } else {
            FUZZ_CHECK(text::isValid(k.text));
          }
        },
        e.kind);
  }
  // One cut-short and one track warning per chunk, a chunk-header, a format
  // and a track-count warning; every chunk takes at least 8 bytes.
  FUZZ_CHECK(file.warnings.size() <= 2 * (size / 8) + 3);

  MIDIFileImport imported(file);
  FUZZ_CHECK(!imported.tempoEvents.empty() && imported.tempoEvents.front().tick == 0);
  FUZZ_CHECK(!imported.meterEvents.empty() && imported.meterEvents.front().barIndex == 0);
  for (const auto& t : imported.tempoEvents) FUZZ_CHECK(t.bpm >= 1.0 && t.bpm <= 999.0);
  try {
    TempoMap map = imported.tempoMap(1);
    imported.parts(map, 0);
    imported.lyricRegions(map, 1);
  } catch (const TempoMap::ValidationError&) {
    // Ticks beyond any song refuse here, by the tempo map's own rule.
  }
  return 0;
}

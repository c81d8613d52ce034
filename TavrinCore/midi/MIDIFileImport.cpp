#include "TavrinCore/midi/MIDIFileImport.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>
#include <variant>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kWhole = TempoMap::ticksPerWhole;
constexpr int64_t kLeastLength = 60;

int64_t addSaturating(int64_t a, int64_t b) {
  if (b > 0 && a > kMax - b) return kMax;
  return a + b;
}

int64_t clampToInt64(__int128 v) {
  if (v > kMax) return kMax;
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int64_t barLength(const Meter& m) {
  return (kWhole / m.denominator) * m.numerator;
}

bool isValidSignature(int64_t numerator, int64_t denominator) {
  if (numerator < 1 || numerator > 99) return false;
  for (int64_t d : {1, 2, 4, 8, 16, 32, 64})
    if (d == denominator) return true;
  return false;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool hasLineBreak(std::string_view s) {
  return s.find('\r') != std::string_view::npos || s.find('\n') != std::string_view::npos;
}

bool startsLine(std::string_view s) {
  return !s.empty() && (s[0] == '/' || s[0] == '\\');
}

// Runs of spaces become one; spaces at both ends go.
std::string collapseSpaces(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) {
      if (!out.empty()) out += ' ';
      out.append(s.substr(i, j - i));
    }
    i = j;
  }
  return out;
}

}  // namespace

int64_t MIDIFileImport::systemTick(int64_t fileTick, int64_t ticksPerQuarter) {
  int64_t q = std::max<int64_t>(ticksPerQuarter, 1);
  // A damaged file can sum delta times far beyond any song: saturate, and
  // let the tempo map's validation refuse the tick.
  __int128 t = (static_cast<__int128>(fileTick) * TempoMap::ticksPerQuarter + q / 2) / q;
  return clampToInt64(t);
}

MIDIFileImport::MIDIFileImport(const MIDIFile& file) : warnings(file.warnings) {
  const int64_t q = file.ticksPerQuarter;
  for (const auto& [track, name] : file.trackNames())
    if (!name.empty()) trackNames.push_back(name);

  std::map<int64_t, double> tempos;
  Meter current = Meter::common();
  meterEvents.push_back({0, current});
  int64_t currentBar = 0;
  int64_t currentBarTick = 0;
  std::vector<TimedText> syllables;
  std::vector<TimedText> texts;
  bool anyLyric = false;
  bool karaoke = false;

  for (const auto& e : file.events) {
    const int64_t tick = systemTick(e.tick, q);
    if (const auto* t = std::get_if<MIDIFile::Tempo>(&e.kind)) {
      ++fileTempoCount;
      double bpm = 60'000'000.0 / static_cast<double>(t->microsPerQuarter);
      tempos[tick] = std::clamp(bpm, 1.0, 999.0);
    } else if (const auto* s = std::get_if<MIDIFile::TimeSignature>(&e.kind)) {
      ++fileSignatureCount;
      if (!isValidSignature(s->numerator, s->denominator)) {
        ++skippedSignatures;
        continue;
      }
      const Meter meter{s->numerator, s->denominator};
      const int64_t length = barLength(current);
      const int64_t distance = std::max<int64_t>(tick - currentBarTick, 0);
      int64_t bars = distance / length;
      if (distance % length != 0) {
        ++bars;  // inside a bar: it waits for the next bar line
        ++movedSignatures;
      }
      const int64_t target = addSaturating(currentBar, bars);
      if (meterEvents.back().barIndex == target) {
        meterEvents.back().meter = meter;
        if (meterEvents.size() > 1 && meterEvents[meterEvents.size() - 2].meter == meter)
          meterEvents.pop_back();  // changing back to the same meter is no change
      } else if (!(meter == current)) {
        meterEvents.push_back({target, meter});
      }
      currentBarTick = clampToInt64(static_cast<__int128>(currentBarTick) +
                                    static_cast<__int128>(target - currentBar) * length);
      currentBar = target;
      current = meterEvents.back().meter;
    } else if (const auto* m = std::get_if<MIDIFile::Marker>(&e.kind)) {
      if (!m->text.empty()) markers.push_back({tick, m->text});
    } else if (const auto* l = std::get_if<MIDIFile::Lyric>(&e.kind)) {
      anyLyric = true;
      syllables.push_back({tick, l->text});
    } else if (const auto* x = std::get_if<MIDIFile::Text>(&e.kind)) {
      if (startsWith(x->text, "@K")) karaoke = true;
      texts.push_back({tick, x->text});
    }
  }

  // A karaoke file keeps its words in text events; its header lines start with "@".
  if (!anyLyric && karaoke) {
    for (auto& t : texts)
      if (!startsWith(t.text, "@")) syllables.push_back(std::move(t));
  }
  lyricEvents = static_cast<int64_t>(syllables.size());
  lyricLines = lines(syllables);

  // A MIDI file that names no tempo plays at 120 BPM.
  if (!tempos.count(0)) tempos[0] = 120.0;
  for (const auto& [tick, bpm] : tempos) {
    if (!tempoEvents.empty() && tempoEvents.back().bpm == bpm) continue;
    TempoEvent event;
    event.tick = tick;
    event.bpm = bpm;
    tempoEvents.push_back(event);
  }
}

TempoMap MIDIFileImport::tempoMap(int64_t firstBarNumber) const {
  return TempoMap(tempoEvents, meterEvents, firstBarNumber);
}

std::optional<std::pair<double, double>> MIDIFileImport::bpmRange() const {
  if (tempoEvents.empty()) return std::nullopt;
  auto [lo, hi] = std::minmax_element(tempoEvents.begin(), tempoEvents.end(),
                                      [](const auto& a, const auto& b) { return a.bpm < b.bpm; });
  return std::pair{lo->bpm, hi->bpm};
}

std::vector<MIDIFileImport::TimedText> MIDIFileImport::lines(
    const std::vector<TimedText>& syllables) {
  std::vector<TimedText> out;
  bool marked = std::any_of(syllables.begin(), syllables.end(), [](const TimedText& s) {
    return startsLine(s.text) || hasLineBreak(s.text);
  });
  if (!marked) {
    for (const auto& s : syllables) {
      std::string_view t = text::trimmed(s.text);
      if (!t.empty()) out.push_back({s.tick, std::string(t)});
    }
    return out;
  }
  std::string line;
  std::optional<int64_t> lineTick;
  auto finish = [&] {
    std::string collapsed = collapseSpaces(line);
    if (lineTick && !collapsed.empty()) out.push_back({*lineTick, std::move(collapsed)});
    line.clear();
    lineTick.reset();
  };
  for (const auto& s : syllables) {
    std::string_view t = s.text;
    if (startsLine(t)) {
      finish();
      t.remove_prefix(1);
    }
    std::string clean;
    for (char c : t)
      if (c != '\r' && c != '\n') clean += c;
    if (clean.find_first_not_of(" \t") != std::string::npos) {
      if (!lineTick) lineTick = s.tick;
      if (!line.empty() && line.back() == '-')
        line.pop_back();  // a hyphen joins a word's syllables
      line += clean;
    }
    if (hasLineBreak(t)) finish();
  }
  finish();
  return out;
}

std::vector<SongPart> MIDIFileImport::parts(const TempoMap& map, int64_t endTick) const {
  std::vector<SongPart> out;
  for (size_t i = 0; i < markers.size(); ++i) {
    SongPart part;
    part.id = Uuid::random();
    part.name = markers[i].text;
    part.startTick = markers[i].tick;
    int64_t end;
    if (i + 1 < markers.size()) {
      end = markers[i + 1].tick;
    } else {
      Meter m = map.meter(std::max<int64_t>(part.startTick, 0));
      end = std::max(endTick, addSaturating(part.startTick, barLength(m)));
    }
    part.endTick = std::max(end, addSaturating(part.startTick, kLeastLength));
    out.push_back(std::move(part));
  }
  return out;
}

std::vector<TextRegion> MIDIFileImport::lyricRegions(const TempoMap& map,
                                                     int64_t lastLineBars) const {
  std::vector<TextRegion> out;
  const int64_t bars = std::max<int64_t>(lastLineBars, 1);
  for (size_t i = 0; i < lyricLines.size(); ++i) {
    TextRegion region;
    region.id = Uuid::random();
    region.startTick = lyricLines[i].tick;
    region.text = lyricLines[i].text;
    int64_t end;
    if (i + 1 < lyricLines.size()) {
      end = lyricLines[i + 1].tick;
    } else {
      int64_t bar = map.barIndex(region.startTick);
      int64_t intoBar = region.startTick - map.tickAtBarIndex(bar);
      end = addSaturating(map.tickAtBarIndex(addSaturating(bar, bars)), intoBar);
    }
    region.endTick = std::max(end, addSaturating(region.startTick, kLeastLength));
    out.push_back(std::move(region));
  }
  return out;
}

}  // namespace tavrin

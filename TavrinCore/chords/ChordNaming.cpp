#include "TavrinCore/chords/ChordNaming.h"

#include <algorithm>
#include <array>
#include <set>

#include "TavrinCore/chords/ChordCharacters.h"

namespace tavrin {

namespace ct = chords;

namespace {

constexpr std::array<const char*, 7> kLetters = {"C", "D", "E", "F", "G", "A", "B"};
constexpr std::array<int, 7> kNaturalPitch = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 12> kDefaultSteps = {0, 1, 1, 2, 2, 3, 4, 4, 4, 5, 6, 6};

int pitchClass(int note) {
  return ((note % 12) + 12) % 12;
}

enum class Mode { flats, sharps, majorDefault, minorDefault };

struct Written {
  std::string text;
  int letter = 0;      // C = 0 … B = 6
  int accidental = 0;  // −1 flat, 0 none, +1 sharp
};

int naturalLetter(int pc) {
  for (int l = 0; l < 7; ++l)
    if (kNaturalPitch[static_cast<size_t>(l)] == pc) return l;
  return -1;
}

bool writtenWithFlat(int pc, Mode mode) {
  switch (mode) {
    case Mode::flats:
      return true;
    case Mode::sharps:
      return false;
    case Mode::majorDefault:
      return pc != 6;
    case Mode::minorDefault:
      return pc == 3 || pc == 10;
  }
  return true;
}

Written byPitch(int pc, Mode mode) {
  pc = pitchClass(pc);
  if (const int l = naturalLetter(pc); l >= 0) return {kLetters[static_cast<size_t>(l)], l, 0};
  if (writtenWithFlat(pc, mode)) {
    const int l = naturalLetter((pc + 1) % 12);
    return {std::string(kLetters[static_cast<size_t>(l)]) + "b", l, -1};
  }
  const int l = naturalLetter((pc + 11) % 12);
  return {std::string(kLetters[static_cast<size_t>(l)]) + "#", l, +1};
}

std::optional<std::string> onLetter(int pc, int rootLetter, int steps) {
  const int letter = ((rootLetter + steps) % 7 + 7) % 7;
  int d = pitchClass(pc - kNaturalPitch[static_cast<size_t>(letter)]);
  if (d >= 7) d -= 12;
  const std::string l = kLetters[static_cast<size_t>(letter)];
  if (d == 0) return l;
  if (d == 1) return l + "#";
  if (d == -1) return l + "b";
  return std::nullopt;
}

Mode modeFor(std::optional<bool> preferFlats, Mode otherwise) {
  if (!preferFlats) return otherwise;
  return *preferFlats ? Mode::flats : Mode::sharps;
}

}  // namespace

const std::vector<ChordNaming::Template>& ChordNaming::templates() {
  static const std::vector<Template> table = {
      {"", {0, 4, 7}, {}, 0, {}, false},
      {"m", {0, 3, 7}, {}, 1, {}, true},
      {"7", {0, 4, 10}, {7}, 2, {}, false},
      {"m7", {0, 3, 10}, {7}, 3, {}, true},
      {"maj7", {0, 4, 11}, {7}, 3, {}, false},
      {"9", {0, 2, 4, 10}, {7}, 4, {}, false},
      {"sus4", {0, 5, 7}, {}, 5, {}, false},
      {"sus2", {0, 2, 7}, {}, 6, {}, false},
      {"dim", {0, 3, 6}, {}, 6, {}, true},
      {"m9", {0, 2, 3, 10}, {7}, 6, {}, true},
      {"maj9", {0, 2, 4, 11}, {7}, 6, {}, false},
      {"aug", {0, 4, 8}, {}, 7, {}, false},
      {"6", {0, 4, 7, 9}, {}, 8, {}, false},
      {"m6", {0, 3, 7, 9}, {}, 8, {}, true},
      {"m7b5", {0, 3, 6, 10}, {}, 9, {}, true},
      {"dim7", {0, 3, 6, 9}, {}, 9, {}, true},
      {"7sus4", {0, 5, 10}, {7}, 9, {}, false},
      {"add9", {0, 2, 4, 7}, {}, 10, {}, false},
      {"madd9", {0, 2, 3, 7}, {}, 11, {}, true},
      {"13", {0, 4, 9, 10}, {2, 7}, 11, {}, false},
      {"m11", {0, 3, 5, 10}, {2, 7}, 12, {}, true},
      {"9sus4", {0, 2, 5, 10}, {7}, 12, {}, false},
      {"6/9", {0, 2, 4, 7, 9}, {}, 13, {}, false},
      {"mMaj7", {0, 3, 11}, {7}, 14, {}, true},
      {"aug7", {0, 4, 8, 10}, {}, 14, {}, false},
      {"7b9", {0, 1, 4, 10}, {7}, 15, {}, false},
      {"7#9", {0, 3, 4, 10}, {7}, 15, {{3, 1}}, false},
      {"7#11", {0, 4, 6, 7, 10}, {2}, 16, {{6, 3}}, false},
      {"7b5", {0, 4, 6, 10}, {}, 16, {}, false},
      {"add11", {0, 4, 5, 7}, {}, 17, {}, false},
      {"5", {0, 7}, {}, 20, {}, false},
      {"", {0, 4}, {}, 25, {}, false},
      {"m", {0, 3}, {}, 26, {}, true},
  };
  return table;
}

std::optional<std::string> ChordNaming::name(const std::vector<int>& midiNotes,
                                             std::optional<bool> preferFlats) {
  if (midiNotes.empty()) return std::nullopt;
  const int bass = *std::min_element(midiNotes.begin(), midiNotes.end());
  const int bassPC = pitchClass(bass);
  std::set<int> classes;
  for (int n : midiNotes) classes.insert(pitchClass(n));
  if (classes.size() < 2) return std::nullopt;

  const Template* best = nullptr;
  int bestRoot = 0;
  int bestScore = 0;
  for (int r : classes) {
    std::set<int> intervals;
    for (int p : classes) intervals.insert(pitchClass(p - r));
    for (const auto& t : templates()) {
      const bool hasRequired = std::all_of(t.required.begin(), t.required.end(),
                                           [&](int i) { return intervals.contains(i); });
      const bool onlyKnown = std::all_of(intervals.begin(), intervals.end(), [&](int i) {
        return std::find(t.required.begin(), t.required.end(), i) != t.required.end() ||
               std::find(t.optional.begin(), t.optional.end(), i) != t.optional.end();
      });
      if (!hasRequired || !onlyKnown) continue;
      const int score = t.rank + (r == bassPC ? 0 : 20);
      if (!best || score < bestScore || (score == bestScore && r < bestRoot)) {
        best = &t;
        bestRoot = r;
        bestScore = score;
      }
    }
  }
  if (!best) return std::nullopt;

  const Written root = byPitch(
      bestRoot, modeFor(preferFlats, best->minor ? Mode::minorDefault : Mode::majorDefault));
  std::string out = root.text + best->quality;
  if (bassPC != bestRoot) {
    const int b = pitchClass(bassPC - bestRoot);
    const auto degree = best->degrees.find(b);
    const int steps =
        degree != best->degrees.end() ? degree->second : kDefaultSteps[static_cast<size_t>(b)];
    if (auto onRootLetter = onLetter(bassPC, root.letter, steps)) {
      out += "/" + *onRootLetter;
    } else {
      Mode fallback = Mode::majorDefault;
      if (root.accidental < 0) fallback = Mode::flats;
      if (root.accidental > 0) fallback = Mode::sharps;
      out += "/" + byPitch(bassPC, modeFor(preferFlats, fallback)).text;
    }
  }
  return out;
}

std::string ChordNaming::pitchNames(const std::vector<int>& midiNotes,
                                    std::optional<bool> preferFlats) {
  std::vector<int> sorted = midiNotes;
  std::sort(sorted.begin(), sorted.end());
  std::set<int> seen;
  std::string out;
  const Mode mode = modeFor(preferFlats, Mode::majorDefault);
  for (int n : sorted) {
    if (!seen.insert(pitchClass(n)).second) continue;
    if (!out.empty()) out += ' ';
    out += byPitch(n, mode).text;
  }
  return out;
}

std::optional<bool> ChordNaming::preferredAccidentals(const std::vector<std::string>& texts) {
  if (texts.empty()) return std::nullopt;
  int flats = 0;
  int sharps = 0;
  for (const auto& text : texts) {
    const ct::Chars chars = ct::characters(text);
    for (size_t i = 0; i + 1 < chars.size(); ++i) {
      if (!ct::between(chars[i], "A", "G")) continue;
      if (i > 0 && chars[i - 1] != " " && chars[i - 1] != "/" && chars[i - 1] != "(") continue;
      const auto next = chars[i + 1];
      if (next == "b" || next == "\u266D") ++flats;
      if (next == "#" || next == "\u266F") ++sharps;
    }
  }
  if (flats == sharps) return std::nullopt;
  return flats > sharps;
}

}  // namespace tavrin

#include "TavrinCore/chords/ChordKey.h"

#include <array>

#include "TavrinCore/chords/ChordCharacters.h"
#include "TavrinCore/chords/ChordSymbolInfo.h"
#include "TavrinCore/chords/ChordText.h"

namespace tavrin {

namespace ct = chords;
using Quality = ChordSymbolInfo::Quality;

namespace {

struct Scale {
  std::array<int, 7> intervals;
  std::array<Quality, 7> qualities;
};

const Scale& scale(ChordKeyGuess::Mode mode) {
  static const Scale major = {{0, 2, 4, 5, 7, 9, 11},
                              {Quality::major, Quality::minor, Quality::minor, Quality::major,
                               Quality::major, Quality::minor, Quality::diminished}};
  static const Scale minor = {{0, 2, 3, 5, 7, 8, 10},
                              {Quality::minor, Quality::diminished, Quality::major, Quality::minor,
                               Quality::minor, Quality::major, Quality::major}};
  return mode == ChordKeyGuess::Mode::major ? major : minor;
}

struct KeyName {
  const char* name;
  bool flats;
};
constexpr std::array<KeyName, 12> kMajorNames = {{{"C", false},
                                                  {"Db", true},
                                                  {"D", false},
                                                  {"Eb", true},
                                                  {"E", false},
                                                  {"F", true},
                                                  {"F#", false},
                                                  {"G", false},
                                                  {"Ab", true},
                                                  {"A", false},
                                                  {"Bb", true},
                                                  {"B", false}}};
constexpr std::array<KeyName, 12> kMinorNames = {{{"C", true},
                                                  {"C#", false},
                                                  {"D", true},
                                                  {"Eb", true},
                                                  {"E", false},
                                                  {"F", true},
                                                  {"F#", false},
                                                  {"G", true},
                                                  {"G#", false},
                                                  {"A", false},
                                                  {"Bb", true},
                                                  {"B", false}}};

constexpr std::array<const char*, 7> kLetters = {"C", "D", "E", "F", "G", "A", "B"};
constexpr std::array<int, 7> kNaturalPitch = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<const char*, 7> kNumerals = {"I", "II", "III", "IV", "V", "VI", "VII"};

int folded(int pc) {
  return ((pc % 12) + 12) % 12;
}

// The chords of chart texts: words split at spaces, tabs and "|" (a line feed
// does not split); words that do not read as chords are left out.
std::vector<ChordSymbolInfo> chordsOf(const std::vector<std::string>& texts) {
  std::vector<ChordSymbolInfo> out;
  for (const auto& text : texts) {
    const ct::Chars chars = ct::characters(text);
    std::string word;
    auto endWord = [&] {
      if (word.empty()) return;
      if (auto info = ChordSymbolInfo::parse(word)) out.push_back(*info);
      word.clear();
    };
    for (auto ch : chars) {
      if (ch == " " || ch == "\t" || ch == "|")
        endWord();
      else
        word.append(ch);
    }
    endWord();
  }
  return out;
}

// A letter A to G in either case followed by "b": the chart is written with
// flats. A direct scan of the bytes answers exactly like the pattern would.
bool hasFlats(const std::vector<std::string>& texts) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += texts[i];
  }
  if (joined.find("\u266D") != std::string::npos) return true;
  for (size_t i = 0; i + 1 < joined.size(); ++i) {
    const char c = joined[i];
    if (((c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g')) && joined[i + 1] == 'b') return true;
  }
  return false;
}

std::string lowered(std::string s) {
  for (auto& c : s) c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string ChordKeyGuess::title() const {
  return ChordText::display(tonicName + (mode == Mode::minor ? "m" : ""));
}

ChordKeyGuess ChordKey::named(int tonic, ChordKeyGuess::Mode mode) {
  tonic = folded(tonic);
  const auto& names = mode == ChordKeyGuess::Mode::major ? kMajorNames : kMinorNames;
  const auto& n = names[static_cast<size_t>(tonic)];
  return {tonic, mode, n.name, n.flats};
}

namespace {

double scoreOf(const std::vector<ChordSymbolInfo>& chords, int t, ChordKeyGuess::Mode mode) {
  const Scale& s = scale(mode);
  const Quality tonicQuality = mode == ChordKeyGuess::Mode::major ? Quality::major : Quality::minor;
  double score = 0;
  for (const auto& chord : chords) {
    const int d = folded(chord.root - t);
    for (size_t i = 0; i < 7; ++i) {
      if (s.intervals[i] != d) continue;
      if (chord.quality == s.qualities[i])
        score += 1.0;
      else if (chord.quality == Quality::suspended)
        score += 0.7;
      else if (mode == ChordKeyGuess::Mode::minor && i == 4 && chord.quality == Quality::major)
        score += 0.8;  // the raised leading tone's dominant in a minor key
      else
        score += 0.3;
      break;
    }
  }
  if (score > 0) {
    auto onTonic = [&](const ChordSymbolInfo& c) {
      return c.root == t && c.quality == tonicQuality;
    };
    if (onTonic(chords.front())) score += 2.0;
    if (chords.size() > 1 && onTonic(chords.back())) score += 2.0;
  }
  return score;
}

}  // namespace

double ChordKey::score(const std::vector<std::string>& texts, int tonic, ChordKeyGuess::Mode mode) {
  const auto chords = chordsOf(texts);
  return chords.empty() ? 0.0 : scoreOf(chords, folded(tonic), mode);
}

std::optional<ChordKeyGuess> ChordKey::guess(const std::vector<std::string>& texts) {
  const auto chords = chordsOf(texts);
  if (chords.empty()) return std::nullopt;

  std::optional<ChordKeyGuess> best;
  double bestScore = 0;
  for (auto mode : {ChordKeyGuess::Mode::major, ChordKeyGuess::Mode::minor}) {
    for (int t = 0; t < 12; ++t) {
      const double score = scoreOf(chords, t, mode);
      // Equal scores keep the earlier key: major first, lower tonic first.
      if (score > 0 && (!best || score > bestScore + 1e-9)) {
        best = named(t, mode);
        bestScore = score;
      }
    }
  }
  if (best && best->mode == ChordKeyGuess::Mode::major && best->tonic == 6 && hasFlats(texts)) {
    best->tonicName = "Gb";
    best->flats = true;
  }
  return best;
}

std::vector<ChordSuggestion> ChordKey::suggestions(const ChordKeyGuess& key, bool sevenths) {
  const ct::Chars nameChars = ct::characters(key.tonicName);
  const std::string_view first = nameChars.empty() ? std::string_view("C") : nameChars.front();
  int L = 0;
  for (int l = 0; l < 7; ++l)
    if (first == kLetters[static_cast<size_t>(l)]) L = l;

  const Scale& s = scale(key.mode);
  const bool major = key.mode == ChordKeyGuess::Mode::major;
  std::vector<ChordSuggestion> out;
  for (int k = 0; k < 7; ++k) {
    const auto ks = static_cast<size_t>(k);
    const int pitch = folded(key.tonic + s.intervals[ks]);
    const int letter = (L + k) % 7;
    int diff = pitch - kNaturalPitch[static_cast<size_t>(letter)];
    if (diff >= 7) diff -= 12;
    if (diff <= -7) diff += 12;
    std::string root = kLetters[static_cast<size_t>(letter)];
    for (int i = 0; i < diff; ++i) root += '#';
    for (int i = 0; i < -diff; ++i) root += 'b';

    const Quality q = s.qualities[ks];
    std::string suffix;
    switch (q) {
      case Quality::major:
        if (sevenths) suffix = ((major && k == 4) || (!major && k == 6)) ? "7" : "maj7";
        break;
      case Quality::minor:
        suffix = sevenths ? "m7" : "m";
        break;
      case Quality::diminished:
        suffix = sevenths ? "m7b5" : "dim";
        break;
      default:
        break;
    }
    std::string numeral = kNumerals[ks];
    if (q == Quality::minor || q == Quality::diminished) numeral = lowered(numeral);
    if (q == Quality::diminished) numeral += "\u00B0";
    out.push_back({root + suffix, numeral});
    if (!major && k == 4) out.push_back({root + (sevenths ? "7" : ""), "V"});
  }
  return out;
}

std::optional<ChordKey::Suggested> ChordKey::suggestionsForChartTexts(
    const std::vector<std::string>& chartTexts) {
  auto key = guess(chartTexts);
  if (!key) return std::nullopt;
  const auto chords = chordsOf(chartTexts);
  size_t withSeventh = 0;
  for (const auto& c : chords) withSeventh += c.hasSeventh ? 1 : 0;
  const bool sevenths = 2 * withSeventh >= chords.size();
  return Suggested{*key, suggestions(*key, sevenths)};
}

}  // namespace tavrin

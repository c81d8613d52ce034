#include "TavrinCore/chords/ChordTranspose.h"

#include <array>

#include "TavrinCore/chords/ChordCharacters.h"
#include "TavrinCore/chords/ChordGrammar.h"
#include "TavrinCore/chords/ChordText.h"

namespace tavrin {

namespace ct = chords;

namespace {

constexpr std::array<const char*, 7> kLetters = {"C", "D", "E", "F", "G", "A", "B"};
constexpr std::array<int, 7> kNaturalPitch = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<const char*, 12> kSharpNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                     "F#", "G",  "G#", "A",  "A#", "B"};
constexpr std::array<const char*, 12> kFlatNames = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                    "Gb", "G",  "Ab", "A",  "Bb", "B"};
constexpr std::array<const char*, 12> kDegrees = {"1",
                                                  "\u266D"
                                                  "2",
                                                  "2",
                                                  "\u266D"
                                                  "3",
                                                  "3",
                                                  "4",
                                                  "\u266D"
                                                  "5",
                                                  "5",
                                                  "\u266D"
                                                  "6",
                                                  "6",
                                                  "\u266D"
                                                  "7",
                                                  "7"};

int mod(int v, int m) {
  return ((v % m) + m) % m;
}

int letterIndex(std::string_view ch) {
  for (int l = 0; l < 7; ++l)
    if (ch == kLetters[static_cast<size_t>(l)]) return l;
  return -1;
}

struct Note {
  int pc = 0;
  size_t end = 0;
  int letter = 0;
};

std::optional<Note> readNote(ct::CharSpan chars, size_t i) {
  if (i >= chars.size()) return std::nullopt;
  const int letter = letterIndex(chars[i]);
  if (letter < 0) return std::nullopt;
  int pc = kNaturalPitch[static_cast<size_t>(letter)];
  size_t end = i + 1;
  if (end < chars.size()) {
    if (chars[end] == "b" || chars[end] == "\u266D") {
      --pc;
      ++end;
    } else if (chars[end] == "#" || chars[end] == "\u266F") {
      ++pc;
      ++end;
    }
  }
  return Note{mod(pc, 12), end, letter};
}

std::string tableName(int pc, bool flats) {
  return (flats ? kFlatNames : kSharpNames)[static_cast<size_t>(mod(pc, 12))];
}

// The pitch on the candidate letter with at most one accidental, refusing
// C♭, F♭, E♯ and B♯; refused notes take the name table.
std::string spellOn(int pc, int letter, bool flats) {
  int d = mod(pc - kNaturalPitch[static_cast<size_t>(letter)], 12);
  if (d > 6) d -= 12;
  const std::string l = kLetters[static_cast<size_t>(letter)];
  if (d == 0) return l;
  if (d == -1 && l != "C" && l != "F") return l + "b";
  if (d == 1 && l != "E" && l != "B") return l + "#";
  return tableName(pc, flats);
}

// The letter of a key's tonic name (E♭ minor → E, F♯ major → F), from the
// key-name tables, looked up once.
int keyLetter(const SongKey& key) {
  using Letters = std::array<std::array<int, 12>, 2>;
  static const Letters letters = [] {
    Letters out{};
    for (int minor = 0; minor < 2; ++minor)
      for (int t = 0; t < 12; ++t) {
        const auto name =
            ChordKey::named(t, minor ? ChordKeyGuess::Mode::minor : ChordKeyGuess::Mode::major)
                .tonicName;
        out[static_cast<size_t>(minor)][static_cast<size_t>(t)] =
            letterIndex(std::string_view(name).substr(0, 1));
      }
    return out;
  }();
  return letters[key.minor ? 1 : 0][static_cast<size_t>(mod(key.tonic, 12))];
}

// Writes a word back with its root and bass replaced.
template <class Spell>
std::string written(const ChordTranspose::Word& w, Spell spell) {
  std::string out = w.open;
  if (!w.bassOnly) out += spell(w.rootPC, w.rootLetter);
  out += w.quality;
  if (w.bass) out += "/" + spell(w.bass->pc, w.bass->letter) + w.bass->tail;
  return out;
}

template <class Rewrite>
std::string rewriteWords(std::string_view text, Rewrite rewrite) {
  std::string out;
  out.reserve(text.size() + 8);
  ct::forEachToken(
      text,
      [&](std::string_view token) {
        if (auto word = ChordTranspose::readWord(token))
          out += rewrite(*word);
        else
          out += token;
      },
      [&](std::string_view separator) { out += separator; });
  return out;
}

}  // namespace

std::optional<ChordTranspose::Word> ChordTranspose::readWord(std::string_view token) {
  const ct::CharList typed(token);
  if (ct::isNoChordWord(token) || !ct::isChordWord(token, typed)) return std::nullopt;
  // Read from the normal form, so a rewritten chord comes out in it too.
  const std::string normal = ct::normalWord(token, typed);
  const ct::CharList normalChars(normal == token ? std::string_view() : std::string_view(normal));
  const ct::CharSpan chars = normal == token ? typed.span() : normalChars.span();
  Word w;
  size_t i = 0;
  if (i < chars.size() && chars[i] == "(") {
    w.open = "(";
    ++i;
  }
  if (i < chars.size() && chars[i] == "/") {
    w.bassOnly = true;
  } else {
    const auto root = readNote(chars, i);
    if (!root) return std::nullopt;
    w.rootPC = root->pc;
    w.rootLetter = root->letter;
    i = root->end;
  }
  for (; i < chars.size(); ++i) {
    if (chars[i] == "/" && i + 1 < chars.size() && letterIndex(chars[i + 1]) >= 0) {
      const auto bass = readNote(chars, i + 1);
      w.bass = Word::Bass{bass->pc, bass->letter, ct::joined(chars, bass->end)};
      break;
    }
    w.quality.append(chars[i]);
  }
  if (w.bassOnly && !w.bass) return std::nullopt;
  return w;
}

std::string ChordTranspose::transpose(std::string_view text, int semitones, bool flats,
                                      std::optional<SongKey> key) {
  semitones %= 12;
  if (semitones == 0) return std::string(text);
  std::optional<int> keyL, targetL;
  if (key) {
    keyL = keyLetter(*key);
    targetL = keyLetter(key->transposed(semitones));
  }
  return rewriteWords(text, [&](const Word& w) {
    return written(w, [&](int pc, int letter) {
      const int moved = pc + semitones;
      if (keyL) return spellOn(moved, mod(*targetL + mod(letter - *keyL, 7), 7), flats);
      return tableName(moved, flats);
    });
  });
}

std::string ChordTranspose::respell(std::string_view text, int letters, bool flats) {
  letters %= 7;
  if (letters == 0) return std::string(text);
  return rewriteWords(text, [&](const Word& w) {
    return written(
        w, [&](int pc, int letter) { return spellOn(pc, mod(letter + letters, 7), flats); });
  });
}

std::string ChordTranspose::nashville(std::string_view text, const SongKey& key,
                                      NashvilleBase base) {
  const int one =
      key.minor && base == NashvilleBase::relativeMajor ? key.relativeMajorTonic() : key.tonic;
  return rewriteWords(text, [&](const Word& w) {
    return written(w, [&](int pc, int) {
      return std::string(kDegrees[static_cast<size_t>(mod(pc - one, 12))]);
    });
  });
}

}  // namespace tavrin

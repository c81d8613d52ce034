#include "TavrinCore/chords/ChordText.h"

#include <array>

#include "TavrinCore/chords/ChordCharacters.h"
#include "TavrinCore/chords/ChordGrammar.h"
#include "TavrinCore/chords/ChordSymbolInfo.h"

namespace tavrin {

namespace ct = chords;
using chords::Chars;

namespace {

constexpr std::string_view kFlatSign = "\u266D";
constexpr std::string_view kSharpSign = "\u266F";
constexpr std::string_view kMinusSign = "\u2212";
constexpr std::string_view kEnDash = "\u2013";
constexpr std::string_view kDegree = "\u00B0";
constexpr std::string_view kOSlash = "\u00F8";
constexpr std::string_view kDelta = "\u0394";
constexpr std::string_view kTriangle = "\u25B3";

// Tried in this order after a lower-case letter that follows a root.
constexpr std::array<std::string_view, 7> kQualityWords = {"m",   "M",   "dim", "aug",
                                                           "sus", "add", "alt"};

bool beginsWithQualityWord(ct::CharSpan chars, size_t from) {
  for (auto word : kQualityWords)
    if (ct::beginsWith(chars, from, word)) return true;
  return ct::beginsWith(chars, from, kOSlash);
}

bool isChordSymbol(std::string_view ch) {
  if (ch.size() == 1) {
    switch (ch[0]) {
      case '#':
      case '+':
      case '-':
      case '^':
      case '/':
      case '(':
      case ')':
        return true;
      default:
        return false;
    }
  }
  static constexpr std::array<std::string_view, 15> kSymbols = {
      "#",      "\u266D", "\u266F", "+", "-", "\u2212", "\u2013", "\u00B0",
      "\u00F8", "\u0394", "\u25B3", "^", "/", "(",      ")"};
  for (auto s : kSymbols)
    if (ch == s) return true;
  return false;
}

bool isDigitChar(ct::CharSpan chars, size_t i) {
  return i < chars.size() && ct::isNumber(chars[i]);
}

// Whether what follows the root letter at r looks like a chord rather than a
// word that happens to start with A to G ("can", "be", "add").
bool rootRulePasses(ct::CharSpan chars, size_t r, bool bassOnly) {
  const size_t n = r + 1;
  if (n >= chars.size()) return true;
  // The sign glyphs count as accidentals too, so that B♭x is refused like
  // Bbx and a chord written either way rewrites into a chord again.
  const bool accidental =
      chars[n] == "b" || chars[n] == "#" || chars[n] == kFlatSign || chars[n] == kSharpSign;
  if (!accidental) {
    if (!ct::isLowerCaseLetter(chars[n])) return true;
    return beginsWithQualityWord(chars, n);
  }
  const size_t a = n + 1;
  if (a >= chars.size() || !ct::isLetter(chars[a])) return true;
  if (bassOnly) return false;
  // As without an accidental, only a lower-case letter must begin a quality
  // word: CØ7 moved to D♭Ø7 must stay a chord.
  if (!ct::isLowerCaseLetter(chars[a])) return true;
  return beginsWithQualityWord(chars, a);
}

// Only ASCII letters lower-case to "n" and "c", so the word is four bytes.
bool isNoChord(std::string_view token) {
  return token.size() == 4 && (token[0] == 'n' || token[0] == 'N') &&
         ct::lowerCased(token) == "n.c.";
}

// Where the root of a token stands after an optional "(" and "/", or nothing
// when the token ends before it.
struct RootAt {
  size_t index = 0;
  bool bassOnly = false;
};
std::optional<RootAt> findRoot(ct::CharSpan chars) {
  RootAt at;
  if (at.index < chars.size() && chars[at.index] == "(") ++at.index;
  if (at.index >= chars.size()) return std::nullopt;
  if (chars[at.index] == "/") {
    ++at.index;
    at.bassOnly = true;
  }
  if (at.index >= chars.size()) return std::nullopt;
  return at;
}

// A major-seventh spelling at `from` ("maj", "Maj7",
// "MAJ9(#11)") gives what follows "maj", "7" when nothing does.
std::optional<std::string> majorSeventhTail(ct::CharSpan x, size_t from) {
  if (x.size() < from + 3) return std::nullopt;
  // Case-blind "maj"; a character of more than one byte is none of its letters.
  for (size_t k = 0; k < 3; ++k) {
    const auto c = x[from + k];
    if (c.size() != 1 || (c[0] | 0x20) != "maj"[k]) return std::nullopt;
  }
  if (x.size() == from + 3) return std::string("7");
  const auto first = x[from + 3];
  if (ct::isNumber(first) || first == "(" || first == "#" || first == "b" || first == kFlatSign ||
      first == kSharpSign)
    return ct::joined(x, from + 3);
  return std::nullopt;
}

bool opensTail(ct::CharSpan s, size_t from) {
  return from >= s.size() || ct::isNumber(s[from]) || s[from] == "(";
}

// The quality suffix in its stored spelling (C-7 → m7, CΔ → maj7, C° → dim).
std::optional<std::string> rewrittenSuffix(ct::CharSpan s) {
  if (s.empty()) return std::nullopt;
  const auto f = s[0];
  const size_t rest = 1;
  const bool restEmpty = s.size() == 1;
  auto restText = [&] { return ct::joined(s, rest); };
  if (f == "-" || f == kMinusSign || f == kEnDash) {
    if (!restEmpty && s[rest] == "5") return std::nullopt;
    if (opensTail(s, rest)) return "m" + restText();
    if (auto t = majorSeventhTail(s, rest)) return "mMaj" + *t;
    if (s.size() >= 3 && s[rest] == "M" && ct::isNumber(s[rest + 1]))
      return "mMaj" + ct::joined(s, rest + 1);
    return std::nullopt;
  }
  if (f == kDegree) {
    if (opensTail(s, rest)) return "dim" + restText();
    return std::nullopt;
  }
  if (f == "+") {
    if (restEmpty) return std::string("aug");
    if (s[rest] == "5") return std::nullopt;
    if (opensTail(s, rest)) return "aug" + restText();
    return std::nullopt;
  }
  if (f == kDelta || f == kTriangle || f == "^") {
    if (restEmpty) return std::string("maj7");
    if (opensTail(s, rest)) return "maj" + restText();
    return std::nullopt;
  }
  if (f == "M") {
    if (!restEmpty && ct::isNumber(s[rest])) return "maj" + restText();
    if (auto t = majorSeventhTail(s, 0)) return "maj" + *t;
    return std::nullopt;
  }
  if (f == "m") {
    if (auto t = majorSeventhTail(s, 0)) return "maj" + *t;
    if (ct::beginsWith(s, rest, "in") && opensTail(s, 3)) return "m" + ct::joined(s, 3);
    if (ct::beginsWith(s, rest, "i") && (s.size() == 2 || ct::isNumber(s[2])))
      return "m" + ct::joined(s, 2);
    if (ct::beginsWith(s, rest, "a") && s.size() > 2 && ct::isNumber(s[2]))
      return "maj" + ct::joined(s, 2);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool chords::isChordWord(std::string_view text, ct::CharSpan chars) {
  if (isNoChord(text)) return true;
  if (text.find('.') != std::string_view::npos) return false;
  const auto root = findRoot(chars);
  if (!root) return false;
  const size_t r = root->index;
  if (!ct::between(chars[r], "a", "g") && !ct::between(chars[r], "A", "G")) return false;
  if (!rootRulePasses(chars, r, root->bassOnly)) return false;
  for (auto ch : chars)
    if (!ct::isLetter(ch) && !ct::isNumber(ch) && !isChordSymbol(ch)) return false;
  return true;
}

bool chords::isNoChordWord(std::string_view text) {
  return isNoChord(text);
}

namespace {}  // namespace

// The normal form of a chord word (its characters given), or the word
// itself when nothing changes.
std::string chords::normalWord(std::string_view token, ct::CharSpan chars) {
  const auto root = findRoot(chars);
  if (!root) return std::string(token);
  const size_t r = root->index;
  const bool lowerRoot = ct::between(chars[r], "a", "g");
  if (!lowerRoot && !ct::between(chars[r], "A", "G")) return std::string(token);
  if (!rootRulePasses(chars, r, root->bassOnly)) return std::string(token);

  // Bass notes after a slash are capitalised unless they begin a word (C/e →
  // C/E, C/eb → C/Eb, but C/add9 and C/ebm stay).
  std::vector<size_t> raised;
  if (lowerRoot) raised.push_back(r);
  size_t i = r + 1;
  while (i < chars.size()) {
    if (chars[i] == "/" && i + 1 < chars.size() && ct::between(chars[i + 1], "a", "g")) {
      const size_t next = i + 2;
      bool letterFollows = next < chars.size() && ct::isLetter(chars[next]);
      if (letterFollows && chars[next] == "b" &&
          !(next + 1 < chars.size() && ct::isLetter(chars[next + 1])))
        letterFollows = false;
      if (!letterFollows) raised.push_back(i + 1);
      i += 2;
    } else {
      ++i;
    }
  }

  // The quality suffix runs from after the root (and one ASCII accidental) to
  // the first "/" or ")"; no raised bass letter lies inside it.
  std::optional<std::string> rewritten;
  size_t start = r + 1, end = r + 1;
  if (!root->bassOnly) {
    if (start < chars.size() && (chars[start] == "b" || chars[start] == "#")) ++start;
    end = start;
    while (end < chars.size() && chars[end] != "/" && chars[end] != ")") ++end;
    const ct::CharSpan suffix = ct::CharSpan(chars).subspan(start, end - start);
    rewritten = rewrittenSuffix(suffix);
    if (rewritten && *rewritten == ct::joined(suffix)) rewritten.reset();
  }
  if (raised.empty() && !rewritten) return std::string(token);

  std::string out;
  out.reserve(token.size() + 4);
  size_t next = 0;  // index into raised (ascending)
  for (size_t k = 0; k < chars.size(); ++k) {
    if (rewritten && k == start) {
      out += *rewritten;
      k = end - 1;  // a rewritten suffix is never empty
      continue;
    }
    if (next < raised.size() && raised[next] == k) {
      out += ct::upperCased(chars[k]);
      ++next;
    } else {
      out += chars[k];
    }
  }
  return out;
}

namespace {

std::string normalToken(std::string_view token) {
  if (isNoChord(token)) return "N.C.";
  const ct::CharList chars(token);
  // Outside text: a token that is no chord word ("am," in a lyric, a word
  // with a no-break space) is never touched.
  if (!ct::isChordWord(token, chars)) return std::string(token);
  return ct::normalWord(token, chars);
}

std::string displayToken(std::string_view token) {
  const ct::CharList list(token);
  const ct::CharSpan chars = list;
  if (!ct::isChordWord(token, chars)) return std::string(token);
  const auto root = findRoot(chars);
  if (!root) return std::string(token);
  const size_t r = root->index;
  if (!ct::between(chars[r], "A", "G") || !rootRulePasses(chars, r, root->bassOnly))
    return std::string(token);
  std::string out = ct::joined(chars, 0, r + 1);
  size_t i = r + 1;
  if (i < chars.size() && (chars[i] == "b" || chars[i] == "#")) {
    out += chars[i] == "b" ? kFlatSign : kSharpSign;
    ++i;
  }
  auto isAccidental = [&](size_t k) {
    return k < chars.size() && (chars[k] == "b" || chars[k] == "#");
  };
  while (i < chars.size()) {
    if (chars[i] == "/" && i + 1 < chars.size() && ct::between(chars[i + 1], "A", "G") &&
        isAccidental(i + 2) && !(i + 3 < chars.size() && ct::isLetter(chars[i + 3]))) {
      out += chars[i];
      out += chars[i + 1];
      out += chars[i + 2] == "b" ? kFlatSign : kSharpSign;
      i += 3;
      continue;
    }
    if (isAccidental(i) && isDigitChar(chars, i + 1)) {
      out += chars[i] == "b" ? kFlatSign : kSharpSign;
    } else {
      out += chars[i];
    }
    ++i;
  }
  return out;
}

template <class Rewrite>
std::string rewriteTokens(std::string_view text, Rewrite rewrite) {
  std::string out;
  out.reserve(text.size() + 8);
  ct::forEachToken(
      text, [&](std::string_view token) { out += rewrite(token); },
      [&](std::string_view separator) { out += separator; });
  return out;
}

}  // namespace

bool ChordText::isChordWord(std::string_view text) {
  const ct::CharList chars(text);
  return ct::isChordWord(text, chars);
}

std::string ChordText::normalizedInput(std::string_view text) {
  return rewriteTokens(text, normalToken);
}

std::string ChordText::display(std::string_view text) {
  if (text.find('b') == std::string_view::npos && text.find('#') == std::string_view::npos)
    return std::string(text);
  return rewriteTokens(text, displayToken);
}

std::optional<ChordSymbolInfo> ChordSymbolInfo::parse(std::string_view text) {
  // One token only: a separator makes the text no chord word, and a chord
  // word's normal form is a chord word again.
  const ct::CharList typed(text);
  for (auto ch : typed.span())
    if (ct::isChordSeparator(ch)) return std::nullopt;
  if (isNoChord(text) || !ct::isChordWord(text, typed)) return std::nullopt;
  const std::string normal = ct::normalWord(text, typed);
  const ct::CharList normalChars(normal == text ? std::string_view() : std::string_view(normal));
  const ct::CharSpan chars = normal == text ? typed.span() : normalChars.span();
  size_t i = 0;
  if (i < chars.size() && chars[i] == "(") ++i;
  if (i >= chars.size()) return std::nullopt;
  static constexpr std::array<std::pair<std::string_view, int>, 7> kNaturals = {
      {{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5}, {"G", 7}, {"A", 9}, {"B", 11}}};
  int root = -1;
  for (const auto& [letter, pc] : kNaturals)
    if (chars[i] == letter) root = pc;
  if (root < 0) return std::nullopt;
  ++i;
  if (i < chars.size()) {
    if (chars[i] == "b" || chars[i] == kFlatSign) {
      --root;
      ++i;
    } else if (chars[i] == "#" || chars[i] == kSharpSign) {
      ++root;
      ++i;
    }
  }
  size_t end = i;
  while (end < chars.size() && chars[end] != "/" && chars[end] != ")") ++end;
  const ct::CharSpan suffix = ct::CharSpan(chars).subspan(i, end - i);
  const std::string suffixText = ct::joined(suffix);
  auto begins = [&](std::string_view word) { return ct::beginsWith(suffix, 0, word); };

  ChordSymbolInfo info;
  info.root = ((root % 12) + 12) % 12;
  if (begins("dim") || begins(kDegree) || begins(kOSlash) || begins("m7b5"))
    info.quality = Quality::diminished;
  else if (begins("aug") || begins("+"))
    info.quality = Quality::augmented;
  else if (begins("mMaj"))
    info.quality = Quality::minor;
  else if (begins("m") && !begins("maj"))
    info.quality = Quality::minor;
  else if (begins("sus") || begins("7sus"))
    info.quality = Quality::suspended;
  else
    info.quality = Quality::major;
  auto contains = [&](std::string_view s) { return suffixText.find(s) != std::string::npos; };
  info.hasSeventh = contains("7") || contains("9") || contains("11") || contains("13") ||
                    begins(kOSlash) || contains("maj");
  return info;
}

}  // namespace tavrin

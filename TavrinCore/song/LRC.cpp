#include "TavrinCore/song/LRC.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace {

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// 1 to maxCount ASCII digits; digits of other scripts or a digit carrying a
// combining mark are not stamp digits.
std::optional<int64_t> digits(std::string_view s, size_t maxCount) {
  if (s.empty() || s.size() > maxCount) return std::nullopt;
  int64_t value = 0;
  for (char c : s) {
    if (!isAsciiDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<int64_t> digitField(std::string_view s) {
  return digits(s, 6);
}

// Up to four pieces of a text split at one character, empty pieces kept;
// `count` goes past four when there are more (no stamp has that many).
struct Pieces {
  std::array<std::string_view, 4> piece;
  size_t count = 0;
};

Pieces splitKeepingEmpty(std::string_view s, char at) {
  Pieces out;
  size_t from = 0;
  while (true) {
    const size_t found = s.find(at, from);
    const std::string_view p =
        s.substr(from, found == std::string_view::npos ? std::string_view::npos : found - from);
    if (out.count < out.piece.size()) out.piece[out.count] = p;
    ++out.count;
    if (found == std::string_view::npos || out.count > out.piece.size()) return out;
    from = found + 1;
  }
}

double tenPower(size_t count) {
  return count == 1 ? 10.0 : count == 2 ? 100.0 : 1000.0;
}

std::optional<double> secondsField(std::string_view s) {
  const Pieces split = splitKeepingEmpty(s, '.');
  if (split.count > 2) return std::nullopt;
  const auto& pieces = split.piece;
  const auto whole = digitField(pieces[0]);
  if (!whole) return std::nullopt;
  if (split.count == 1) return static_cast<double>(*whole);
  const auto fraction = digits(pieces[1], 3);
  if (!fraction) return std::nullopt;
  return static_cast<double>(*whole) + static_cast<double>(*fraction) / tenPower(pieces[1].size());
}

struct Tag {
  std::string key;  // lower case
  std::string_view value;
};

std::optional<Tag> readTag(std::string_view content) {
  const size_t colon = content.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view rawKey = text::trimmedBlanks(content.substr(0, colon));
  if (rawKey.empty()) return std::nullopt;
  size_t count = 0;
  for (const std::string_view g : text::graphemes(rawKey)) {
    if (++count > 12) return std::nullopt;
    const char32_t first = text::decodeAt(g, 0).value;
    if (!(first == U'#' && g.size() == 1) && !text::isLetter(first)) return std::nullopt;
  }
  return Tag{text::lower(rawKey), text::trimmedBlanks(content.substr(colon + 1))};
}

// Splits at line breaks (CR LF counts as one), keeping empty lines.
template <class F>
void forEachLine(std::string_view s, F&& f) {
  size_t lineStart = 0;
  size_t at = 0;
  while (at < s.size()) {
    const text::CodePoint c = text::decodeAt(s, at);
    if (text::isLineBreak(c.value)) {
      f(s.substr(lineStart, at - lineStart));
      at = c.end;
      if (c.value == U'\r' && at < s.size() && s[at] == '\n') ++at;
      lineStart = at;
    } else {
      at = c.end;
    }
  }
  f(s.substr(lineStart));
}

// The byte length of the user-perceived character at `at`. Two ASCII bytes
// other than CR LF always stand apart, which spares the full walk for the
// plain text that makes up most lyrics.
size_t characterLength(std::string_view s, size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  if (b < 0x80) {
    if (at + 1 == s.size()) return 1;
    const auto next = static_cast<unsigned char>(s[at + 1]);
    if (next < 0x80 && !(b == '\r' && next == '\n')) return 1;
  }
  return text::graphemeLength(s, at);
}

// Whether the user-perceived character at `at` is exactly the ASCII `c`
// (a bracket carrying a combining mark is a different character).
bool characterIs(std::string_view s, size_t at, char c) {
  return at < s.size() && s[at] == c && characterLength(s, at) == 1;
}

void appendSpaceJoined(std::string& out, std::string_view kept) {
  size_t at = 0;
  while (at < kept.size()) {
    while (at < kept.size() && kept[at] == ' ') ++at;
    if (at >= kept.size()) break;
    size_t end = kept.find(' ', at);
    if (end == std::string_view::npos) end = kept.size();
    if (!out.empty()) out.push_back(' ');
    out.append(kept.substr(at, end - at));
    at = end;
  }
}

// Word-timing groups such as '<00:01.20>' are dropped; any other '<' stays.
std::string cleaned(std::string_view s) {
  if (s.find('<') == std::string_view::npos) return std::string(text::trimmedBlanks(s));
  std::string kept;
  kept.reserve(s.size());
  size_t at = 0;
  while (at < s.size()) {
    if (characterIs(s, at, '<')) {
      const size_t close = s.find('>', at + 1);
      if (close != std::string_view::npos &&
          LRC::seconds(s.substr(at + 1, close - at - 1)).has_value()) {
        at = close + 1;
        continue;
      }
    }
    const size_t length = characterLength(s, at);
    kept.append(s.substr(at, length));
    at += length;
  }
  std::string out;
  out.reserve(kept.size());
  appendSpaceJoined(out, kept);
  return out;
}

std::optional<int64_t> signedInteger(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<std::string> nonEmpty(std::string_view value) {
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

void applyTag(LRCDocument& doc, const Tag& tag) {
  if (tag.key == "ti") {
    doc.title = nonEmpty(tag.value);
  } else if (tag.key == "ar") {
    doc.artist = nonEmpty(tag.value);
  } else if (tag.key == "al") {
    doc.album = nonEmpty(tag.value);
  } else if (tag.key == "length") {
    doc.lengthSeconds = LRC::seconds(tag.value);
  } else if (tag.key == "offset") {
    std::string digitsOnly;
    for (char c : tag.value)
      if (c != '+') digitsOnly.push_back(c);
    if (auto ms = signedInteger(digitsOnly)) doc.offsetMs = *ms;
  }
  // Other keys (by, re, #, ...) carry nothing the show uses.
}

struct Entry {
  double seconds;
  std::string text;
  int64_t sequence;
};

// Line breaks become spaces so that a title cannot add lines of its own to
// the exported text (a second '[offset:...]' tag, say). Reading ends the tag
// at its first ']' and goes on with any bracket right after it, so a title
// like 'Intro][00:05.00]Boom' would add a lyric line: a space after such a
// ']' ends the bracket run instead, and the title reads back as before.
std::string headerValue(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool first = true;
  forEachLine(s, [&](std::string_view line) {
    if (!first) out.push_back(' ');
    first = false;
    for (size_t i = 0; i < line.size(); ++i) {
      out.push_back(line[i]);
      if (line[i] == ']' && i + 1 < line.size() && line[i + 1] == '[') out.push_back(' ');
    }
  });
  return out;
}

std::string joinedPieces(std::string_view s) {
  std::string out;
  forEachLine(s, [&](std::string_view line) {
    if (line.empty()) return;
    if (!out.empty()) out.push_back(' ');
    out.append(line);
  });
  return std::string(text::trimmedBlanks(out));
}

}  // namespace

std::vector<LRCLine> LRCDocument::textLines() const {
  std::vector<LRCLine> out;
  for (const auto& line : lines)
    if (!line.text.empty()) out.push_back(line);
  return out;
}

bool LRCDocument::isSynced() const {
  return std::any_of(lines.begin(), lines.end(), [](const LRCLine& l) { return !l.text.empty(); });
}

std::optional<std::pair<double, double>> LRCDocument::span() const {
  std::optional<std::pair<double, double>> out;
  for (const auto& line : lines) {
    if (line.text.empty()) continue;
    if (!out)
      out = std::pair{line.seconds, line.seconds};
    else
      out = std::pair{std::min(out->first, line.seconds), std::max(out->second, line.seconds)};
  }
  return out;
}

double roundedToHundredths(double value) {
  return std::round(value * 100.0) / 100.0;
}

namespace LRC {

std::optional<double> seconds(std::string_view stamp) {
  const Pieces split = splitKeepingEmpty(stamp, ':');
  if (split.count != 2 && split.count != 3) return std::nullopt;
  const auto& pieces = split.piece;
  for (size_t i = 0; i < split.count; ++i)
    if (pieces[i].empty()) return std::nullopt;
  if (split.count == 2) {
    const auto m = digitField(pieces[0]);
    const auto s = secondsField(pieces[1]);
    if (!m || !s) return std::nullopt;
    return static_cast<double>(*m) * 60.0 + *s;
  }
  if (pieces[2].find('.') == std::string_view::npos) {
    const auto m = digitField(pieces[0]);
    const auto s = digitField(pieces[1]);
    const auto f = digits(pieces[2], 3);
    if (m && s && f)
      return static_cast<double>(*m) * 60.0 + static_cast<double>(*s) +
             static_cast<double>(*f) / tenPower(pieces[2].size());
  }
  const auto h = digitField(pieces[0]);
  const auto m = digitField(pieces[1]);
  const auto s = secondsField(pieces[2]);
  if (!h || !m || !s) return std::nullopt;
  return static_cast<double>(*h) * 3600.0 + static_cast<double>(*m) * 60.0 + *s;
}

std::string stamp(double seconds) {
  const double clamped = seconds > 0 ? seconds : 0.0;  // NaN and negatives write as 0
  const int64_t h = timemath::roundedInt64(clamped * 100.0);
  return fmt::format("[{:02}:{:02}.{:02}]", h / 6000, (h % 6000) / 100, h % 100);
}

LRCDocument parse(std::string_view input) {
  if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
  LRCDocument doc;
  std::vector<Entry> entries;
  int64_t sequence = 0;
  std::vector<double> stamps;
  forEachLine(input, [&](std::string_view line) {
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    stamps.clear();
    bool tagLine = false;
    while (characterIs(line, at, '[') && at + 1 < line.size()) {
      const size_t close = line.find(']', at + 1);
      if (close == std::string_view::npos) break;
      const std::string_view content = line.substr(at + 1, close - at - 1);
      if (auto s = seconds(content)) {
        stamps.push_back(*s);
      } else if (auto tag = readTag(content)) {
        applyTag(doc, *tag);
        tagLine = true;
      } else {
        break;
      }
      at = close + 1;
    }
    std::string lineText = cleaned(line.substr(at));
    if (!stamps.empty()) {
      for (double s : stamps) entries.push_back({s, lineText, sequence++});
    } else if (!lineText.empty() && !tagLine) {
      ++doc.skipped;
    }
  });
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.seconds < b.seconds; });
  const double offset = static_cast<double>(doc.offsetMs) / 1000.0;
  doc.lines.reserve(entries.size());
  for (auto& e : entries) {
    const double at = e.seconds - offset;
    doc.lines.push_back({at > 0 ? at : 0.0, std::move(e.text)});
  }
  return doc;
}

bool looksSynced(std::string_view input) {
  int64_t timed = 0;
  int64_t other = 0;
  forEachLine(input, [&](std::string_view rawLine) {
    const std::string_view line = text::trimmedBlanks(rawLine);
    if (line.empty()) return;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      if (close != std::string_view::npos) {
        const std::string_view content = line.substr(1, close - 1);
        if (seconds(content)) {
          ++timed;
          return;
        }
        if (readTag(content) && text::trimmedBlanks(line.substr(close + 1)).empty()) return;
      }
    }
    ++other;
  });
  return timed > 0 && timed >= other;
}

bool isTagLine(std::string_view rawLine) {
  const std::string_view line = text::trimmedBlanks(rawLine);
  if (line.size() < 3 || line.front() != '[' || line.back() != ']') return false;
  if (text::graphemeCount(line) < 3) return false;
  return readTag(line.substr(1, line.size() - 2)).has_value();
}

Placement regions(const LRCDocument& document, const TempoMap& map, double offsetSeconds,
                  int64_t lastLineBars) {
  Placement out;
  const auto& lines = document.lines;
  const int64_t bars = std::max<int64_t>(lastLineBars, 1);
  // Lines are in time order, so the first later-timed line after a run of
  // equal times is the same for every line of the run.
  size_t nextLater = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const LRCLine& line = lines[i];
    if (line.text.empty()) continue;
    const double t = offsetSeconds + line.seconds;
    if (t < 0) {
      ++out.beforeStart;
      continue;
    }
    const int64_t startTick = map.tickAtSeconds(t);
    nextLater = std::max(nextLater, i + 1);
    while (nextLater < lines.size() && !(lines[nextLater].seconds > line.seconds)) ++nextLater;
    int64_t endTick;
    if (nextLater < lines.size()) {
      endTick = map.tickAtSeconds(offsetSeconds + lines[nextLater].seconds);
    } else {
      const int64_t bar = map.barIndex(startTick);
      const int64_t barStart = map.tickAtBarIndex(bar);
      endTick = timemath::saturatingAdd(map.tickAtBarIndex(timemath::saturatingAdd(bar, bars)),
                                        timemath::saturatingSub(startTick, barStart));
    }
    endTick = std::max(endTick, timemath::saturatingAdd(startTick, minimumTicks));
    out.regions.push_back(TextRegion{Uuid::random(), startTick, endTick, line.text, std::nullopt});
  }
  return out;
}

std::string exportLane(const TextLane& lane, const TempoMap& map,
                       const std::optional<std::string>& title,
                       const std::optional<std::string>& artist,
                       std::optional<double> lengthSeconds) {
  std::string out;
  if (title && !title->empty()) out += "[ti:" + headerValue(*title) + "]\n";
  if (artist && !artist->empty()) out += "[ar:" + headerValue(*artist) + "]\n";
  if (lengthSeconds && *lengthSeconds > 0) {
    const std::string s = stamp(*lengthSeconds);
    out += "[length:" + s.substr(1, s.size() - 2) + "]\n";
  }
  std::vector<const TextRegion*> sorted;
  sorted.reserve(lane.regions.size());
  for (const auto& r : lane.regions) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(), [](const TextRegion* a, const TextRegion* b) {
    if (a->startTick != b->startTick) return a->startTick < b->startTick;
    return a->endTick < b->endTick;
  });
  std::vector<std::string> texts;
  texts.reserve(sorted.size());
  for (const TextRegion* r : sorted) texts.push_back(joinedPieces(r->text));
  // Walking backwards finds each region's next region with text in one pass.
  std::vector<std::optional<size_t>> nextWithText(sorted.size());
  std::optional<size_t> later;
  for (size_t i = sorted.size(); i-- > 0;) {
    nextWithText[i] = later;
    if (!text::trimmed(sorted[i]->text).empty()) later = i;
  }
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (texts[i].empty()) continue;
    out += stamp(map.seconds(sorted[i]->startTick));
    // A text that opens with a bracket ('[00:02.08] again', '[offset:500]')
    // would read back as more stamps or a tag: extra lines, or an offset
    // that moves every line. Reading skips no blank between brackets but
    // trims it from the text, so one space keeps the text as it is.
    if (texts[i].front() == '[') out += ' ';
    out += texts[i];
    out += '\n';
    const auto next = nextWithText[i];
    if (!next || sorted[i]->endTick < sorted[*next]->startTick) {
      out += stamp(map.seconds(sorted[i]->endTick));
      out += '\n';
    }
  }
  if (out.empty()) out = "\n";
  return out;
}

}  // namespace LRC

}  // namespace tavrin

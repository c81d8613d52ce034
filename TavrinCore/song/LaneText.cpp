#include "TavrinCore/song/LaneText.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin {

namespace T = texts::song;

namespace {

[[noreturn]] void fail(int64_t line, std::string message) {
  throw LaneText::ParseError{line, std::move(message)};
}

// A decimal integer with an optional sign that reads whole and fits in 64 bits.
std::optional<int64_t> integer(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view s, char sep, bool keepEmpty) {
  std::vector<std::string_view> out;
  size_t from = 0;
  while (true) {
    const size_t at = s.find(sep, from);
    const std::string_view piece =
        s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    if (keepEmpty || !piece.empty()) out.push_back(piece);
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return out;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string joined(const std::vector<std::string_view>& words, size_t from, size_t to,
                   std::string_view sep = " ") {
  std::string out;
  for (size_t i = from; i < to && i < words.size(); ++i) {
    if (i > from) out += sep;
    out += words[i];
  }
  return out;
}

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

bool isSpaceOrTab(char c) {
  return c == ' ' || c == '\t';
}

// The word at `from` after skipping spaces and tabs, and where it ends.
std::string_view wordAt(std::string_view s, size_t& from) {
  while (from < s.size() && isSpaceOrTab(s[from])) ++from;
  const size_t start = from;
  while (from < s.size() && !isSpaceOrTab(s[from])) ++from;
  return s.substr(start, from - start);
}

// Reads an end position at the start of `s` ("- 9", "– 9" or "-9"): its tick
// and where the rest begins, or none.
std::optional<std::pair<int64_t, size_t>> endAt(std::string_view s, const TempoMap& map) {
  size_t at = 0;
  const std::string_view w = wordAt(s, at);
  if (w == "-" || w == "\u2013") {
    size_t after = at;
    const std::string_view next = wordAt(s, after);
    if (next.empty()) return std::nullopt;
    if (const auto end = LaneText::tick(next, map)) return std::pair{*end, after};
    return std::nullopt;
  }
  if (w.size() >= 2 && w.front() == '-')
    if (const auto end = LaneText::tick(w.substr(1), map)) return std::pair{*end, at};
  return std::nullopt;
}

std::vector<std::pair<int64_t, std::string_view>> splitLines(std::string_view text) {
  std::vector<std::pair<int64_t, std::string_view>> out;
  int64_t number = 1;
  size_t lineStart = 0;
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80 && (byte < 0x0A || byte > 0x0D)) {
      ++at;
      continue;
    }
    const text::CodePoint cp = text::decodeAt(text, at);
    const size_t length = cp.end > at ? cp.end - at : 1;
    if (text::isLineBreak(cp.value)) {
      out.emplace_back(number++, text.substr(lineStart, at - lineStart));
      at += length;
      if (cp.value == U'\r' && at < text.size() && text[at] == '\n') ++at;
      lineStart = at;
      continue;
    }
    at += length;
  }
  out.emplace_back(number, text.substr(lineStart));
  return out;
}

bool isCommentOrEmpty(std::string_view line) {
  return line.empty() || line.starts_with("#") || line.starts_with("//");
}

std::string pad(std::string head) {
  const size_t width = std::max<size_t>(head.size() + 2, 12);
  head.resize(width, ' ');
  return head;
}

struct ReadRegion {
  TextRegion region;
  int64_t line = 0;
};

std::vector<ReadRegion> readRegions(std::string_view text, const TempoMap& map,
                                    std::optional<int64_t> laneEnd,
                                    const std::vector<TextRegion>& existing) {
  const auto lines = LaneText::lines(text, map);
  std::vector<bool> used(existing.size(), false);
  std::vector<ReadRegion> out;
  out.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    int64_t end = line.start;
    if (line.end) {
      end = *line.end;
    } else if (i + 1 < lines.size()) {
      end = std::max(lines[i + 1].start, line.start);
    } else if (laneEnd && *laneEnd > line.start) {
      end = *laneEnd;
    } else {
      const Meter meter = map.meterSegment(line.start).meter;
      int64_t bar = 0;
      if (__builtin_mul_overflow(meter.numerator, 3840 / std::max<int64_t>(meter.denominator, 1),
                                 &bar))
        bar = std::numeric_limits<int64_t>::max();
      end = saturatingAdd(line.start, bar);
    }
    TextRegion region{Uuid::random(), line.start, end, line.rest, std::nullopt};
    for (size_t k = 0; k < existing.size(); ++k) {
      if (used[k] || existing[k].startTick != line.start || existing[k].text != line.rest) continue;
      used[k] = true;
      region.id = existing[k].id;
      // A text edit must not lose the stage colour of a region it left alone.
      region.colour = existing[k].colour;
      break;
    }
    out.push_back({std::move(region), line.number});
  }
  std::stable_sort(out.begin(), out.end(), [](const ReadRegion& a, const ReadRegion& b) {
    return a.region.startTick < b.region.startTick;
  });
  return out;
}

const SongPart* partWithId(const std::vector<SongPart>& parts, const Uuid& id) {
  for (const auto& p : parts)
    if (p.id == id) return &p;
  return nullptr;
}

std::string partName(const std::vector<SongPart>& parts, const Uuid& id) {
  const SongPart* p = partWithId(parts, id);
  return p ? p->name : "?";
}

Uuid partNamed(const std::vector<std::string_view>& words, size_t from, int64_t line,
               const std::vector<SongPart>& parts) {
  const std::string name = joined(words, from, words.size());
  if (name.empty()) fail(line, T::kExpectedPartName);
  const std::string wanted = text::lower(name);
  for (const auto& p : parts)
    if (text::lower(p.name) == wanted) return p.id;
  fail(line, fmt::format(fmt::runtime(T::kNoPartNamed), name));
}

// "9", "9." or "9.3": bar and beat.
std::optional<std::pair<int64_t, int64_t>> barWord(std::string_view word) {
  const auto pieces = split(word, '.', false);
  if (pieces.empty() || pieces.size() > 2) return std::nullopt;
  const auto bar = integer(pieces[0]);
  if (!bar) return std::nullopt;
  int64_t beat = 1;
  if (pieces.size() == 2) {
    const auto b = integer(pieces[1]);
    if (!b || *b < 1) return std::nullopt;
    beat = *b;
  }
  return std::pair{*bar, beat};
}

std::string barText(int64_t bar, int64_t beat) {
  std::string out = std::to_string(bar);
  if (beat != 1) out += "." + std::to_string(beat);
  return out;
}

// A target after a lead word (or as the first word, from == 0).
std::optional<MarkerAction> target(const std::vector<std::string_view>& w, size_t from,
                                   int64_t line, const std::vector<SongPart>& parts) {
  if (from >= w.size()) return std::nullopt;
  const std::string t1 = asciiLower(w[from]);
  if (t1 == "bar") {
    const auto bw = from + 1 < w.size() ? barWord(w[from + 1]) : std::nullopt;
    if (!bw) fail(line, T::kExpectedBar);
    return MarkerAction{MarkerAction::GoToBar{bw->first, bw->second}};
  }
  if (t1 == "part")
    return MarkerAction{MarkerAction::GoToPart{partNamed(w, from + 1, line, parts)}};
  if (t1 == "song") {
    const auto n = from + 1 < w.size() ? integer(w[from + 1]) : std::nullopt;
    if (!n || *n < 1) fail(line, T::kExpectedSong);
    return MarkerAction{MarkerAction::GoToSong{*n - 1}};
  }
  return std::nullopt;
}

MarkerAction readMidi(const std::vector<std::string_view>& w, int64_t line) {
  if (w.size() < 2) fail(line, T::kMidiForm);
  const std::string m = asciiLower(w[1]);
  MIDIMessage msg;
  struct Number {
    const char* what;
    int64_t low, high;
  };
  std::vector<Number> numbers;
  const Number channel{T::kMidiChannel, 1, 16};
  if (m == "pc" || m == "program") {
    msg.kind = MIDIMessage::Kind::programChange;
    numbers = {channel, {T::kMidiProgram, 0, 127}};
  } else if (m == "cc" || m == "control") {
    msg.kind = MIDIMessage::Kind::controlChange;
    numbers = {channel, {T::kMidiController, 0, 127}, {T::kMidiValue, 0, 127}};
  } else if (m == "note" || m == "noteon") {
    msg.kind = MIDIMessage::Kind::noteOn;
    numbers = {channel, {T::kMidiNote, 0, 127}, {T::kMidiVelocity, 0, 127}};
  } else if (m == "noteoff") {
    msg.kind = MIDIMessage::Kind::noteOff;
    numbers = {channel, {T::kMidiNote, 0, 127}};
  } else {
    fail(line, T::kMidiForm);
  }
  int64_t values[3] = {0, 0, 0};
  for (size_t i = 0; i < numbers.size(); ++i) {
    const auto v = 2 + i < w.size() ? integer(w[2 + i]) : std::nullopt;
    if (!v || *v < numbers[i].low || *v > numbers[i].high)
      fail(line, fmt::format(fmt::runtime(T::kExpectedMidiNumber), numbers[i].what, numbers[i].low,
                             numbers[i].high));
    values[i] = *v;
  }
  msg.channel = values[0];
  msg.data1 = values[1];
  msg.data2 = values[2];
  const size_t portAt = 2 + numbers.size();
  if (portAt < w.size()) {
    if (asciiLower(w[portAt]) != "on" || portAt + 1 >= w.size()) fail(line, T::kMidiPort);
    msg.port = joined(w, portAt + 1, w.size());
  }
  return MarkerAction{MarkerAction::Midi{msg}};
}

MarkerAction readOsc(const std::vector<std::string_view>& w, int64_t line) {
  if (w.size() < 3) fail(line, T::kOscForm);
  const auto hp = split(w[1], ':', true);
  const auto port = hp.size() == 2 ? integer(hp[1]) : std::nullopt;
  if (hp.size() != 2 || hp[0].empty() || !port || *port < 1 || *port > 65535)
    fail(line, T::kOscHostPort);
  if (!w[2].starts_with("/")) fail(line, T::kOscAddress);
  return MarkerAction{
      MarkerAction::Osc{std::string(hp[0]), *port, std::string(w[2]), joined(w, 3, w.size())}};
}

MarkerAction readDisplay(const std::vector<std::string_view>& w, int64_t line) {
  if (w.size() < 2) fail(line, T::kDisplayForm);
  const std::string last = asciiLower(w.back());
  std::optional<DisplayKind> kind;
  if (last != "usual" && last != "default" && last != "back") {
    kind = displayKindFromActionWord(w.back());
    if (!kind) fail(line, T::kDisplayForm);
  }
  std::string player = joined(w, 1, w.size() - 1);
  const std::string lowered = text::lower(player);
  if (lowered == "all" || lowered == "everyone" || lowered == "everybody" || lowered == "band")
    player.clear();
  return MarkerAction{MarkerAction::Display{std::move(player), kind}};
}

MarkerAction readRepeat(std::vector<std::string_view> r, int64_t line) {
  int64_t count = 2;
  if (!r.empty()) {
    const auto parsed = LoopCount::parse(r.back());
    using K = LoopCount::Parsed::Kind;
    if (parsed.kind == K::count) {
      if (!parsed.count) fail(line, T::kRepeatEndless);
      count = *parsed.count;
      r.pop_back();
    } else if (parsed.kind == K::invalid) {
      fail(line, T::kRepeatCount);
    }
  }
  if (!r.empty()) {
    const std::string first = asciiLower(r.front());
    if (first == "bar" || first == "bars") r.erase(r.begin());
  }
  const std::string range = joined(r, 0, r.size(), "");
  const auto pieces = split(range, '-', true);
  const auto a = pieces.size() == 2 ? integer(pieces[0]) : std::nullopt;
  const auto b = pieces.size() == 2 ? integer(pieces[1]) : std::nullopt;
  if (!a || !b) fail(line, T::kRepeatForm);
  if (*b < *a) fail(line, T::kRangeBackwards);
  return MarkerAction{MarkerAction::RepeatBars{*a, *b, count}};
}

MarkerAction readVamp(const std::vector<std::string_view>& w, int64_t line,
                      const std::vector<SongPart>& parts) {
  size_t nameEnd = w.size();
  std::optional<int64_t> count;
  if (w.size() >= 2) {
    const auto parsed = LoopCount::parse(w.back());
    using K = LoopCount::Parsed::Kind;
    if (parsed.kind == K::count) {
      count = parsed.count;
      --nameEnd;
    } else if (parsed.kind == K::invalid) {
      fail(line, T::kVampCount);
    }
  }
  const std::vector<std::string_view> nameWords(w.begin(), w.begin() + std::ptrdiff_t(nameEnd));
  return MarkerAction{MarkerAction::Vamp{partNamed(nameWords, 1, line, parts), count}};
}

}  // namespace

// ---- Display words ----

std::optional<DisplayKind> displayKindFromActionWord(std::string_view word) {
  const std::string w = asciiLower(word);
  if (w == "chart" || w == "chords" || w == "chord") return DisplayKind::chart;
  if (w == "lyrics" || w == "lyric" || w == "prompter") return DisplayKind::lyrics;
  if (w == "chords+lyrics" || w == "chords&lyrics" || w == "chords-lyrics" || w == "chordslyrics")
    return DisplayKind::chordsLyrics;
  if (w == "score" || w == "part") return DisplayKind::score;
  if (w == "giant" || w == "readout") return DisplayKind::giant;
  return std::nullopt;
}

const char* actionWord(std::optional<DisplayKind> kind) {
  if (!kind) return "usual";
  switch (*kind) {
    case DisplayKind::chart:
      return "chart";
    case DisplayKind::lyrics:
      return "lyrics";
    case DisplayKind::chordsLyrics:
      return "chords+lyrics";
    case DisplayKind::score:
      return "score";
    case DisplayKind::giant:
      return "giant";
    case DisplayKind::remote:
      return "remote";
  }
  return "usual";
}

// ---- Positions and lines ----

std::string LaneText::ParseError::errorDescription() const {
  return fmt::format(fmt::runtime(T::kLaneErrorDescription), line, message);
}

std::optional<int64_t> LaneText::tick(std::string_view text, const TempoMap& map) {
  const auto pieces = split(text, '.', true);
  if (pieces.empty() || pieces.size() > 3) return std::nullopt;
  int64_t values[3] = {0, 1, 0};
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].empty()) return std::nullopt;
    const auto v = integer(pieces[i]);
    if (!v) return std::nullopt;
    values[i] = *v;
  }
  const int64_t beat = values[1];
  const int64_t inBeat = values[2];
  if (beat < 1 || inBeat < 0) return std::nullopt;
  int64_t index = 0;
  if (__builtin_sub_overflow(values[0], map.firstBarNumber(), &index)) {
    // Far below the first bar stands for the first bar; far above fits no tick.
    if (values[0] < 0)
      index = 0;
    else
      return std::nullopt;
  }
  if (index < 0) index = 0;
  const auto& seg = map.meterSegmentAtBarIndex(index);
  int64_t bars = 0, barTicks = 0, beatTicks = 0, result = 0;
  if (__builtin_sub_overflow(index, seg.startBarIndex, &bars) ||
      __builtin_mul_overflow(bars, seg.ticksPerBar, &barTicks) ||
      __builtin_mul_overflow(beat - 1, seg.ticksPerBeat, &beatTicks) ||
      __builtin_add_overflow(seg.startTick, barTicks, &result) ||
      __builtin_add_overflow(result, beatTicks, &result) ||
      __builtin_add_overflow(result, inBeat, &result))
    return std::nullopt;
  return result;
}

std::string LaneText::position(int64_t tick, const TempoMap& map) {
  const MusicalPosition p = map.position(std::max<int64_t>(tick, 0));
  if (p.tick != 0) return fmt::format("{}.{}.{}", p.bar, p.beat, p.tick);
  if (p.beat == 1) return std::to_string(p.bar);
  return fmt::format("{}.{}", p.bar, p.beat);
}

std::vector<LaneText::Line> LaneText::lines(std::string_view text, const TempoMap& map) {
  const auto rawLines = splitLines(text);
  std::vector<Line> out;
  out.reserve(rawLines.size());
  for (const auto& [number, raw] : rawLines) {
    std::string_view line = text::trimmedBlanks(raw);
    if (isCommentOrEmpty(line)) continue;
    bool disabled = false;
    if (line.size() >= 4 && asciiLower(line.substr(0, 4)) == "off ") {
      disabled = true;
      line = text::trimmedBlanks(line.substr(4));
    }
    size_t at = 0;
    const std::string_view first = wordAt(line, at);
    const auto start = first.empty() ? std::nullopt : tick(first, map);
    if (!start) fail(number, fmt::format(fmt::runtime(T::kExpectedPosition), line));
    Line item{number, *start, std::nullopt, {}, disabled};
    std::string_view rest = line.substr(at);
    if (const auto end = endAt(rest, map)) {
      item.end = end->first;
      rest = rest.substr(end->second);
    }
    if (item.end && *item.end < item.start) fail(number, T::kEndBeforeStart);
    item.rest = std::string(text::trimmedBlanks(rest));
    out.push_back(std::move(item));
  }
  return out;
}

// ---- Regions ----

std::vector<TextRegion> LaneText::parseRegions(std::string_view text, const TempoMap& map,
                                               std::optional<int64_t> laneEnd,
                                               const std::vector<TextRegion>& existing) {
  auto read = readRegions(text, map, laneEnd, existing);
  std::vector<TextRegion> out;
  out.reserve(read.size());
  for (auto& r : read) out.push_back(std::move(r.region));
  return out;
}

std::string LaneText::format(const std::vector<TextRegion>& regions, const TempoMap& map) {
  std::string out;
  for (size_t i = 0; i < regions.size(); ++i) {
    const auto& r = regions[i];
    std::string head = position(r.startTick, map);
    const bool endImplied = i + 1 < regions.size() && regions[i + 1].startTick == r.endTick;
    // A text whose first word reads as an end ("-2 the second") needs the end
    // written before it, or reading it back takes the word for the end.
    if (!endImplied || endAt(r.text, map)) head += " - " + position(r.endTick, map);
    std::string line = pad(std::move(head)) + r.text;
    if (i > 0) out += '\n';
    out += text::trimmedBlanks(line);
  }
  return out;
}

// ---- Parts ----

std::vector<SongPart> LaneText::parseParts(std::string_view text, const TempoMap& map,
                                           std::optional<int64_t> laneEnd,
                                           const std::vector<SongPart>& existing) {
  const auto read = readRegions(text, map, laneEnd, {});
  for (const auto& r : read)
    if (r.region.text.empty()) fail(r.line, T::kPartNeedsName);
  std::vector<bool> used(existing.size(), false);
  std::vector<SongPart> out;
  out.reserve(read.size());
  for (const auto& r : read) {
    SongPart part{Uuid::random(),   r.region.text, r.region.startTick,
                  r.region.endTick, std::nullopt,  std::nullopt};
    for (size_t k = 0; k < existing.size(); ++k) {
      if (used[k] || existing[k].name != part.name) continue;
      used[k] = true;
      part.id = existing[k].id;
      // The text has no form for these: keep what the part had, or every text
      // edit would drop the band's stops and spoken cues.
      part.atEnd = existing[k].atEnd;
      part.spoken = existing[k].spoken;
      break;
    }
    out.push_back(std::move(part));
  }
  return out;
}

std::string LaneText::format(const std::vector<SongPart>& parts, const TempoMap& map) {
  std::vector<TextRegion> regions;
  regions.reserve(parts.size());
  for (const auto& p : parts)
    regions.push_back({p.id, p.startTick, p.endTick, p.name, std::nullopt});
  return format(regions, map);
}

// ---- Markers ----

std::vector<ActionMarker> LaneText::parseMarkers(std::string_view text, const TempoMap& map,
                                                 const std::vector<SongPart>& parts,
                                                 const std::vector<ActionMarker>& existing) {
  std::vector<bool> used(existing.size(), false);
  const auto read = lines(text, map);
  std::vector<ActionMarker> out;
  out.reserve(read.size());
  for (const auto& line : read) {
    std::string_view rest = line.rest;
    std::string_view name;
    if (const size_t at = rest.find("//"); at != std::string_view::npos) {
      name = text::trimmedBlanks(rest.substr(at + 2));
      rest = text::trimmedBlanks(rest.substr(0, at));
    }
    ActionMarker marker{Uuid::random(), line.start, std::string(name),
                        readAction(rest, line.number, parts), !line.disabled};
    for (size_t k = 0; k < existing.size(); ++k) {
      if (used[k] || existing[k].tick != marker.tick || !(existing[k].action == marker.action))
        continue;
      used[k] = true;
      marker.id = existing[k].id;
      break;
    }
    out.push_back(std::move(marker));
  }
  const auto byTick = [](const ActionMarker& a, const ActionMarker& b) { return a.tick < b.tick; };
  // Lanes are almost always written in order; sorting then only moves every marker twice.
  if (!std::is_sorted(out.begin(), out.end(), byTick))
    std::stable_sort(out.begin(), out.end(), byTick);
  return out;
}

std::string LaneText::format(const std::vector<ActionMarker>& markers, const TempoMap& map,
                             const std::vector<SongPart>& parts) {
  std::string out;
  for (size_t i = 0; i < markers.size(); ++i) {
    const auto& m = markers[i];
    if (i > 0) out += '\n';
    out += pad((m.isEnabled ? "" : "off ") + position(m.tick, map));
    out += format(m.action, parts);
    if (!m.name.empty()) out += " // " + m.name;
  }
  return out;
}

// ---- Actions ----

MarkerAction LaneText::parseMarkerAction(std::string_view text,
                                         const std::vector<SongPart>& parts) {
  return readAction(text::trimmedBlanks(text), 1, parts);
}

MarkerAction LaneText::readAction(std::string_view text, int64_t line,
                                  const std::vector<SongPart>& parts) {
  const auto w = split(text, ' ', false);
  if (w.empty()) fail(line, T::kExpectedAction);
  const std::string lowered = asciiLower(w[0]);
  const std::string_view k = lowered;  // compares by length first, unlike std::string == char*
  if (k == "stop") {
    if (w.size() == 1) return MarkerAction{MarkerAction::Stop{}};
    size_t at = 1;
    const std::string lead = asciiLower(w[1]);
    if (lead == "goto" || lead == "jump")
      at = 2;
    else if (lead == "go" && w.size() > 2 && asciiLower(w[2]) == "to")
      at = 3;
    const auto bw =
        w.size() == at + 2 && asciiLower(w[at]) == "bar" ? barWord(w[at + 1]) : std::nullopt;
    if (!bw) fail(line, T::kStopForm);
    return MarkerAction{MarkerAction::StopGoToBar{bw->first, bw->second}};
  }
  if (k == "next") return MarkerAction{MarkerAction::NextSong{}};
  if (k == "goto" || k == "go" || k == "jump") {
    size_t at = 1;
    if (k == "go" && w.size() > 1 && asciiLower(w[1]) == "to") at = 2;
    if (auto action = target(w, at, line, parts)) return *action;
    fail(line, T::kGotoWhat);
  }
  if (k == "bar" || k == "part" || k == "song") return *target(w, 0, line, parts);
  if (k == "vamp") {
    if (w.size() == 2 && asciiLower(w[1]) == "off") return MarkerAction{MarkerAction::VampOff{}};
    return readVamp(w, line, parts);
  }
  if (k == "repeat") return readRepeat({w.begin() + 1, w.end()}, line);
  if (k == "midi") return readMidi(w, line);
  if (k == "display" || k == "show") return readDisplay(w, line);
  if (k == "osc") return readOsc(w, line);
  fail(line, fmt::format(fmt::runtime(T::kUnknownAction), w[0]));
}

std::string LaneText::format(const MarkerAction& action, const std::vector<SongPart>& parts) {
  using A = MarkerAction;
  return std::visit(
      [&](const auto& a) -> std::string {
        using V = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<V, A::Stop>) {
          return "stop";
        } else if constexpr (std::is_same_v<V, A::GoToBar>) {
          return "goto bar " + barText(a.bar, a.beat);
        } else if constexpr (std::is_same_v<V, A::GoToPart>) {
          return "goto part " + partName(parts, a.part);
        } else if constexpr (std::is_same_v<V, A::GoToSong>) {
          // index + 1 in unsigned arithmetic, so the greatest index still writes.
          if (a.index >= 0) return "goto song " + std::to_string(uint64_t(a.index) + 1);
          return "goto song " + std::to_string(a.index + 1);
        } else if constexpr (std::is_same_v<V, A::NextSong>) {
          return "next song";
        } else if constexpr (std::is_same_v<V, A::StopGoToBar>) {
          return "stop goto bar " + barText(a.bar, a.beat);
        } else if constexpr (std::is_same_v<V, A::Vamp>) {
          std::string out = "vamp " + partName(parts, a.part);
          if (a.count) out += " x" + std::to_string(*a.count);
          return out;
        } else if constexpr (std::is_same_v<V, A::RepeatBars>) {
          return fmt::format("repeat bar {} - {} x{}", a.fromBar, a.throughBar, a.count);
        } else if constexpr (std::is_same_v<V, A::VampOff>) {
          return "vamp off";
        } else if constexpr (std::is_same_v<V, A::Midi>) {
          const auto& m = a.message;
          std::string out;
          switch (m.kind) {
            case MIDIMessage::Kind::noteOn:
              out = fmt::format("midi note {} {} {}", m.channel, m.data1, m.data2);
              break;
            case MIDIMessage::Kind::noteOff:
              out = fmt::format("midi noteoff {} {}", m.channel, m.data1);
              break;
            case MIDIMessage::Kind::controlChange:
              out = fmt::format("midi cc {} {} {}", m.channel, m.data1, m.data2);
              break;
            case MIDIMessage::Kind::programChange:
              out = fmt::format("midi pc {} {}", m.channel, m.data1);
              break;
          }
          if (m.port && !m.port->empty()) out += " on " + *m.port;
          return out;
        } else if constexpr (std::is_same_v<V, A::Osc>) {
          std::string out = fmt::format("osc {}:{} {}", a.host, a.port, a.address);
          if (!a.arguments.empty()) out += " " + a.arguments;
          return out;
        } else {
          static_assert(std::is_same_v<V, A::Display>);
          return fmt::format("display {} {}", a.player.empty() ? "all" : a.player,
                             actionWord(a.kind));
        }
      },
      action.value);
}

std::string LaneText::label(const MarkerAction& action, const std::vector<SongPart>& parts) {
  if (const auto* osc = std::get_if<MarkerAction::Osc>(&action.value)) {
    std::string out = "OSC " + osc->address;
    if (!osc->arguments.empty()) out += " " + osc->arguments;
    return out + T::kOscLabelArrow + osc->host + ":" + std::to_string(osc->port);
  }
  if (const auto* midi = std::get_if<MarkerAction::Midi>(&action.value))
    return "MIDI " + midi->message.label();
  return format(action, parts);
}

std::vector<OSCValue> LaneText::oscArguments(std::string_view text) {
  std::vector<OSCValue> out;
  for (const auto word : split(text, ' ', false)) {
    if (const auto i = integer(word); i && *i >= std::numeric_limits<int32_t>::min() &&
                                      *i <= std::numeric_limits<int32_t>::max()) {
      out.emplace_back(int32_t(*i));
      continue;
    }
    // strtof reads hex and "inf"/"nan" too; only the plain decimal form counts.
    const bool decimal = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
      return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    });
    if (decimal) {
      const std::string s(word);
      char* end = nullptr;
      const float f = std::strtof(s.c_str(), &end);
      if (end == s.c_str() + s.size()) {
        out.emplace_back(f);
        continue;
      }
    }
    if (word == "true" || word == "T")
      out.emplace_back(true);
    else if (word == "false" || word == "F")
      out.emplace_back(false);
    else
      out.emplace_back(std::string(word));
  }
  return out;
}

// ---- Score alignment ----

std::string LaneText::format(const ScoreLane& alignment, const TempoMap& map,
                             const ScoreDocument* document) {
  std::string out = "start " + position(alignment.startTick, map);
  for (const auto& anchor : alignment.anchors) {
    std::string label = "#" + std::to_string(anchor.measure);
    if (document && anchor.measure >= 0 &&
        uint64_t(anchor.measure) < uint64_t(document->measures.size())) {
      const auto& measures = document->measures;
      const std::string& number = measures[size_t(anchor.measure)].number;
      // A repeated number would read back as its first measure: write the index.
      const bool first =
          std::none_of(measures.begin(), measures.begin() + std::ptrdiff_t(anchor.measure),
                       [&](const ScoreMeasureInfo& m) { return m.number == number; });
      if (first) label = number;
    }
    out += "\nmeasure " + label + " at " + position(anchor.tick, map);
  }
  return out;
}

LaneText::Alignment LaneText::parseAlignment(std::string_view text, const TempoMap& map,
                                             const ScoreDocument& document) {
  Alignment out;
  for (const auto& [number, raw] : splitLines(text)) {
    const std::string_view line = text::trimmedBlanks(raw);
    if (isCommentOrEmpty(line)) continue;
    const auto w = split(line, ' ', false);
    if (w.size() == 4) {
      if (asciiLower(w[0]) != "measure" || asciiLower(w[2]) != "at")
        fail(number, T::kAlignmentShape);
      const auto at = tick(w[3], map);
      if (!at) fail(number, T::kAlignmentAt);
      std::optional<int64_t> measure;
      const auto& measures = document.measures;
      if (w[1].starts_with("#")) {
        const auto index = integer(w[1].substr(1));
        if (index && *index >= 0 && uint64_t(*index) < uint64_t(measures.size())) measure = index;
      } else {
        for (size_t i = 0; i < measures.size(); ++i)
          if (measures[i].number == w[1]) {
            measure = int64_t(i);
            break;
          }
      }
      if (!measure) fail(number, fmt::format(fmt::runtime(T::kNoMeasureNumbered), w[1]));
      out.anchors.push_back({*measure, *at});
    } else if (w.size() == 2 && asciiLower(w[0]) == "start") {
      const auto at = tick(w[1], map);
      if (!at) fail(number, T::kAlignmentStart);
      out.startTick = *at;
    } else {
      fail(number, T::kAlignmentShape);
    }
  }
  std::stable_sort(
      out.anchors.begin(), out.anchors.end(),
      [](const MeasureAnchor& a, const MeasureAnchor& b) { return a.measure < b.measure; });
  return out;
}

}  // namespace tavrin

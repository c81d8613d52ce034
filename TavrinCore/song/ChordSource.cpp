#include "TavrinCore/song/ChordSource.h"

#include <cctype>

#include <fmt/format.h>

#include "TavrinCore/song/Texts.h"

namespace tavrin {

namespace T = texts::song;

const char* rawValue(ChordSource source) {
  switch (source) {
    case ChordSource::autoChoice:
      return "auto";
    case ChordSource::master:
      return "master";
    case ChordSource::secondary:
      return "secondary";
    case ChordSource::off:
      return "off";
  }
  return "auto";
}

std::optional<ChordSource> chordSource(std::string_view raw) {
  for (auto s :
       {ChordSource::autoChoice, ChordSource::master, ChordSource::secondary, ChordSource::off})
    if (raw == rawValue(s)) return s;
  return std::nullopt;
}

const char* title(ChordSource source) {
  switch (source) {
    case ChordSource::autoChoice:
      return T::kChordSourceAuto;
    case ChordSource::master:
      return T::kChordSourceMaster;
    case ChordSource::secondary:
      return T::kChordSourceSecondary;
    case ChordSource::off:
      return T::kChordSourceOff;
  }
  return T::kChordSourceAuto;
}

namespace {

std::string trimmedLower(std::string_view text) {
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool secondaryLaneIsFor(std::string_view laneName, std::string_view part) {
  const std::string lane = trimmedLower(laneName);
  const std::string who = trimmedLower(part);
  if (lane.empty() || who.empty()) return false;
  if (lane == who) return true;
  if (who.size() > lane.size() && who.compare(0, lane.size(), lane) == 0) {
    const unsigned char next = static_cast<unsigned char>(who[lane.size()]);
    return next == ' ' || std::isdigit(next);
  }
  return false;
}

std::optional<TextLane> resolve(ChordSource source, const TextLane& master,
                                const std::optional<TextLane>& secondary, std::string_view part) {
  switch (source) {
    case ChordSource::autoChoice:
      if (secondary && secondaryLaneIsFor(secondary->name, part)) return secondary;
      return master;
    case ChordSource::master:
      return master;
    case ChordSource::secondary:
      return secondary ? *secondary : master;
    case ChordSource::off:
      return std::nullopt;
  }
  return master;
}

ChordSource decodeChordSource(const json::Reader& reader) {
  const std::string raw = reader.asString();
  auto source = chordSource(raw);
  if (!source) reader.fail(fmt::format(fmt::runtime(T::kUnknownChordSource), raw));
  return *source;
}

json::Value encode(ChordSource source) {
  return rawValue(source);
}

}  // namespace tavrin

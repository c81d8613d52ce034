#include "TavrinCore/song/PartEnd.h"

#include <cctype>

#include "TavrinCore/song/PartEndSongs.h"
#include "TavrinCore/song/SongCoding.h"
#include "TavrinCore/song/SongPart.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin {

namespace T = texts::song;

namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<Uuid> PartEnd::targetPart() const {
  if (auto* g = std::get_if<GoToPart>(&value)) return g->part;
  return std::nullopt;
}

std::optional<Uuid> PartEnd::targetEntry() const {
  if (auto* s = std::get_if<StopThenSong>(&value)) return s->entry;
  return std::nullopt;
}

bool PartEnd::stops() const {
  return std::holds_alternative<Stop>(value) || std::holds_alternative<StopThenNext>(value) ||
         std::holds_alternative<StopThenSong>(value);
}

std::string PartEnd::spelling() const {
  return std::visit(Overload{
                        [](const GoToPart& g) { return "goto " + g.part.string(); },
                        [](const StopThenSong& s) { return "stop then song " + s.entry.string(); },
                        [](const Stop&) { return std::string("stop"); },
                        [](const NextSong&) { return std::string("next song"); },
                        [](const StopThenNext&) { return std::string("stop then next"); },
                    },
                    value);
}

std::optional<PartEnd> PartEnd::parse(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  const std::string l = lower(text);
  if (l == "stop") return stop();
  if (l == "next song") return nextSong();
  if (l == "stop then next") return stopThenNext();
  constexpr std::string_view kSong = "stop then song ";
  constexpr std::string_view kGoto = "goto ";
  if (l.rfind(kSong, 0) == 0) {
    auto id = Uuid::parse(text.substr(kSong.size()));
    return id ? std::optional(stopThenSong(*id)) : std::nullopt;
  }
  if (l.rfind(kGoto, 0) == 0) {
    auto id = Uuid::parse(text.substr(kGoto.size()));
    return id ? std::optional(goToPart(*id)) : std::nullopt;
  }
  return std::nullopt;
}

std::string PartEnd::tag(const std::vector<SongPart>& parts, const PartEndSongs& songs) const {
  return std::visit(
      Overload{
          [&](const GoToPart& g) {
            for (const auto& p : parts)
              if (p.id == g.part) return std::string(T::kTagArrow) + p.name;
            return std::string(T::kTagArrow) + T::kTagUnknown;
          },
          [](const Stop&) { return std::string(T::kTagStop); },
          [](const NextSong&) { return std::string(T::kTagArrow) + T::kTagNextSong; },
          [&](const StopThenNext&) {
            auto next = songs.next();
            return std::string(T::kTagStopArrow) + (next ? next->title : T::kTagNextSong);
          },
          [&](const StopThenSong& s) {
            auto entry = songs.entry(s.entry);
            return std::string(T::kTagStopArrow) + (entry ? entry->title : T::kTagUnknown);
          },
      },
      value);
}

PartEnd PartEnd::decode(const json::Reader& reader) {
  if (!reader.isObject()) reader.fail(T::kUnknownPartEnd);
  if (auto g = reader.find("goToPart"); g && g->isObject())
    return goToPart(songcoding::uuid(*g, "part"));
  if (auto s = reader.find("stopThenSong"); s && s->isObject())
    return stopThenSong(songcoding::uuid(*s, "entry"));
  // The cases without payload are known by their key alone, whatever it holds.
  if (reader.raw().contains("stop")) return stop();
  if (reader.raw().contains("nextSong")) return nextSong();
  if (reader.raw().contains("stopThenNext")) return stopThenNext();
  reader.fail(T::kUnknownPartEnd);
}

json::Value PartEnd::encode() const {
  json::Value v = json::Value::object();
  std::visit(Overload{
                 [&](const GoToPart& g) {
                   v["goToPart"] = {{"part", g.part.string()}};
                 },
                 [&](const StopThenSong& s) {
                   v["stopThenSong"] = {{"entry", s.entry.string()}};
                 },
                 [&](const Stop&) { v["stop"] = json::Value::object(); },
                 [&](const NextSong&) { v["nextSong"] = json::Value::object(); },
                 [&](const StopThenNext&) { v["stopThenNext"] = json::Value::object(); },
             },
             value);
  return v;
}

}  // namespace tavrin

#include "TavrinCore/setlist/SongEnd.h"

#include <fmt/format.h>

#include "TavrinCore/platform/JsonUuid.h"
#include "TavrinCore/setlist/Texts.h"

namespace tavrin {

namespace T = texts::setlist;

namespace {

constexpr const char* kStop = "stop";
constexpr const char* kContinueIntoNext = "continueIntoNext";
constexpr const char* kKeepPlaying = "keepPlaying";
constexpr const char* kStopHere = "stopHere";
constexpr const char* kStopThenSong = "stopThenSong";
constexpr const char* kContinueInto = "continueInto";
constexpr const char* kEntry = "entry";

Uuid readEntry(const json::Reader& holder) {
  const json::Reader entry = holder.at(kEntry);
  return json::uuid(entry);
}

}  // namespace

const char* SongEnd::label() const {
  switch (kind) {
    case Kind::stop:
      return T::kEndStop;
    case Kind::continueIntoNext:
      return T::kEndContinueIntoNext;
    case Kind::keepPlaying:
      return T::kEndKeepPlaying;
    case Kind::stopHere:
      return T::kEndStopHere;
    case Kind::stopThenSong:
      return T::kEndStopThenSong;
    case Kind::continueInto:
      return T::kEndContinueInto;
  }
  return T::kEndStop;
}

std::vector<SongEnd> SongEnd::menuCases() {
  return {stopHere(), stop(), continueIntoNext(), keepPlaying()};
}

std::optional<Uuid> SongEnd::targetEntry() const {
  if (kind == Kind::stopThenSong || kind == Kind::continueInto) return target;
  return std::nullopt;
}

bool SongEnd::stopsTransport() const {
  return kind == Kind::stopThenSong || kind == Kind::stop || kind == Kind::stopHere;
}

bool SongEnd::chainsOn() const {
  return kind == Kind::continueInto || kind == Kind::continueIntoNext;
}

SongEnd SongEnd::wireValue() const {
  switch (kind) {
    case Kind::stopThenSong:
    case Kind::stopHere:
      return stop();
    case Kind::continueInto:
      return continueIntoNext();
    default:
      return *this;
  }
}

SongEnd SongEnd::decode(const json::Reader& reader) {
  if (reader.raw().is_string()) {
    const std::string name = reader.asString();
    if (name == kStop) return stop();
    if (name == kContinueIntoNext) return continueIntoNext();
    if (name == kKeepPlaying) return keepPlaying();
    if (name == kStopHere) return stopHere();
    reader.fail(fmt::format(fmt::runtime(T::kUnknownSongEnd), name));
  }
  reader.expectObject();
  if (auto into = reader.find(kContinueInto)) return continueInto(readEntry(*into));
  return stopThenSong(readEntry(reader.at(kStopThenSong)));
}

json::Value SongEnd::encode() const {
  switch (kind) {
    case Kind::stop:
      return kStop;
    case Kind::continueIntoNext:
      return kContinueIntoNext;
    case Kind::keepPlaying:
      return kKeepPlaying;
    case Kind::stopHere:
      return kStopHere;
    case Kind::stopThenSong:
    case Kind::continueInto: {
      json::Value entry = json::Value::object();
      entry[kEntry] = target.string();
      json::Value wrapped = json::Value::object();
      wrapped[kind == Kind::continueInto ? kContinueInto : kStopThenSong] = std::move(entry);
      return wrapped;
    }
  }
  return kStop;
}

}  // namespace tavrin

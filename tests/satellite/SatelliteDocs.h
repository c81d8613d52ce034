#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "TavrinCore/platform/Base64.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/rig/wire/RigProtocol.h"
#include "TavrinCore/rig/wire/ScoreBlob.h"
#include "TavrinCore/scores/ScoreLane.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/timebase/TempoMap.h"

// Small rig documents in their JSON forms, for feeding a satellite client.
namespace tavrin::docs {

inline Uuid numbered(const char* prefix, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "%s-0000-4000-8000-%012d", prefix, n);
  return *Uuid::parse(text);
}
inline Uuid songId(int n) {
  return numbered("50460000", n);
}
inline Uuid laneId(int n) {
  return numbered("1A4E0000", n);
}
inline Uuid playerId(int n) {
  return numbered("91A70000", n);
}
inline Uuid entryId(int n) {
  return numbered("E4740000", n);
}

inline std::string randomText(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(n, ' ');
  for (auto& c : s) c = static_cast<char>('a' + random() % 26);
  return s;
}

inline std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(random() & 0xFF);
  return s;
}

inline json::Value laneJson(const Uuid& id, const std::string& name, const std::string& file,
                            const ScoreBlob& blob) {
  ScoreLane lane(id, name, file, {}, 0, {}, std::nullopt);
  return json::Value{{"lane", lane.encode()},
                     {"hash", blob.hash},
                     {"chunkCount", static_cast<int64_t>(blob.count())}};
}

inline json::Value songJson(const Uuid& id, const std::string& name, int32_t index,
                            std::vector<json::Value> lanes) {
  json::Value parts = json::Value::array();
  parts.push_back(json::Value{{"id", numbered("9A470000", 1).string()},
                              {"name", "Verse"},
                              {"startTick", 0},
                              {"endTick", 7680}});
  return json::Value{{"id", id.string()},
                     {"name", name},
                     {"tempoMap", TempoMap().encode()},
                     {"timecode", TimecodeDomain().encode()},
                     {"endSeconds", 180.0},
                     {"lengthSeconds", 180.0},
                     {"index", index},
                     {"parts", parts},
                     {"scoreLanes", lanes},
                     {"transposition", 0}};
}

inline OSCMessage wholeSong(const json::Value& song) {
  return OSCMessage(RigProtocol::song, {OSCValue::blob(song.dump())});
}

inline json::Value setlistJson(const std::string& name, int players, size_t padding = 0) {
  json::Value list = json::Value::array();
  for (int i = 0; i < players; ++i)
    list.push_back(
        json::Value{{"id", playerId(i + 1).string()}, {"name", "P" + std::to_string(i)}});
  json::Value entries = json::Value::array();
  entries.push_back(json::Value{{"id", entryId(1).string()},
                                {"title", padding ? randomText(padding, 3) : std::string("Opener")},
                                {"atEnd", "stop"}});
  return json::Value{{"name", name}, {"entries", entries}, {"revision", 9}, {"players", list}};
}

inline json::Value scoreJson(int measures) {
  json::Value list = json::Value::array();
  for (int i = 0; i < measures; ++i)
    list.push_back(json::Value{{"number", std::to_string(i + 1)}, {"lengthTicks", 1920}});
  return json::Value{{"measures", list}};
}

inline json::Value pdfJson(int pages, int firstBar, int lastBar, size_t bytes) {
  json::Value pageList = json::Value::array();
  for (int i = 0; i < pages; ++i) pageList.push_back(json::Value{{"index", i}});
  json::Value first = json::Value::array({json::Value{{"number", firstBar}}});
  json::Value last = json::Value::array({json::Value{{"number", lastBar}}});
  json::Value systems =
      json::Value::array({json::Value{{"bars", first}}, json::Value{{"bars", last}}});
  return json::Value{{"map", {{"pages", pageList}, {"systems", systems}}},
                     {"data", base64::encode(randomBytes(bytes, 7))}};
}

// A blob of `count` chunks whose bytes never decode: for request tables.
inline ScoreBlob fakeBlob(size_t count, uint32_t hash) {
  ScoreBlob b;
  b.hash = hash;
  b.uncompressedSize = 1;
  b.chunks.assign(count, std::string("x"));
  return b;
}

}  // namespace tavrin::docs

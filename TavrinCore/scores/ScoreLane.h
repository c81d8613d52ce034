#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

// One measure of a score pinned to a song tick.
struct MeasureAnchor {
  int64_t measure = 0;  // index in the score's measure list, from 0 (not the printed number)
  int64_t tick = 0;     // song tick where that measure starts

  static MeasureAnchor decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const MeasureAnchor&) const = default;
};

// A score attached to a song: its file, the parts it shows and what places
// its measures on the song's timeline. Anchors are always held in ascending
// order of measure (a stable sort, so anchors of one measure keep their order).
struct ScoreLane {
  Uuid id;
  std::string name;
  std::string file;                // relative to the song folder
  std::vector<std::string> parts;  // score part ids shown; empty: every part
  int64_t startTick = 0;
  std::vector<MeasureAnchor> anchors;
  std::optional<Uuid> trackID;
  // The hand corrections of a PDF part's bar analysis, kept as read so a song
  // written back loses none of them.
  std::optional<json::Value> pdfCorrections;

  ScoreLane() = default;
  ScoreLane(Uuid id, std::string name, std::string file, std::vector<std::string> parts,
            int64_t startTick, std::vector<MeasureAnchor> anchors, std::optional<Uuid> trackID,
            std::optional<json::Value> pdfCorrections = std::nullopt);

  void setAnchors(std::vector<MeasureAnchor> newAnchors);
  bool isPDF() const;

  // Throws the JSON reader's errors.
  static ScoreLane decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const ScoreLane&) const = default;
};

}  // namespace tavrin

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/scores/ScoreLane.h"

namespace tavrin {

// One score lane of a song as satellites learn of it: which blob (hash and
// chunk count; 0 and 0 for none) holds its score, why it failed to load on
// the rig, and whether it is an engraved score or a PDF part.
struct RigScoreLane {
  enum class Kind { musicXML, pdf };

  ScoreLane lane;
  uint32_t hash = 0;
  int64_t chunkCount = 0;
  std::optional<std::string> error;
  Kind kind = Kind::musicXML;

  // PDF when the file name, lower-cased, ends in ".pdf"; engraved otherwise.
  static Kind kindOf(const std::string& file);
  static RigScoreLane make(ScoreLane lane, uint32_t hash = 0, int64_t chunkCount = 0,
                           std::optional<std::string> error = std::nullopt,
                           std::optional<Kind> kind = std::nullopt);

  // "lane" is required; "hash" and "chunkCount" default to 0, "kind" to the
  // file name's kind; a kind other than "xml" or "pdf" fails.
  static RigScoreLane decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const RigScoreLane&) const = default;
};

}  // namespace tavrin

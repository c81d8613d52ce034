#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/TextRegion.h"

namespace tavrin {

struct ChordTracks;

// A named row of text regions (chords or lyric lines) on the song's musical
// timeline. Its regions are kept in ascending start order (stable): every
// change goes through setRegions / editRegions, and reading sorts them.
struct TextLane {
  static constexpr int64_t kDefaultLineBars = 4;
  static const Uuid& masterChordsID();   // C0DDC0DD-0000-4000-8000-000000000001
  static const Uuid& defaultLyricsID();  // C0DDC0DD-0000-4000-8000-000000000002

  Uuid id;
  std::string name;
  std::vector<TextRegion> regions;
  std::optional<int64_t> lineBars;

  static TextLane make(Uuid id, std::string name, std::vector<TextRegion> regions = {},
                       std::optional<int64_t> lineBars = std::nullopt);
  static TextLane masterChords();
  static TextLane defaultLyrics();

  void setRegions(std::vector<TextRegion> newRegions);
  // Changes the regions in place, then sorts them again.
  template <class F>
  void editRegions(F&& edit) {
    edit(regions);
    sortRegions();
  }
  void sortRegions();

  int64_t effectiveLineBars() const;
  std::optional<size_t> indexStartingAtOrBefore(int64_t tick) const;
  std::optional<TextRegion> regionAt(int64_t tick) const;
  std::optional<TextRegion> regionStartingAfter(int64_t tick) const;
  struct Lines {
    std::optional<TextRegion> current;
    std::optional<TextRegion> next;
  };
  Lines lines(int64_t tick) const;

  // Older songs held a plain list of chord lanes: the fullest becomes the
  // master, the next the secondary, the rest stay unresolved.
  static ChordTracks chordTracks(const std::vector<TextLane>& migrating);

  static TextLane decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const TextLane&) const = default;

 private:
  size_t partitionPoint(int64_t tick) const;
};

// The result of migrating older chord lanes.
struct ChordTracks {
  TextLane master;
  std::optional<TextLane> secondary;
  std::vector<TextLane> unresolved;
};

}  // namespace tavrin

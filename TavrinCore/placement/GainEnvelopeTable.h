#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "TavrinCore/placement/GainPiece.h"
#include "TavrinCore/song/AudioRegion.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFades.h"

namespace tavrin {

// A linear gain ramp the render thread applies: from the asked frame up to
// `end` the gain moves from `gain` to `gainAtEnd`.
struct GainRamp {
  float gain = 1.0f;
  float gainAtEnd = 1.0f;
  int64_t end = 0;
  bool operator==(const GainRamp&) const = default;
};

// The fades and region gains of every track and the song's own fades, cut into
// sorted linear pieces on the main thread before a song is staged. Immutable;
// handed to the render thread whole (through a HandOver slot), which asks it
// for ramps without allocating or locking. Where no piece lies, the gain is 1.
class GainEnvelopeTable {
 public:
  // Each track's list is sorted by start (stable); so is the song's.
  GainEnvelopeTable(const std::vector<std::vector<GainPiece>>& tracks, std::vector<GainPiece> song);
  GainEnvelopeTable(const GainEnvelopeTable&) = delete;
  GainEnvelopeTable& operator=(const GainEnvelopeTable&) = delete;

  // The table of a song staged at a sample rate: track k of the table is the
  // k-th of `order` when given (empty: no tracks), else of the song's tracks
  // in display order. Null when nothing needs a gain.
  static std::shared_ptr<const GainEnvelopeTable> make(
      const Song& song, double sampleRate, int64_t endFrame,
      const std::optional<std::vector<Song::FlatTrack>>& order = std::nullopt);
  // The same from the regions of each track (in table order) and the song's
  // fades.
  static std::shared_ptr<const GainEnvelopeTable> make(
      const std::vector<const std::vector<AudioRegion>*>& trackRegions, const SongFades& fades,
      double sampleRate, int64_t endFrame);

  int64_t trackCount() const noexcept { return static_cast<int64_t>(trackFirst_.size()) - 1; }
  const std::vector<GainPiece>& pieces() const { return pieces_; }
  const std::vector<int64_t>& trackFirst() const { return trackFirst_; }
  const std::vector<GainPiece>& song() const { return song_; }

  // Render thread: the ramp of track k from frame `at`, ending at `limit` at
  // the latest. A caller covering a block asks again from `end` until it
  // reaches the limit.
  GainRamp trackRamp(int64_t track, int64_t at, int64_t limit) const noexcept;
  GainRamp songRamp(int64_t at, int64_t limit) const noexcept;

 private:
  std::vector<GainPiece> pieces_;
  std::vector<int64_t> trackFirst_;
  std::vector<GainPiece> song_;
};

}  // namespace tavrin

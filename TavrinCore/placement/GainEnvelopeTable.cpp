#include "TavrinCore/placement/GainEnvelopeTable.h"

#include <algorithm>

#include "TavrinCore/placement/RegionPlan.h"

namespace tavrin {

namespace {

void sortByStart(std::vector<GainPiece>& pieces) {
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const GainPiece& a, const GainPiece& b) { return a.start < b.start; });
}

float gainAt(const GainPiece& p, int64_t frame) noexcept {
  const float fraction = static_cast<float>(static_cast<double>(frame - p.start) /
                                            static_cast<double>(p.end - p.start));
  return p.g0 + (p.g1 - p.g0) * fraction;
}

GainRamp ramp(const GainPiece* first, const GainPiece* last, int64_t at, int64_t limit) noexcept {
  if (first == last) return {1.0f, 1.0f, limit};
  const GainPiece* p = std::upper_bound(
      first, last, at, [](int64_t f, const GainPiece& piece) { return f < piece.end; });
  if (p == last) return {1.0f, 1.0f, limit};
  if (at < p->start) return {1.0f, 1.0f, std::min(p->start, limit)};
  const int64_t end = std::min(p->end, limit);
  return {gainAt(*p, at), gainAt(*p, end), end};
}

}  // namespace

GainEnvelopeTable::GainEnvelopeTable(const std::vector<std::vector<GainPiece>>& tracks,
                                     std::vector<GainPiece> song)
    : song_(std::move(song)) {
  trackFirst_.push_back(0);
  for (const auto& list : tracks) {
    std::vector<GainPiece> sorted = list;
    sortByStart(sorted);
    pieces_.insert(pieces_.end(), sorted.begin(), sorted.end());
    trackFirst_.push_back(static_cast<int64_t>(pieces_.size()));
  }
  sortByStart(song_);
}

std::shared_ptr<const GainEnvelopeTable> GainEnvelopeTable::make(
    const Song& song, double sampleRate, int64_t endFrame,
    const std::optional<std::vector<Song::FlatTrack>>& order) {
  const std::vector<Song::FlatTrack> flat = order ? *order : song.flattenedTracks();
  std::vector<const std::vector<AudioRegion>*> regions;
  regions.reserve(flat.size());
  for (const auto& t : flat) regions.push_back(&t.track.regions);
  return make(regions, song.fades, sampleRate, endFrame);
}

std::shared_ptr<const GainEnvelopeTable> GainEnvelopeTable::make(
    const std::vector<const std::vector<AudioRegion>*>& trackRegions, const SongFades& fades,
    double sampleRate, int64_t endFrame) {
  std::vector<std::vector<GainPiece>> tracks;
  bool any = false;
  for (const auto* regions : trackRegions) {
    tracks.push_back(regions ? RegionPlan::fadePieces(*regions, sampleRate)
                             : std::vector<GainPiece>{});
    any = any || !tracks.back().empty();
  }
  auto song = RegionPlan::songPieces(fades, sampleRate, endFrame);
  if (song.empty() && !any) return nullptr;  // nothing needs a gain
  return std::make_shared<const GainEnvelopeTable>(tracks, std::move(song));
}

GainRamp GainEnvelopeTable::trackRamp(int64_t track, int64_t at, int64_t limit) const noexcept {
  if (track < 0 || track + 1 >= static_cast<int64_t>(trackFirst_.size()))
    return {1.0f, 1.0f, limit};
  const GainPiece* base = pieces_.data();
  return ramp(base + trackFirst_[static_cast<size_t>(track)],
              base + trackFirst_[static_cast<size_t>(track) + 1], at, limit);
}

GainRamp GainEnvelopeTable::songRamp(int64_t at, int64_t limit) const noexcept {
  return ramp(song_.data(), song_.data() + song_.size(), at, limit);
}

}  // namespace tavrin

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/setlist/Setlist.h"

namespace tavrin {

// Songs on stage and the show they belong to: loading, installing, staging.
class EngineSongs : public EngineCollaborator {
 public:
  EngineSongs(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Puts the song on stage with one stem per audio file of its folder (by
  // name), routed to the first pair, staged at its start. Throws Error when a
  // stem cannot be opened; the stage keeps what it had then.
  void installSong(Song song, const std::filesystem::path& folder,
                   std::optional<int64_t> entryIndex = std::nullopt);
  const LoadedSong* current() const { return context_.current.get(); }
  bool hasSong() const { return context_.current != nullptr; }
  // One pass of the stem reader when it runs by hand (EngineOptions).
  void runStemReader();
  void setSetlist(std::optional<Setlist> setlist);

  // Poll duties, filled by song loading.
  void promoteNextSong(int64_t /*program*/) {}
  void retireFinishedSongs(const TransportStatus& /*status*/) {}
  void restage(bool /*discontinuity*/) {}
};

}  // namespace tavrin

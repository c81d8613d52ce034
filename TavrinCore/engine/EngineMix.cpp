// Mute, solo and output gains; meters.
#include "TavrinCore/engine/EngineMix.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/transport/OutputRoute.h"

namespace tavrin {

namespace {

int64_t pairStart(int64_t channel) {
  const int64_t first = std::max<int64_t>(channel, 0);
  return first - first % 2;
}

// A routing read from a song is checked before it is packed: a negative
// first channel or a count outside 1 … 255 would make a word that reads as
// another channel.
int64_t routeWord(int64_t first, int64_t count) {
  if (first < 0 || first > TransportRenderer::maxChannels) first = 0;
  count = std::clamp<int64_t>(count, 1, 2);
  return OutputRoute::word(first, count);
}

}  // namespace

std::optional<float> EngineMix::MeterLevels::track(const Uuid& id) const {
  const auto found = std::lower_bound(
      tracks.begin(), tracks.end(), id,
      [](const std::pair<Uuid, float>& item, const Uuid& key) { return item.first < key; });
  if (found == tracks.end() || !(found->first == id)) return std::nullopt;
  return found->second;
}

const EngineMix::SlotCache& EngineMix::slotCache() const {
  const LoadedSong* loaded = context_.current.get();
  const int64_t programID = loaded && loaded->program ? loaded->program->id : -1;
  if (cache_.programID == programID && programID >= 0) return cache_;
  cache_ = SlotCache{};
  cache_.programID = programID;
  if (!loaded) return cache_;
  // The loaded song lists each slot with the playable track it streams.
  for (const TrackInfo& info : loaded->infos)
    cache_.slots.push_back(TrackSlot{info.id, info.trackID});
  // One meter per track: a later slot of the same track wins.
  std::map<Uuid, int64_t> last;
  for (const auto& slot : cache_.slots) last[slot.trackID] = slot.id;
  for (const auto& [id, slot] : last) cache_.meterOrder.push_back(TrackSlot{slot, id});
  return cache_;
}

std::vector<EngineMix::TrackSlot> EngineMix::trackInfos() const {
  return slotCache().slots;
}

void EngineMix::setMuted(int64_t slot, bool muted) {
  setFlag(slot, muted, true);
}

void EngineMix::setSoloed(int64_t slot, bool soloed) {
  setFlag(slot, soloed, false);
}

void EngineMix::setFlag(int64_t slot, bool value, bool mute) {
  for (const auto& info : trackInfos()) {
    if (info.id != slot) continue;
    const Uuid trackID = info.trackID;
    applySongEdit([&](Song& song) {
      song.updateTrack(trackID, [&](Track& track) {
        if (mute)
          track.isMuted = value;
        else
          track.isSoloed = value;
      });
    });
    return;
  }
}

std::optional<Uuid> EngineMix::trackAt(int64_t position) const {
  const auto infos = trackInfos();
  if (position < 0 || position >= static_cast<int64_t>(infos.size())) return std::nullopt;
  return infos[static_cast<size_t>(position)].trackID;
}

bool EngineMix::isMuted(int64_t position) const {
  const auto id = trackAt(position);
  if (!id) return false;
  const auto found = state_.trackFlags.find(*id);
  return found != state_.trackFlags.end() && found->second.first;
}

bool EngineMix::isSoloed(int64_t position) const {
  const auto id = trackAt(position);
  if (!id) return false;
  const auto found = state_.trackFlags.find(*id);
  return found != state_.trackFlags.end() && found->second.second;
}

bool EngineMix::isAudible(int64_t position) const {
  if (position < 0 || position >= static_cast<int64_t>(state_.trackGains.size())) return true;
  return state_.trackGains[static_cast<size_t>(position)] > 0.0f;
}

OutputRouting EngineMix::inheritedRouting(const Uuid& group) {
  const auto cached = state_.inheritedRoutingCache.find(group);
  if (cached != state_.inheritedRoutingCache.end()) return cached->second;
  const OutputRouting top = OutputRouting::deviceChannels(0, 2);
  const OutputRouting routing =
      Song::inheritedRouting(group, state_.song.tracks, top).value_or(top);
  state_.inheritedRoutingCache.emplace(group, routing);
  return routing;
}

void EngineMix::resetPeakHold() {
  context_.renderer->peakHold.store(0.0f);
}

void EngineMix::setOutputGain(double db, int64_t pairFirstChannel) {
  const int64_t first = pairStart(pairFirstChannel);
  double g = std::round(db * 10.0) / 10.0;
  if (std::isnan(g)) g = 0.0;
  g = std::clamp(g, outputGainMinDb, outputGainMaxDb);
  if (g == 0.0)
    state_.outputPairGainsDb.erase(first);
  else
    state_.outputPairGainsDb[first] = g;
  const float linear = g <= outputGainMinDb ? 0.0f : static_cast<float>(std::pow(10.0, g / 20.0));
  if (pairFirstChannel <= 63 && first + 1 < TransportRenderer::maxChannels) {
    context_.renderer->outputGains[static_cast<size_t>(first)].store(linear);
    context_.renderer->outputGains[static_cast<size_t>(first + 1)].store(linear);
  }
}

double EngineMix::outputGainDb(int64_t pairFirstChannel) const {
  const auto found = state_.outputPairGainsDb.find(pairStart(pairFirstChannel));
  return found == state_.outputPairGainsDb.end() ? 0.0 : found->second;
}

namespace {

// A peak at 0 needs no reset: a raise after the load stays for the next
// take. Any other is taken with its reset in one step, so a raise between
// the read and the reset is never lost.
float takePeak(AtomicFloat& peak) {
  const float seen = peak.load();
  return seen == 0.0f ? seen : peak.exchange(0.0f);
}

}  // namespace

EngineMix::MeterLevels EngineMix::takeMeterLevels() {
  MeterLevels levels;
  takeMeterLevels(levels);
  return levels;
}

void EngineMix::takeMeterLevels(MeterLevels& levels) {
  levels.tracks.clear();
  levels.fx.clear();
  levels.outputs.clear();
  if (const LoadedSong* loaded = context_.current.get(); loaded && loaded->program) {
    const StemProgram& program = *loaded->program;
    for (const auto& slot : slotCache().meterOrder) {
      if (slot.id < 0 || static_cast<size_t>(slot.id) >= program.gains.size()) continue;
      levels.tracks.emplace_back(slot.trackID,
                                 takePeak(*program.peaks[static_cast<size_t>(slot.id)]));
    }
  }
  const int64_t count =
      std::clamp<int64_t>(state_.graphOutputChannels, 0, TransportRenderer::maxChannels);
  for (int64_t c = 0; c < count; ++c)
    levels.outputs.push_back(takePeak(context_.renderer->outputPeaks[static_cast<size_t>(c)]));
}

void EngineMix::captureOutput(int64_t from, int64_t frames) {
  engine_.graph().peakMeter().beginCapture(from, frames);
}

std::optional<std::vector<float>> EngineMix::capturedOutput() const {
  return engine_.graph().peakMeter().capturedOutput();
}

void EngineMix::applySongEdit(const std::function<void(Song&)>& edit) {
  if (!context_.current) {
    edit(state_.song);
    return;
  }
  edit(context_.current->song);
  state_.song = context_.current->song;
  engine_.timing().markTimecodePlanDirty();
  refreshMix();
}

void EngineMix::refreshMix() {
  cache_.programID = -1;
  state_.inheritedRoutingCache.clear();
  state_.trackFlags.clear();
  for (const auto& flat : state_.song.flattenedTracks())
    state_.trackFlags[flat.track.id] = {flat.track.isMuted, flat.track.isSoloed};
  state_.trackRoutes = state_.song.resolveRouting();
  if (!context_.current || !context_.current->program) {
    state_.trackGains.clear();
    return;
  }
  state_.trackGains = slotMix(context_.current->song);
}

std::vector<float> EngineMix::slotMix(const Song& song) {
  const LoadedSong* loaded = context_.current.get();
  if (!loaded || !loaded->program) return {};
  StemProgram& program = *loaded->program;
  const auto gains = song.resolveGains();
  const auto routes = song.resolveRouting();
  std::vector<float> slotGains(program.gains.size(), 1.0f);
  for (const auto& info : slotCache().slots) {
    const auto slot = static_cast<size_t>(info.id);
    if (slot >= program.gains.size()) continue;
    for (const auto& g : gains)
      if (g.trackID == info.trackID) slotGains[slot] = g.gain;
    for (const auto& route : routes)
      if (route.trackID == info.trackID)
        program.routing[slot]->store(routeWord(route.first, route.count));
  }
  for (size_t slot = 0; slot < slotGains.size(); ++slot)
    program.gains[slot]->store(slotGains[slot]);
  return slotGains;
}

void EngineMix::previewMix(const std::function<void(Song&)>& edit) {
  if (!context_.current) return;
  Song song = state_.song;
  edit(song);
  slotMix(song);
}

void EngineMix::previewMix(const std::set<Uuid>& soloing) {
  previewMix([&](Song& song) { solo(soloing, song); });
}

void EngineMix::endMixPreview() {
  if (!context_.current) return;
  slotMix(state_.song);
}

void EngineMix::solo(const std::set<Uuid>& tracks, Song& song) {
  for (const Uuid& id : tracks) song.updateTrack(id, [](Track& track) { track.isSoloed = true; });
}

}  // namespace tavrin

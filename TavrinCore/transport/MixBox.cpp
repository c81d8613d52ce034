#include "TavrinCore/transport/MixBox.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/song/PanLaw.h"
#include "TavrinCore/transport/StemProgram.h"

namespace tavrin {

namespace {

std::vector<Song::FlatTrack> trackList(const Song& song,
                                       const std::optional<std::vector<Song::FlatTrack>>& order) {
  return order ? *order : song.flattenedTracks();
}

PanLaw::Gains panGains(double pan, const std::vector<int64_t>& channels, size_t i) {
  const int64_t c = i < channels.size() ? channels[i] : 2;
  return c == 1 ? PanLaw::mono(pan) : PanLaw::balance(pan);
}

int64_t busIndex(const Song& song, const Uuid& fx) {
  for (size_t k = 0; k < song.fxChannels.size(); ++k)
    if (song.fxChannels[k].id == fx) return static_cast<int64_t>(k);
  return -1;
}

struct Chain {
  std::vector<std::shared_ptr<PluginUnit>> units;
  int64_t latency = 0;
  int64_t tail = 0;
};

Chain chain(const std::vector<PluginInsert>& inserts, double sampleRate,
            const MixBox::UnitProvider& provider) {
  Chain c;
  double tailSeconds = 0.0;
  for (const auto& insert : inserts) {
    auto unit = provider ? provider(insert) : nullptr;
    if (!unit) continue;
    c.latency += unit->latencyFrames();
    tailSeconds = std::max(tailSeconds, unit->tailSeconds());
    c.units.push_back(std::move(unit));
  }
  c.tail = static_cast<int64_t>(std::round(tailSeconds * sampleRate));
  return c;
}

float sendLevel(const PluginSend& send) {
  return send.isEnabled ? MixBox::linear(send.levelDb) : 0.0f;
}

}  // namespace

MixStructure::MixStructure(const Song& song,
                           const std::optional<std::vector<Song::FlatTrack>>& tracks) {
  for (const auto& flat : trackList(song, tracks)) {
    std::vector<Uuid> ids;
    for (const auto& insert : flat.track.inserts) ids.push_back(insert.id);
    trackInserts.push_back(std::move(ids));
    std::vector<int64_t> sends;
    for (const auto& send : flat.track.sends) {
      const int64_t bus = busIndex(song, send.fx);
      sends.push_back(bus < 0 ? -1 : 2 * bus + (send.preFader ? 1 : 0));
    }
    trackSends.push_back(std::move(sends));
  }
  for (const auto& fx : song.fxChannels) {
    std::vector<Uuid> ids;
    for (const auto& insert : fx.inserts) ids.push_back(insert.id);
    fxInserts.push_back(std::move(ids));
  }
}

bool MixStructure::needsBox(const Song& song) {
  if (!song.fxChannels.empty()) return true;
  for (const auto& flat : song.flattenedTracks())
    if (!flat.track.inserts.empty() || !flat.track.sends.empty() || flat.track.pan != 0)
      return true;
  return false;
}

MixBox::Send::Send(int64_t bus, bool preFader, float level)
    : bus(bus), preFader(preFader), level(level), previous(level) {}

MixBox::Track::Track(std::vector<std::shared_ptr<PluginUnit>> units, int64_t latency,
                     std::vector<std::unique_ptr<Send>> sends, PanLaw::Gains pan,
                     int64_t tailFrames)
    : units(std::move(units)),
      latency(latency),
      sends(std::move(sends)),
      panLeft(pan.left),
      panRight(pan.right),
      previousPanLeft(pan.left),
      previousPanRight(pan.right),
      tailFrames(tailFrames) {}

MixBox::Bus::Bus(std::vector<std::shared_ptr<PluginUnit>> units, int64_t latency, float returnGain,
                 bool muted, int64_t routing, int64_t tailFrames)
    : units(std::move(units)),
      latency(latency),
      returnGain(returnGain),
      muted(muted ? 1 : 0),
      routing(routing),
      tailFrames(tailFrames),
      previousReturn(muted ? 0.0f : returnGain),
      left(std::make_unique<float[]>(maxFrames)),
      right(std::make_unique<float[]>(maxFrames)) {}

namespace {

int64_t tailOf(const std::vector<std::unique_ptr<MixBox::Track>>& tracks,
               const std::vector<std::unique_ptr<MixBox::Bus>>& buses, int64_t cap) {
  int64_t longest = 0;
  for (const auto& t : tracks) longest = std::max(longest, t->tailFrames);
  for (const auto& b : buses) longest = std::max(longest, b->tailFrames);
  return std::min(longest, cap);
}

bool unitsIn(const std::vector<std::unique_ptr<MixBox::Track>>& tracks,
             const std::vector<std::unique_ptr<MixBox::Bus>>& buses) {
  return std::any_of(tracks.begin(), tracks.end(),
                     [](const auto& t) { return !t->units.empty(); }) ||
         std::any_of(buses.begin(), buses.end(), [](const auto& b) { return !b->units.empty(); });
}

}  // namespace

MixBox::MixBox(int64_t id, int64_t programID, std::vector<std::unique_ptr<Track>> tracks,
               std::vector<std::unique_ptr<Bus>> buses, int64_t tailCapFrames)
    : id(id),
      programID(programID),
      tracks(std::move(tracks)),
      buses(std::move(buses)),
      tailFrames(tailOf(this->tracks, this->buses, tailCapFrames)),
      hasUnits(unitsIn(this->tracks, this->buses)),
      scratchL_(std::make_unique<float[]>(maxFrames)),
      scratchR_(std::make_unique<float[]>(maxFrames)) {}

float MixBox::linear(double db) {
  if (!(db > -60.0)) return 0.0f;
  return static_cast<float>(std::pow(10.0, db / 20.0));
}

int64_t MixBox::routingWord(const OutputRouting& output) {
  if (const auto* d = output.channels()) return d->first * 256 + (d->count & 255);
  return 2;
}

std::shared_ptr<MixBox> MixBox::build(int64_t id, const Song& song, int64_t programID,
                                      const std::vector<int64_t>& channels, double sampleRate,
                                      int64_t tailCapFrames,
                                      const std::optional<std::vector<Song::FlatTrack>>& order,
                                      const UnitProvider& unit) {
  std::vector<std::unique_ptr<Track>> tracks;
  const auto list = trackList(song, order);
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& t = list[i].track;
    Chain c = chain(t.inserts, sampleRate, unit);
    std::vector<std::unique_ptr<Send>> sends;
    for (const auto& s : t.sends)
      sends.push_back(std::make_unique<Send>(busIndex(song, s.fx), s.preFader, sendLevel(s)));
    tracks.push_back(std::make_unique<Track>(std::move(c.units), c.latency, std::move(sends),
                                             panGains(t.pan, channels, i), c.tail));
  }
  std::vector<std::unique_ptr<Bus>> buses;
  for (const auto& fx : song.fxChannels) {
    Chain c = chain(fx.inserts, sampleRate, unit);
    buses.push_back(std::make_unique<Bus>(std::move(c.units), c.latency, linear(fx.levelDb),
                                          fx.isMuted, routingWord(fx.output), c.tail));
  }
  return std::make_shared<MixBox>(id, programID, std::move(tracks), std::move(buses),
                                  tailCapFrames);
}

void MixBox::apply(const Song& song, const std::vector<int64_t>& channels,
                   const std::optional<std::vector<Song::FlatTrack>>& order) {
  const auto list = trackList(song, order);
  for (size_t i = 0; i < list.size() && i < tracks.size(); ++i) {
    const auto& t = list[i].track;
    Track& box = *tracks[i];
    const PanLaw::Gains pan = panGains(t.pan, channels, i);
    box.panLeft.store(pan.left);
    box.panRight.store(pan.right);
    for (size_t j = 0; j < t.sends.size() && j < box.sends.size(); ++j)
      box.sends[j]->level.store(sendLevel(t.sends[j]));
  }
  for (size_t k = 0; k < song.fxChannels.size() && k < buses.size(); ++k) {
    const auto& fx = song.fxChannels[k];
    buses[k]->returnGain.store(linear(fx.levelDb));
    buses[k]->muted.store(fx.isMuted ? 1 : 0);
    buses[k]->routing.store(routingWord(fx.output));
  }
}

void MixBox::latchTargets(const StemProgram* program, size_t trackCount) noexcept {
  for (size_t i = 0; i < tracks.size(); ++i) {
    Track& t = *tracks[i];
    t.previousPanLeft = t.panLeft.load();
    t.previousPanRight = t.panRight.load();
    for (auto& s : t.sends) s->previous = s->level.load();
    if (program && i < trackCount && i < program->trackCount()) {
      t.lastGain = program->gains[i]->load();
      t.lastRouting = program->routing[i]->load();
    }
  }
  for (auto& b : buses) b->previousReturn = b->muted.load() == 0 ? b->returnGain.load() : 0.0f;
}

std::vector<int64_t> MixBox::readAheads() const {
  std::vector<int64_t> out;
  for (const auto& t : tracks) out.push_back(t->latency);
  return out;
}

void MixBox::storeReadAheads(StemProgram& program) const {
  for (size_t i = 0; i < program.readAheads.size(); ++i)
    program.readAheads[i]->store(i < tracks.size() ? tracks[i]->latency : 0);
}

std::vector<std::shared_ptr<PluginUnit>> MixBox::allUnits() const {
  std::vector<std::shared_ptr<PluginUnit>> out;
  for (const auto& t : tracks) out.insert(out.end(), t->units.begin(), t->units.end());
  for (const auto& b : buses) out.insert(out.end(), b->units.begin(), b->units.end());
  return out;
}

}  // namespace tavrin

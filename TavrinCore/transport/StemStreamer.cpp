#include "TavrinCore/transport/StemStreamer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "TavrinCore/audio/LiveStretch.h"
#include "TavrinCore/placement/RegionPlan.h"
#include "TavrinCore/platform/Thread.h"
#include "TavrinCore/transport/TransportConfig.h"

namespace tavrin {

namespace {

// Distances from here on count as unbounded when blocks are sized.
constexpr int64_t kUnbounded = 2147483647;

int64_t bounded(int64_t want, int64_t distance) {
  return distance >= kUnbounded ? want : std::min(want, distance);
}

}  // namespace

StemStreamer::StemStreamer(double sampleRate)
    : sampleRate(sampleRate),
      ringCapacity(std::max<int64_t>(1, static_cast<int64_t>(sampleRate * 3.0))),
      stageState(0),
      chainState(0),
      liveSet(-1),
      retireState(0),
      nextStageID(1),
      handledStageID(0),
      stagingsCompleted(0),
      stagingsDropped(0),
      errorsDropped(0),
      takenWaits(0),
      nextProgramID_(1),
      requests_(requestSlots, StageRequest{}) {
  for (int i = 0; i < setCount; ++i) sets_[static_cast<size_t>(i)] = std::make_unique<StreamSet>(i);
  for (auto& plane : block_) plane = std::make_unique<float[]>(blockFrames);
  gainA_ = std::make_unique<float[]>(blockFrames);
  gainB_ = std::make_unique<float[]>(blockFrames);
}

StemStreamer::~StemStreamer() {
  stop();
}

// ---- Thread ----

void StemStreamer::start() {
  if (thread_.joinable()) return;
  running_.store(true);
  thread_ = startThread("Tavrin stem reader", ThreadPriority::high, [this] { run(); });
}

void StemStreamer::stop() {
  running_.store(false);
  wake_.signal();
  if (thread_.joinable()) thread_.join();
}

void StemStreamer::run() {
  while (running_.load()) {
    (void)wake_.wait(std::chrono::milliseconds(4));
    if (!running_.load()) break;
    runOnce();
  }
}

void StemStreamer::runOnce() {
  std::optional<StageRequest> seek;
  std::optional<StageRequest> chain;
  int64_t largest = 0;
  while (const auto request = requests_.pop()) {
    largest = std::max(largest, request->stageID);
    if (request->stageID < 1) continue;
    auto& chosen = request->kind == 0 ? seek : chain;
    if (!chosen || request->stageID > chosen->stageID) chosen = *request;
  }
  if (seek) stageSet(*seek);
  if (chain) stageSet(*chain);
  if (largest >= 1) handledStageID.store(largest);
  fill();
}

// ---- Programs ----

std::shared_ptr<StemProgram> StemStreamer::addProgram(std::vector<StemSource> sources) {
  auto program = std::make_shared<StemProgram>(nextProgramID_.add(1), std::move(sources));
  std::lock_guard<std::mutex> hold(lock_);
  programs_.push_back(program);
  return program;
}

std::shared_ptr<StemProgram> StemStreamer::addProgram(size_t tracks) {
  auto program = std::make_shared<StemProgram>(nextProgramID_.add(1), tracks);
  std::lock_guard<std::mutex> hold(lock_);
  programs_.push_back(program);
  return program;
}

void StemStreamer::removeProgram(const StemProgram* program) {
  std::lock_guard<std::mutex> hold(lock_);
  std::erase_if(programs_, [&](const auto& p) { return p.get() == program; });
}

std::shared_ptr<StemProgram> StemStreamer::firstProgram() const {
  std::lock_guard<std::mutex> hold(lock_);
  return programs_.empty() ? nullptr : programs_.front();
}

std::shared_ptr<StemProgram> StemStreamer::program(int64_t id) const {
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& p : programs_)
    if (p->id == id) return p;
  return nullptr;
}

std::shared_ptr<const std::vector<StemSource>> StemStreamer::sourcesOf(
    const StemProgram& program) const {
  std::lock_guard<std::mutex> hold(lock_);
  return program.sources_;
}

void StemStreamer::replaceSource(const StemProgram& program, size_t index, StemSource source) {
  std::lock_guard<std::mutex> hold(lock_);
  if (index >= program.sources_->size()) return;
  auto edited = std::make_shared<std::vector<StemSource>>(*program.sources_);
  (*edited)[index] = std::move(source);
  const_cast<StemProgram&>(program).sources_ = std::move(edited);
}

std::vector<std::string> StemStreamer::takeErrors() {
  std::vector<std::string> taken;
  std::lock_guard<std::mutex> hold(lock_);
  taken.swap(errors_);
  return taken;
}

void StemStreamer::report(StemFile& file, std::string line) {
  if (file.failing) return;
  file.failing = true;
  std::lock_guard<std::mutex> hold(lock_);
  if (errors_.size() >= errorCap) {
    errorsDropped.add(1);
    return;
  }
  errors_.push_back(std::move(line));
}

// ---- Staging ----

std::optional<int64_t> StemStreamer::stage(int64_t kind, const StemProgram& program,
                                           int64_t songFrame,
                                           std::shared_ptr<const TransportConfig> config) {
  const int64_t id = nextStageID.add(1);
  if (config) {
    auto found =
        std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.config == config; });
    if (found != held_.end())
      found->stageID = id;
    else
      held_.push_back({config, id});
  }
  const bool queued = requests_.push({kind, id, program.id, songFrame, config.get()});
  wake_.signal();
  if (!queued) return std::nullopt;
  return id;
}

void StemStreamer::offer(bool chain, int64_t stageID, int setIndex, int64_t songStartFrame,
                         const StemProgram* program, const TransportConfig* config) {
  StreamSet& s = set(setIndex);
  s.songStartFrame = songStartFrame;
  s.stageID = stageID;
  s.program = program;
  s.config = config;
  (chain ? chainState : stageState).store(stageWord(stageID, setIndex & 3));
}

void StemStreamer::stageSet(const StageRequest& request) {
  AtomicInt64& slot = request.kind == 0 ? stageState : chainState;
  AtomicInt64& other = request.kind == 0 ? chainState : stageState;
  int index = -1;
  bool waited = false;
  while (index < 0) {
    const int64_t word = slot.load();
    if (word & readyBit) {
      // An offer the renderer has not taken: withdraw it and reuse its set.
      if (slot.compareAndSwap(word, 0)) index = setIndexOf(word);
      continue;
    }
    if (word & takenBit) {
      if (!running_.load()) {
        stagingsDropped.add(1);
        return;
      }
      if (!waited) takenWaits.add(1);
      waited = true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    // The other word before the live set: the renderer publishes a set it took
    // as live before it clears that word, so a set that was just taken shows
    // up in one of the two. Read the other way round, a set taken in between
    // would be in neither and could be reset under the renderer.
    const int64_t otherWord = other.load();
    const int64_t live = liveSet.load();
    const int64_t retiring = retireState.load() - 1;
    const int64_t offered = isEmptyWord(otherWord) ? -1 : setIndexOf(otherWord);
    for (int i = 0; i < setCount; ++i) {
      if (i != live && i != retiring && i != offered) {
        index = i;
        break;
      }
    }
    if (index < 0) {
      stagingsDropped.add(1);
      return;
    }
  }

  const std::shared_ptr<StemProgram> staged = program(request.programID);
  if (!staged) {
    stagingsDropped.add(1);
    return;
  }
  const auto sources = sourcesOf(*staged);
  StreamSet& s = set(index);
  s.ensureRings(sources->size(), ringCapacity);
  s.songStartFrame = request.songFrame;
  s.stageID = request.stageID;
  s.program = staged.get();
  s.config = request.configPointer;
  setPrograms_[static_cast<size_t>(index)] = staged;
  for (size_t i = 0; i < sources->size(); ++i) {
    const StemSource& source = (*sources)[i];
    const int64_t ahead =
        i < staged->readAheads.size() ? std::max<int64_t>(0, staged->readAheads[i]->load()) : 0;
    s.rings[i]->reset(request.songFrame + ahead, conformedMaterialEnd(source),
                      source.widestChannels());
  }
  prefill(s, *sources, prefillFrames);
  slot.store(stageWord(request.stageID, index));
  stagingsCompleted.add(1);
}

void StemStreamer::prefill(StreamSet& s, const std::vector<StemSource>& sources, int64_t minimum) {
  for (size_t i = 0; i < sources.size() && i < s.rings.size(); ++i) {
    TrackRing& ring = *s.rings[i];
    while (ring.writeFrame.load() - ring.readFrame.load() < minimum &&
           ring.writeFrame.load() - ring.readFrame.load() < ring.capacity()) {
      if (!readChunk(ring, sources[i])) break;
    }
  }
}

// ---- Filling ----

void StemStreamer::fill() {
  // The words before the live set, as in stageSet: a set the renderer takes
  // meanwhile is then still topped up in this pass.
  const int64_t seekWord = stageState.load();
  const int64_t chainWord = chainState.load();
  const int64_t live = liveSet.load();
  const int64_t retiring = retireState.load() - 1;
  const int64_t seekSet = isEmptyWord(seekWord) ? -1 : setIndexOf(seekWord);
  const int64_t chainSet = isEmptyWord(chainWord) ? -1 : setIndexOf(chainWord);
  for (int i = 0; i < setCount; ++i) {
    if (i != live && i != retiring && i != seekSet && i != chainSet) continue;
    const auto& owner = setPrograms_[static_cast<size_t>(i)];
    if (!owner) continue;
    const auto sources = sourcesOf(*owner);
    topUp(set(i), *sources);
  }
}

void StemStreamer::topUp(StreamSet& s, const std::vector<StemSource>& sources) {
  for (size_t i = 0; i < sources.size() && i < s.rings.size(); ++i) {
    TrackRing& ring = *s.rings[i];
    if (ring.writeFrame.load() < ring.readFrame.load())
      ring.writeFrame.store(ring.readFrame.load());
    while (ring.capacity() - (ring.writeFrame.load() - ring.readFrame.load()) >= blockFrames) {
      if (!readChunk(ring, sources[i])) break;
    }
  }
}

std::optional<int64_t> StemStreamer::liveHorizon(size_t tracks) {
  const int64_t live = liveSet.load();
  if (live < 0 || live >= setCount || tracks == 0) return std::nullopt;
  const StreamSet& s = set(static_cast<int>(live));
  const size_t n = std::min(tracks, s.rings.size());
  if (n == 0) return std::nullopt;
  int64_t least = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < n; ++i) least = std::min(least, s.rings[i]->readFrame.load());
  return least + ringCapacity;
}

void StemStreamer::releaseHeldConfigs(int64_t configAck, int64_t retireConfigAck) {
  if (held_.empty()) return;
  const int64_t handled = handledStageID.load();
  const int64_t seekWord = stageState.load();
  const int64_t chainWord = chainState.load();
  const TransportConfig* a = isEmptyWord(seekWord) ? nullptr : set(setIndexOf(seekWord)).config;
  const TransportConfig* b = isEmptyWord(chainWord) ? nullptr : set(setIndexOf(chainWord)).config;
  std::erase_if(held_, [&](const Held& h) {
    const bool keep = h.stageID > handled || h.config->id() == configAck ||
                      (retireConfigAck != 0 && h.config->id() == retireConfigAck) ||
                      h.config.get() == a || h.config.get() == b;
    return !keep;
  });
}

std::vector<std::shared_ptr<const TransportConfig>> StemStreamer::heldConfigList() const {
  std::vector<std::shared_ptr<const TransportConfig>> list;
  for (const auto& h : held_) list.push_back(h.config);
  return list;
}

// ---- Reading material ----

int64_t StemStreamer::conformedFrames(int64_t frames, const LiveSpec* spec, double rate) {
  if (!spec) return frames;
  if (!spec->ramps.empty()) {
    const double seconds = static_cast<double>(frames) / rate;
    const double played = WarpTime::played(seconds, spec->ratio, spec->ramps) -
                          WarpTime::played(0, spec->ratio, spec->ramps);
    return static_cast<int64_t>(std::floor(played * rate));
  }
  if (spec->ratio == 1.0) return frames;
  return static_cast<int64_t>(std::floor(static_cast<double>(frames) / spec->ratio));
}

int64_t StemStreamer::conformedMaterialEnd(const StemSource& source) {
  std::vector<int64_t> lengths;
  lengths.reserve(source.extras.size() + 1);
  const double ownRate = source.file ? source.file->sampleRate() : 48000.0;
  lengths.push_back(conformedFrames(source.length(), source.liveSpec(0), ownRate));
  for (size_t k = 0; k < source.extras.size(); ++k) {
    const auto& extra = source.extras[k];
    const double rate = extra.file ? extra.file->sampleRate() : 48000.0;
    lengths.push_back(
        conformedFrames(extra.length(), source.liveSpec(static_cast<int64_t>(k) + 1), rate));
  }
  return RegionPlan::materialEnd(source.effectivePlacements(), lengths);
}

LiveStretch& StemStreamer::liveStretch(std::unique_ptr<LiveStretch>& slot, double semitones,
                                       int channels) {
  const int c = channels < 2 ? 1 : 2;
  if (!slot || slot->channels() != c || slot->semitones() != semitones ||
      slot->rate() != sampleRate)
    slot = std::make_unique<LiveStretch>(c, semitones, sampleRate);
  return *slot;
}

namespace {

// The file a placement's source index names: own (0), extra k, or nothing.
StemFile* fileOf(const StemSource& source, int64_t index) {
  if (index == 0) return source.file.get();
  if (index >= 1 && index <= static_cast<int64_t>(source.extras.size()))
    return source.extras[static_cast<size_t>(index - 1)].file.get();
  return nullptr;
}

double largestRatio(const LiveSpec& spec) {
  double largest = spec.ratio;
  for (const auto& ramp : spec.ramps) largest = std::max(largest, ramp.toRatio);
  return largest;
}

}  // namespace

bool StemStreamer::readChunk(TrackRing& ring, const StemSource& source) {
  const int64_t w = ring.writeFrame.load();
  const int64_t r = ring.readFrame.load();
  const int64_t e = ring.endFrame.load();
  if (w >= e) return false;
  const int64_t want = bounded(std::min(ring.capacity() - (w - r), blockFrames), e - w);
  if (want < 1) return false;

  float* left = block_[0].get();
  float* right = block_[1].get();
  float* planes[2] = {left, right};
  const int channels = ring.channels();
  float* const rightOrNull = channels >= 2 ? right : nullptr;
  auto silence = [&](int64_t n) {
    for (int c = 0; c < channels; ++c) std::fill_n(planes[c], n, 0.0f);
  };

  const auto& placements = source.effectivePlacements();
  const AudioPlacement* p = nullptr;
  int64_t nextStart = std::numeric_limits<int64_t>::max();
  for (const auto& candidate : placements) {
    if (!p && candidate.songStart <= w && w < candidate.songEnd) p = &candidate;
    if (candidate.songStart > w) nextStart = std::min(nextStart, candidate.songStart);
  }
  if (!p) {
    const int64_t n =
        nextStart == std::numeric_limits<int64_t>::max() ? want : bounded(want, nextStart - w);
    silence(n);
    ring.commit(w, left, rightOrNull, n);
    return true;
  }

  const CrossfadeSpan* fade =
      p->crossfade && p->crossfade->start <= w && w < p->crossfade->end ? &*p->crossfade : nullptr;
  StemFile* file = fileOf(source, p->source);
  const int64_t length = file ? file->length() : 0;
  const LiveSpec* spec = file ? source.liveSpec(p->source) : nullptr;
  const int64_t conformed = spec ? conformedFrames(length, spec, file->sampleRate()) : length;

  int64_t n = bounded(want, p->songEnd - w);
  if (fade) n = std::min(n, fade->end - w);
  if (spec) n = std::min(n, LiveStretch::blockFrames(blockFrames, largestRatio(*spec)));
  if (fade)
    for (int64_t j = 0; j < n; ++j) {
      const CrossfadeGains g = fade->gains(w + j);
      gainA_[static_cast<size_t>(j)] = g.a;
      gainB_[static_cast<size_t>(j)] = g.b;
    }

  const int64_t q = p->fileStart + (w - p->songStart);
  if (q < 0 || q >= conformed || !file) {
    const int64_t m = q < 0 ? std::min(n, -q) : n;
    silence(m);
    if (fade) addPartner(ring, source, *fade, w, m);
    ring.commit(w, left, rightOrNull, m);
    return true;
  }
  const int64_t take = std::min(n, conformed - q);

  const float* from[2] = {nullptr, nullptr};
  int64_t got = 0;
  if (!spec) {
    try {
      got = file->readChunk(q, take);
    } catch (const AudioFileError& error) {
      report(*file, "read " + file->name() + " @ " + std::to_string(q) + ": " + error.what());
      return false;
    }
    if (got == 0) return false;
    const int last = file->fileChannels() - 1;
    for (int c = 0; c < channels; ++c) from[c] = file->chunk(std::min(c, last));
  } else {
    LiveStretch& stretch = liveStretch(ring.live, spec->semitones, file->fileChannels());
    LiveStretch::Request request;
    request.fileLength = length;
    request.ramps = &spec->ramps;
    request.pitchSteps = &spec->pitchSteps;
    request.songFrame = w;
    request.conformedFrame = q;
    request.frames = take;
    request.ratio = spec->ratio;
    request.semitones = spec->semitones;
    if (!stretch.read(*file, file->buffer(), request)) {
      report(*file, "read " + file->name() + " (live) @ " + std::to_string(q) + ": could not read");
      return false;
    }
    got = take;
    const int last = stretch.channels() - 1;
    for (int c = 0; c < channels; ++c) from[c] = stretch.output(std::min(c, last));
  }
  file->failing = false;
  if (!fade) {
    // Straight from the read buffer into the ring: no block copy.
    ring.commit(w, from[0], channels >= 2 ? from[1] : nullptr, got);
    return true;
  }
  for (int c = 0; c < channels; ++c) {
    if (fade)
      for (int64_t j = 0; j < got; ++j) planes[c][j] = from[c][j] * gainB_[static_cast<size_t>(j)];
    else
      std::copy_n(from[c], got, planes[c]);
  }
  if (fade) addPartner(ring, source, *fade, w, got);
  ring.commit(w, left, rightOrNull, got);
  return true;
}

void StemStreamer::addPartner(TrackRing& ring, const StemSource& source, const CrossfadeSpan& span,
                              int64_t from, int64_t count) {
  StemFile* file = fileOf(source, span.sourceA);
  if (!file) return;
  const LiveSpec* spec = source.liveSpec(span.sourceA);
  const int64_t length = file->length();
  const int64_t conformed = spec ? conformedFrames(length, spec, file->sampleRate()) : length;
  const int64_t pA = span.fileStartA + (from - span.start);
  const int64_t lead = std::max<int64_t>(0, std::min(-pA, count));
  const int64_t stop = std::max(lead, std::min(conformed - pA, count));
  if (stop <= lead) return;

  const int channels = ring.channels();
  const float* partner[2] = {nullptr, nullptr};
  int64_t got = 0;
  if (!spec) {
    try {
      got = file->readChunk(pA + lead, stop - lead);
    } catch (const AudioFileError& error) {
      report(*file,
             "read " + file->name() + " @ " + std::to_string(pA + lead) + ": " + error.what());
      return;
    }
    const int last = file->fileChannels() - 1;
    for (int c = 0; c < channels; ++c) partner[c] = file->chunk(std::min(c, last));
  } else {
    LiveStretch& stretch = liveStretch(ring.liveA, spec->semitones, file->fileChannels());
    LiveStretch::Request request;
    request.fileLength = length;
    request.ramps = &spec->ramps;
    request.pitchSteps = &spec->pitchSteps;
    request.songFrame = from + lead;
    request.conformedFrame = pA + lead;
    request.frames = stop - lead;
    request.ratio = spec->ratio;
    request.semitones = spec->semitones;
    if (!stretch.read(*file, file->buffer(), request)) return;
    got = stop - lead;
    const int last = stretch.channels() - 1;
    for (int c = 0; c < channels; ++c) partner[c] = stretch.output(std::min(c, last));
  }
  float* planes[2] = {block_[0].get(), block_[1].get()};
  for (int c = 0; c < channels; ++c)
    for (int64_t j = 0; j < got; ++j) {
      const auto k = static_cast<size_t>(lead + j);
      planes[c][lead + j] += partner[c][j] * gainA_[k];
    }
}

}  // namespace tavrin

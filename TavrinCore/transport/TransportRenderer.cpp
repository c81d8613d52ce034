#include "TavrinCore/transport/TransportRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "TavrinCore/audio/ClickTrack.h"
#include "TavrinCore/audio/OutputTap.h"
#include "TavrinCore/timebase/TimeMath.h"
#include "TavrinCore/transport/MixRun.h"
#include "TavrinCore/transport/OutputRoute.h"

namespace tavrin {

namespace {

constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();
constexpr int64_t kOpen = std::numeric_limits<int64_t>::max();
constexpr double kPi = std::numbers::pi;

// Render thread. A track goes through its box when something there shapes it:
// an effect, a send or a pan away from unity.
bool usesBoxPath(const MixBox::Track* track) noexcept {
  return track && (!track->units.empty() || !track->sends.empty() ||
                   !(track->previousPanLeft == 1.0f && track->previousPanRight == 1.0f &&
                     track->panLeft.load() == 1.0f && track->panRight.load() == 1.0f));
}

// Adds a mono or stereo work buffer into the outputs by the routing rule.
void place(const OutputRoute& route, const float* left, const float* right, int64_t frames,
           float* const* outputs, int64_t offset) noexcept {
  if (!route.usable) return;
  float* a = outputs[route.first] + offset;
  for (int64_t k = 0; k < frames; ++k) a[k] += left[k];
  if (route.pair) {
    float* b = outputs[route.first + 1] + offset;
    for (int64_t k = 0; k < frames; ++k) b[k] += right[k];
  }
}

}  // namespace

TransportRenderer::TransportRenderer(double sampleRate)
    : status(TransportStatus{}),
      callbacksStarted(0),
      callbacksFinished(0),
      configAck(0),
      guideAck(0),
      soundCheckAck(0),
      soundCheckPlayed(0),
      mixAck(0),
      tailAck(0),
      retireConfigAck(0),
      retireMixAck(0),
      chainsCut(0),
      chainsCutAck(0),
      crossfadeFader(0),
      clickGain(0.0f),
      clickRouting(2),
      guideGain(0.0f),
      guideRouting(2),
      peakCurrent(0.0f),
      peakHold(0.0f),
      sampleRate_(sampleRate),
      commands_(commandCapacity, TransportCommand(TransportCommand::Kind::stop)),
      scheduler_(SyncOutScheduler::Clock{sampleRate, false, 0.0, 0, nullptr, {}, 0}, {}) {
  for (auto& g : outputGains) g.store(1.0f);
  previousGains_.fill(1.0f);
  previousOutputGains_.fill(1.0f);
  for (auto* buffer : {&ltcScratch_, &clickL_, &clickR_, &guideBuf_}) {
    *buffer = std::make_unique<float[]>(static_cast<size_t>(maxFrames));
    std::fill_n(buffer->get(), maxFrames, 0.0f);
  }
  legacyTable_.fill(ltcScratch_.get());
}

TransportRenderer::~TransportRenderer() = default;

// ---------------------------------------------------------------- main side

void TransportRenderer::publish(std::shared_ptr<const TransportConfig> config) {
  const int64_t id = config ? config->id() : 0;
  if (config && config->mixHandle()) boxes_.push_back(config->mixHandle());
  configs_.post(id, std::move(config));
}

void TransportRenderer::publish(std::shared_ptr<const GuideTables> guides) {
  const int64_t id = guides ? guides->id() : 0;
  guides_.post(id, std::move(guides));
}

void TransportRenderer::publish(std::shared_ptr<const SoundCheckClip> clip) {
  const int64_t id = clip ? clip->id : 0;
  soundChecks_.post(id, std::move(clip));
}

void TransportRenderer::collect() {
  // The outgoing program of a crossfade still reads its configuration.
  configs_.collect(retireConfigAck.load());
  // A box stays while the renderer shows it as live or tail; one that was
  // never installed is still held by its configuration.
  const int64_t live = mixAck.load();
  const int64_t tail = tailAck.load();
  const int64_t retiring = retireMixAck.load();
  std::erase_if(boxes_, [&](const std::shared_ptr<MixBox>& box) {
    return box->id != live && box->id != tail && box->id != retiring && box.use_count() == 1;
  });
  guides_.collect();
  soundChecks_.collect();
}

void TransportRenderer::attach(StemStreamer* streamer) {
  streamer_ = streamer;
  installedProgram_ = streamer ? streamer->firstProgram() : nullptr;
  live_ = nullptr;
  program_ = nullptr;
  trackCount_ = 0;
  mix_ = nullptr;
  tail_ = nullptr;
  tailRemaining_ = 0;
  // The previous song's outgoing program goes with it, without an end.
  retiring_.reset();
  forgetFades();
  isPlaying_ = false;
  anchorSample_ = 0;
  anchorSongFrame_ = 0;
  pendingPlay_.reset();
  pendingStop_.reset();
  pendingSeek_.reset();
  pendingChain_.reset();
  if (streamer) streamer->retireState.store(0);
  retireConfigAck.store(0);
  retireMixAck.store(0);
  expectedNextSample_ = kNoTime;
  // Commands meant for the previous song must not move the new one.
  while (commands_.pop()) {
  }
  st_.liveSet = -1;
  st_.liveProgram = -1;
  st_.isPlaying = false;
  st_.pendingStageID = 0;
  st_.pendingChainStageID = -1;
  st_.pendingChainEndFrame = -1;
  st_.lastFireSample = -1;
  st_.lastFireKind = 0;
  st_.callbacks = 0;
  status.write(st_);
}

// ---------------------------------------------------------------- render

void TransportRenderer::render(int64_t sampleTime, uint64_t hostTime, int64_t frames, float* left,
                               float* right, float* ltcOut) noexcept {
  legacyTable_ = {left, right, ltcOut};
  render(sampleTime, hostTime, frames, legacyTable_.data(), 3);
  legacyTable_.fill(ltcScratch_.get());
}

void TransportRenderer::render(int64_t sampleTime, uint64_t hostTime, int64_t frames,
                               float* const* outputs, int64_t channels) noexcept {
  const int used = static_cast<int>(std::clamp<int64_t>(channels, 0, maxChannels));
  // Channels past the ones we drive would otherwise carry whatever the host
  // left in them straight to the PA.
  if (frames > 0)
    for (int64_t c = used; c < channels; ++c) std::fill_n(outputs[c], frames, 0.0f);
  if (frames <= 0) {
    renderBlock(sampleTime, hostTime, 0, outputs, used, channels >= 1);
    return;
  }
  // A host buffer longer than our work buffers is rendered in successive
  // blocks, so none of its frames is left stale.
  std::array<float*, maxChannels> shifted{};
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min(frames - done, maxFrames);
    for (int c = 0; c < used; ++c) shifted[static_cast<size_t>(c)] = outputs[c] + done;
    const uint64_t host =
        hostTime + static_cast<uint64_t>(HostTicks::ticks(static_cast<double>(done) / sampleRate_));
    renderBlock(sampleTime + done, host, n, shifted.data(), used, channels >= 1);
    done += n;
  }
}

void TransportRenderer::renderBlock(int64_t S, uint64_t H, int64_t N, float* const* outputs, int C,
                                    bool hasChannels) noexcept {
  callbacksStarted.add(1);
  st_.callbacks += 1;
  const int64_t E = S + N;
  for (int c = 0; c < C && N > 0; ++c) std::fill_n(outputs[c], N, 0.0f);
  std::fill_n(ltcScratch_.get(), N, 0.0f);

  if (S != expectedNextSample_) {
    if (expectedNextSample_ != kNoTime) st_.timelineResets += 1;
    baseAnchor_.reset();
  }
  expectedNextSample_ = E;
  markerBuffer_.clear();

  // While effects are being reset, nothing of theirs sounds: the tail goes.
  cut_ = chainsCut.load() != 0;
  if (cut_) tail_ = nullptr;
  takeSlots();
  while (auto command = commands_.pop()) take(*command);
  followFader(S, N);

  // Spans end where a command fires or the crossfade ends. One command
  // fires per callback; a crossfade ending at the same sample ends first,
  // so it counts as ended, not cut.
  bool fired = false;
  for (int64_t at = S;;) {
    const Due due = fired ? Due{} : chooseDue(at, E);
    const int64_t endAt = retiring_ ? std::max(retiring_->endSample, at) : kOpen;
    if (endAt < E && (!due.command || endAt <= due.at)) {
      renderSpan(at, endAt - at, outputs, C, at - S);
      endRetiring(endAt, true);
      at = endAt;
      continue;
    }
    if (due.command) {
      renderSpan(at, due.at - at, outputs, C, at - S);
      fire(*due.command, due.at, S, H);
      fired = true;
      at = due.at;
      continue;
    }
    renderSpan(at, E - at, outputs, C, at - S);
    break;
  }

  if (N > 0) keyboard.render(N, sampleRate_, HostTicks::nanoseconds(H), outputs, C, 0);

  if (hasChannels) {
    for (int c = 0; c < C; ++c) {
      const float g0 = previousOutputGains_[static_cast<size_t>(c)];
      const float g1 = outputGains[static_cast<size_t>(c)].load();
      if (!(g0 == 1.0f && g1 == 1.0f) && N > 0) {
        float* out = outputs[c];
        const double step = (static_cast<double>(g1) - g0) / static_cast<double>(N);
        for (int64_t k = 0; k < N; ++k)
          out[k] *= k == N - 1 ? g1 : static_cast<float>(g0 + step * static_cast<double>(k + 1));
      }
      previousOutputGains_[static_cast<size_t>(c)] = g1;
    }
  }

  if (soundCheck_) {
    const int64_t count =
        std::min<int64_t>(soundCheck_->count, static_cast<int64_t>(soundCheck_->samples.size()));
    if (soundCheckPos_ < count) {
      if (isPlaying_ || pendingPlay_) {
        // A play always wins over a sound check.
        soundCheckPos_ = count;
        soundCheckPlayed.store(count);
      } else {
        const int64_t m = std::min(count - soundCheckPos_, N);
        const int64_t first = soundCheck_->first;
        const int64_t width = soundCheck_->channels;
        if (first >= 0 && width >= 1 && first + width <= C) {
          const float* src = soundCheck_->samples.data() + soundCheckPos_;
          for (int64_t c = first; c < first + width; ++c)
            for (int64_t k = 0; k < m; ++k) outputs[c][k] += src[k];
        }
        soundCheckPos_ += m;
        soundCheckPlayed.store(soundCheckPos_);
      }
    }
  }

  if (hasChannels) {
    float loudest = 0.0f;
    for (int c = 0; c < C; ++c) {
      float p = 0.0f;
      const float* out = outputs[c];
      for (int64_t k = 0; k < N; ++k) p = std::max(p, std::fabs(out[k]));
      auto& held = outputPeaks[static_cast<size_t>(c)];
      if (p > held.load()) held.store(p);
      loudest = std::max(loudest, p);
    }
    peakCurrent.store(loudest);
    if (loudest > peakHold.load()) peakHold.store(loudest);
  }

  // Timecode goes only to its own channel: a device without it gets none,
  // never LTC on a stem output.
  const bool ltcOn = config_ && config_->ltcEnabled();
  const bool ltcRouted = ltcOn && config_->ltcChannel() >= 0 && config_->ltcChannel() < C;
  st_.ltcChannelMissing = ltcOn && !ltcRouted;
  st_.ltcActive = ltcRouted && isPlaying_;
  if (ltcRouted && N > 0) {
    float* out = outputs[config_->ltcChannel()];
    for (int64_t k = 0; k < N; ++k) out[k] += ltcScratch_[static_cast<size_t>(k)];
  }

  if (tap_ && N > 0 && C > 0) tap_->write(outputs, C, N, S, sampleRate_);

  if (program_)
    for (size_t i = 0; i < trackCount_; ++i) previousGains_[i] = program_->gains[i]->load();

  if (MixBox* box = usedBox()) box->latchTargets(program_, trackCount_);
  if (retiring_ && retiring_->mix)
    retiring_->mix->latchTargets(retiring_->program, retiring_->trackCount);
  if (tail_) tail_->latchTargets(nullptr, 0);
  if (tail_ && tailRemaining_ <= 0) tail_ = nullptr;
  // The tail first: a box that moves from live to tail is never shown by
  // neither word, so the main side cannot free it in between.
  tailAck.store(tail_ ? tail_->id : 0);
  mixAck.store(mix_ ? mix_->id : 0);
  retireMixAck.store(retiring_ && retiring_->mix ? retiring_->mix->id : 0);
  retireConfigAck.store(retiring_ && retiring_->config ? retiring_->config->id() : 0);
  chainsCutAck.store(cut_ ? 1 : 0);

  stampSyncEvents(S, E, H);
  publishStatus(S, N, H);
  callbacksFinished.add(1);
}

void TransportRenderer::takeSlots() noexcept {
  const TransportConfig* posted = configs_.adopt();
  if (posted && posted != lastSlotSeen_) {
    lastSlotSeen_ = posted;
    if (posted != config_) install(posted);
  }
  const GuideTables* tables = guides_.adopt();
  if (tables != guideTables_) {
    guideTables_ = tables;
    guideAck.store(tables ? tables->id() : 0);
  }
  const SoundCheckClip* clip = soundChecks_.adopt();
  if (clip != soundCheck_) {
    soundCheck_ = clip;
    soundCheckPos_ = 0;
    soundCheckAck.store(clip ? clip->id : 0);
    soundCheckPlayed.store(0);
  }
}

void TransportRenderer::install(const TransportConfig* config) noexcept {
  const bool first = config_ == nullptr;
  config_ = config;
  sampleRate_ = config->sampleRate();
  forgetFades();  // the close-out ramp's length follows the rate
  // The LTC generator and the sync-out scheduler take their settings here
  // once they exist.
  if (config->discontinuity() || first) generation_ += 1;
  st_.configID = config->id();
  MixBox* box = config->mix();
  if (box != mix_) {
    // A box replaced by one of another program (another song) rings out on
    // silence for as long as its tail lasts; a rebuild for the same program
    // carries on with the same sound and leaves no tail.
    const bool otherProgram =
        mix_ && (box ? box->programID != mix_->programID : mix_->programID != -1);
    if (otherProgram && mix_->hasUnits && mix_->tailFrames >= 1 && !cut_) {
      tail_ = mix_;
      tailRemaining_ = mix_->tailFrames;
    }
    // The program of the tail is live again: its new box plays it.
    if (tail_ && box && box->programID == tail_->programID) tail_ = nullptr;
    mix_ = box;
  }
  configAck.store(config->id());
}

// ---------------------------------------------------------------- commands

void TransportRenderer::take(const TransportCommand& command) noexcept {
  using Kind = TransportCommand::Kind;
  switch (command.kind) {
    case Kind::play:
      pendingPlay_ = command;
      break;
    case Kind::stop:
      // A stop while stopped only withdraws what it cancels (a count-in, a
      // timed seek); kept pending it would fire at the next start.
      if (isPlaying_) pendingStop_ = command;
      pendingPlay_.reset();
      if (pendingSeek_ && pendingSeek_->fireAt >= 0) pendingSeek_.reset();
      break;
    case Kind::seek:
      // A seek to no stage could never be offered: pending, it would split
      // every block and hold back any play. It is dropped and counted.
      if (command.stageID == 0) {
        st_.seeksWithoutStage += 1;
        break;
      }
      pendingSeek_ = command;
      seekDeferralCounted_ = false;
      break;
    case Kind::chain:
      if (command.endFrame >= 0)
        pendingChain_ = command;
      else
        pendingChain_.reset();
      chainDeferralCounted_ = false;
      loopEchoWord_ = -1;
      break;
    case Kind::cancelSeek:
      if (pendingSeek_ && pendingSeek_->stageID == command.stageID) {
        pendingSeek_.reset();
        seekDeferralCounted_ = false;
        st_.seekCancels += 1;
        st_.lastCancelledStageID = command.stageID;
      } else {
        st_.lateSeekCancels += 1;
      }
      break;
  }
}

static bool readyWith(int64_t word, int64_t stageID) {
  return (word & StemStreamer::readyBit) != 0 && StemStreamer::stageIDOf(word) == stageID;
}

TransportRenderer::Due TransportRenderer::chooseDue(int64_t S, int64_t E) noexcept {
  Due due;
  auto consider = [&](const TransportCommand* command, int64_t at) {
    if (at >= E) return;
    if (!due.command || at < due.at) due = {command, at};
  };
  if (pendingStop_ && isPlaying_) consider(&*pendingStop_, std::max(pendingStop_->fireAt, S));
  if (pendingSeek_) {
    const bool ready = streamer_ && readyWith(streamer_->stageState.load(), pendingSeek_->stageID);
    const int64_t at = std::max(pendingSeek_->fireAt, S);
    if (ready) {
      consider(&*pendingSeek_, at);
    } else if (pendingSeek_->fireAt < E && !seekDeferralCounted_ && isPlaying_) {
      seekDeferralCounted_ = true;
      st_.deferredFires += 1;
    }
  }
  if (pendingPlay_ && !isPlaying_ && !pendingSeek_ && live_)
    consider(&*pendingPlay_, std::max(pendingPlay_->fireAt, S));
  if (pendingChain_ && isPlaying_ && live_) {
    const int64_t at = std::max(anchorSample_ + (pendingChain_->endFrame - anchorSongFrame_), S);
    if (pendingChain_->stageID == 0) {
      consider(&*pendingChain_, at);
    } else if (streamer_ && readyWith(streamer_->chainState.load(), pendingChain_->stageID)) {
      consider(&*pendingChain_, at);
    } else if (at < E && !chainDeferralCounted_) {
      chainDeferralCounted_ = true;
      st_.deferredChains += 1;
    }
  }
  return due;
}

bool TransportRenderer::takeStage(AtomicInt64& word, int64_t stageID, StreamSet*& set) noexcept {
  const int64_t w = word.load();
  if (!readyWith(w, stageID)) return false;
  if (!word.compareAndSwap(w, (w & ~StemStreamer::readyBit) | StemStreamer::takenBit)) return false;
  set = &streamer_->set(StemStreamer::setIndexOf(w));
  return true;
}

void TransportRenderer::installSet(StreamSet* set, int64_t at) noexcept {
  live_ = set;
  st_.liveSet = set->index;
  anchorSongFrame_ = set->songStartFrame;
  anchorSample_ = at;
  if (set->program && set->program != program_) {
    program_ = set->program;
    st_.liveProgram = static_cast<int32_t>(program_->id);
    // Ramps of the new program start from its current gains.
    for (size_t i = 0; i < std::min(program_->trackCount(), maxTracks); ++i)
      previousGains_[i] = program_->gains[i]->load();
  }
  // Recounted for every set: a set of the same program may hold fewer rings,
  // and no slot may be read past them.
  trackCount_ = program_ ? std::min({program_->trackCount(), maxTracks, set->rings.size()}) : 0;
  if (set->config && set->config != config_) install(set->config);
}

void TransportRenderer::noteFire(const TransportCommand& command, int64_t at, int64_t S,
                                 uint64_t H) noexcept {
  st_.lastFireSample = at;
  st_.lastFireSongFrame = anchorSongFrame_;
  st_.lastFireRequested = command.fireAt;
  st_.lastFireKind = static_cast<int32_t>(TransportCommand::rawValue(command.kind));
  if (command.fireAt >= 0 && command.fireAt < at) st_.lateFires += 1;
  if (command.hostTime == 0) {
    st_.lastFireTriggerLatencyFrames = 0;
  } else {
    const int64_t delta = command.hostTime >= H ? static_cast<int64_t>(command.hostTime - H)
                                                : -static_cast<int64_t>(H - command.hostTime);
    const int64_t issued = S + timemath::roundedInt64(sampleRate_ * HostTicks::seconds(delta));
    st_.lastFireTriggerLatencyFrames = at - issued;
  }
}

void TransportRenderer::fire(TransportCommand command, int64_t at, int64_t S, uint64_t H) noexcept {
  using Kind = TransportCommand::Kind;
  const bool wasPlaying = isPlaying_;
  const StemProgram* oldProgram = program_;
  const int64_t oldSongFrame =
      isPlaying_ ? anchorSongFrame_ + (at - anchorSample_) : anchorSongFrame_;
  const Outgoing out{live_, program_, config_, mix_, anchorSongFrame_ + (at - anchorSample_)};
  bool loopChain = false;

  switch (command.kind) {
    case Kind::play:
      pendingPlay_.reset();
      if (isPlaying_) return;  // already running: nothing moves
      anchorSample_ = at;
      isPlaying_ = true;
      noteFire(command, at, S, H);
      break;
    case Kind::stop:
      pendingStop_.reset();
      anchorSongFrame_ += at - anchorSample_;
      anchorSample_ = at;
      isPlaying_ = false;
      st_.lastStopSample = at;
      break;
    case Kind::seek: {
      StreamSet* set = nullptr;
      if (!takeStage(streamer_->stageState, command.stageID, set)) return;
      pendingSeek_.reset();
      installSet(set, at);
      beginRetiring(command, at, out);
      const bool sameProgram = program_ == oldProgram || !oldProgram;
      if (pendingChain_ && !(sameProgram && set->songStartFrame < pendingChain_->endFrame))
        pendingChain_.reset();
      st_.lastStageID = command.stageID;
      if (pendingPlay_ && (pendingPlay_->fireAt < 0 || pendingPlay_->fireAt <= at)) {
        // A play that waited for this seek starts with it.
        isPlaying_ = true;
        pendingPlay_.reset();
      }
      noteFire(command, at, S, H);
      break;
    }
    case Kind::chain:
      if (command.stageID == 0) {
        // The song ends here.
        pendingChain_.reset();
        if (pendingSeek_ && pendingSeek_->fireAt >= 0) pendingSeek_.reset();
        anchorSongFrame_ += at - anchorSample_;
        anchorSample_ = at;
        isPlaying_ = false;
        st_.lastStopSample = at;
        st_.songEnds += 1;
      } else {
        StreamSet* set = nullptr;
        if (!takeStage(streamer_->chainState, command.stageID, set)) return;
        pendingChain_.reset();
        pendingSeek_.reset();
        installSet(set, at);
        beginRetiring(command, at, out);
        loopChain = program_ == oldProgram;
        st_.lastChainStageID = command.stageID;
        st_.chainFires += 1;
        noteFire(command, at, S, H);
      }
      break;
    case Kind::cancelSeek:
      return;
  }

  generation_ += 1;
  const bool landing = command.kind == Kind::seek || command.kind == Kind::chain;
  if (landing && wasPlaying && isPlaying_ && program_ == oldProgram) {
    const int64_t d = std::llabs(anchorSongFrame_ - oldSongFrame);
    if ((command.continuous && d < 257) || (!command.continuous && d == 0)) return;
  }
  guideLand_ = anchorSongFrame_;
  guide_.clearLatch();
  countInTail_.reset();
  loopEchoWord_ = -1;
  if (command.kind == Kind::play && command.countInBeats >= 1 && command.fireAt >= 0)
    countInTail_ = CountInTail{command.fireAt, command.countInBeats, command.countInBeatFrames,
                               command.countInBeatsPerBar >= 2 ? command.countInBeatsPerBar : 1};
  if (command.kind == Kind::chain && command.stageID != 0 && loopChain &&
      command.guideWordAfter != -1) {
    loopEchoFrame_ = command.endFrame;
    loopEchoWord_ = command.guideWordAfter;
  }
}

// ---------------------------------------------------------------- spans

void TransportRenderer::renderSpan(int64_t start, int64_t n, float* const* outputs, int channels,
                                   int64_t offset) noexcept {
  if (n < 1) return;
  if (!isPlaying_ && pendingPlay_ && pendingPlay_->countInBeats >= 1 && pendingPlay_->fireAt >= 1 &&
      pendingPlay_->countInBeatFrames > 0.0 && channels >= 1) {
    const TransportCommand play = *pendingPlay_;
    renderPendingCountIn(play, start, n, outputs, channels, offset);
  }
  MixBox* box = usedBox();
  if (box) clearBuses(*box, n);
  if (!(isPlaying_ && live_ && program_)) {
    // Stopped: the live box's effects ring out on silence, then its buses
    // and the tail of a replaced box.
    if (box && box->hasUnits && !cut_ && program_) ringOut(*box, n, outputs, channels, offset);
    if (box) renderBuses(*box, n, outputs, channels, offset);
    renderTail(n, outputs, channels, offset);
    return;
  }

  const int64_t songFrame = anchorSongFrame_ + (start - anchorSample_);
  const GainEnvelopeTable* envelopes = config_ ? config_->envelopes() : nullptr;
  const bool crossfading = retiring_.has_value();
  const float a0 = crossfading ? fadeGains(*retiring_, start).in : 1.0f;
  const float a1 = crossfading ? fadeGains(*retiring_, start + n).in : 1.0f;
  for (size_t i = 0; i < trackCount_; ++i) {
    const float now = program_->gains[i]->load() * a1;
    const float prev = previousGains_[i] * a0;
    const int64_t word = program_->routing[i]->load();
    const int64_t first = word >> 8;
    const int64_t count = word & 255;
    TrackRing& ring = *live_->rings[i];
    MixBox::Track* track = box && i < box->tracks.size() ? box->tracks[i].get() : nullptr;
    const bool boxed = usesBoxPath(track);
    float peak = 0.0f;
    if (boxed)
      peak = renderBoxTrack(*track, *box, ring, envelopes, i, songFrame, n, outputs, channels,
                            offset, word, crossfading, prev, now);
    else if (envelopes)
      peak = renderEnvelopedTrack(i, *envelopes, ring, songFrame, n, outputs, channels, offset,
                                  first, count, crossfading, prev, now);
    else
      peak = ring.mix(n, outputs, channels, offset, first, count, prev, now);
    AtomicFloat& held = *program_->peaks[i];
    if (peak > held.load()) held.store(peak);
  }
  if (box) renderBuses(*box, n, outputs, channels, offset);
  if (retiring_ && start < retiring_->endSample)
    renderRetiring(*retiring_, start, n, outputs, channels, offset);
  renderTail(n, outputs, channels, offset);

  const float clickLevel = clickGain.load();
  if (clickLevel > 0.0f && config_ && channels >= 1) {
    std::fill_n(clickL_.get(), n, 0.0f);
    std::fill_n(clickR_.get(), n, 0.0f);
    const int64_t before = click_.onsetsRendered;
    click_.render(config_->tempoMap(), sampleRate_, songFrame, n, clickLevel, clickL_.get(),
                  clickR_.get());
    st_.clickOnsets += click_.onsetsRendered - before;
    place(OutputRoute::of(clickRouting.load(), channels), clickL_.get(), clickR_.get(), n, outputs,
          offset);
  }

  const float guideLevel = guideGain.load();
  const GuideTable* table =
      guideLevel > 0.0f && guideTables_ ? guideTables_->table(program_->id) : nullptr;
  if (table && channels >= 1) {
    float* buf = guideBuf_.get();
    std::fill_n(buf, n, 0.0f);
    if (countInTail_ && start >= countInTail_->fireAt + guideTables_->longest())
      countInTail_.reset();
    if (countInTail_) {
      const auto onset = GuideSynth::firstSpokenOnset(*table, *guideTables_, guideLand_);
      const int64_t lastCut = onset ? anchorSample_ + (*onset - anchorSongFrame_) : kOpen;
      guide_.renderCountIn(*guideTables_, countInTail_->fireAt, countInTail_->beats,
                           countInTail_->beatFrames, countInTail_->perBar, lastCut, start, n,
                           guideLevel, buf);
    }
    const int64_t chainFrame = pendingChain_ ? pendingChain_->endFrame : loopEchoFrame_;
    const int32_t chainWord = pendingChain_ ? pendingChain_->guideWord : loopEchoWord_;
    const bool seekWord = pendingSeek_ && pendingSeek_->fireAt >= 0;
    const int64_t seekFrame =
        seekWord ? anchorSongFrame_ + (pendingSeek_->fireAt - anchorSample_) : kNoTime;
    const int64_t before = guide_.wordsStarted();
    guide_.render(*guideTables_, *table, songFrame, n, guideLand_, chainFrame, chainWord, seekFrame,
                  seekWord ? pendingSeek_->guideWord : -1, guideLevel, buf);
    st_.guideWords += guide_.wordsStarted() - before;
    place(OutputRoute::of(guideRouting.load(), channels), buf, buf, n, outputs, offset);
  }

  if (config_ && config_->ltcEnabled()) {
    // An unchanged configuration keeps the synthesiser's position; a jump in
    // song frames repositions it.
    ltc_.configure(config_->timecode(), sampleRate_, config_->ltcOffsetSeconds());
    const float level = std::clamp(config_->ltcLevel(), 0.0f, 1.0f);
    ltc_.render(songFrame, n, std::isfinite(level) ? level : 0.0f, ltcScratch_.get() + offset);
    st_.ltcFrameCount = ltc_.frameCount(songFrame + n - 1);
  }

  const MIDIMarkerTable* markers = config_ ? config_->midiMarkers() : nullptr;
  if (markers && !markers->isEmpty()) {
    const auto& frames = markers->frames();
    for (size_t k = markers->lowerBound(songFrame); k < frames.size() && frames[k] < songFrame + n;
         ++k) {
      SyncEvent event = markers->events()[k];
      event.sampleTime = start + (frames[k] - songFrame);
      if (markerBuffer_.append(event))
        st_.markerEvents += 1;
      else
        st_.markerEventsDropped += 1;
    }
  }
}

void TransportRenderer::renderPendingCountIn(const TransportCommand& play, int64_t start, int64_t n,
                                             float* const* outputs, int channels,
                                             int64_t offset) noexcept {
  const int64_t e = start + n;
  float* left = clickL_.get();
  float* right = clickR_.get();
  std::fill_n(left, n, 0.0f);
  std::fill_n(right, n, 0.0f);
  const int64_t length = ClickTrack::burstFrames(sampleRate_);
  const int64_t perBar = play.countInBeatsPerBar >= 1 ? play.countInBeatsPerBar : 1;
  bool touched = false;
  for (int64_t k = 1; k <= play.countInBeats; ++k) {
    const int64_t onset =
        play.fireAt - timemath::roundedInt64(play.countInBeatFrames * static_cast<double>(k));
    if (onset >= e) continue;
    if (start >= onset + length) break;
    if (onset >= start) st_.countInOnsets += 1;
    // The click a whole number of bars before the fire carries the accent.
    const bool accent = k % perBar == 0;
    const int64_t from = std::max(start, onset);
    const int64_t to = std::min(e, onset + length);
    for (int64_t s = from; s < to; ++s) {
      const float v = ClickTrack::burstSample(s - onset, sampleRate_, accent) * play.countInGain;
      left[s - start] += v;
      right[s - start] += v;
    }
    touched = true;
  }
  if (touched)
    place(OutputRoute::of(clickRouting.load(), channels), left, right, n, outputs, offset);

  const float guideLevel = guideGain.load();
  if (guideLevel > 0.0f && guideTables_) {
    float* buf = guideBuf_.get();
    std::fill_n(buf, n, 0.0f);
    guide_.renderCountIn(*guideTables_, play.fireAt, play.countInBeats, play.countInBeatFrames,
                         std::max<int64_t>(play.countInBeatsPerBar, 1), kOpen, start, n, guideLevel,
                         buf);
    place(OutputRoute::of(guideRouting.load(), channels), buf, buf, n, outputs, offset);
  }
}

// ---------------------------------------------------------------- mix box

namespace {

// Render thread. The stretch from frame f on (before `limit`) over which a
// track's envelope and the song's envelope are both one straight line, with
// each line's values at f and at the stretch's end.
struct EnvelopeSegment {
  int64_t end;
  float t0, t1, s0, s1;
};

EnvelopeSegment envelopeSegment(const GainEnvelopeTable& envelopes, size_t slot, int64_t f,
                                int64_t limit, bool crossfading) noexcept {
  const GainRamp t = envelopes.trackRamp(static_cast<int64_t>(slot), f, limit);
  GainRamp s{1.0f, 1.0f, t.end};
  // While crossfading, the song's own fade gives way to the crossfade's.
  if (!crossfading) s = envelopes.songRamp(f, t.end);
  const int64_t m = s.end - f;
  const float t1 = t.end - f >= 1 ? t.gain + (t.gainAtEnd - t.gain) * static_cast<float>(m) /
                                                 static_cast<float>(t.end - f)
                                  : t.gainAtEnd;
  return {s.end, t.gain, t1, s.gain, s.gainAtEnd};
}

}  // namespace

MixBox* TransportRenderer::usedBox() const noexcept {
  return mix_ && program_ && mix_->programID == program_->id ? mix_ : nullptr;
}

void TransportRenderer::clearBuses(MixBox& box, int64_t n) noexcept {
  for (auto& bus : box.buses) {
    std::fill_n(bus->left.get(), n, 0.0f);
    std::fill_n(bus->right.get(), n, 0.0f);
  }
}

float TransportRenderer::renderBoxTrack(MixBox::Track& track, MixBox& box, TrackRing& ring,
                                        const GainEnvelopeTable* envelopes, size_t slot,
                                        int64_t songFrame, int64_t n, float* const* outputs,
                                        int channels, int64_t offset, int64_t routing,
                                        bool crossfading, float gainFrom, float gainTo) noexcept {
  float* sl = box.scratchL();
  float* sr = box.scratchR();
  std::fill_n(sl, n, 0.0f);
  std::fill_n(sr, n, 0.0f);
  const float* left = ring.plane(0);
  const float* right = ring.channels() >= 2 ? ring.plane(1) : left;
  const int64_t capacity = ring.capacity();
  if (envelopes) {
    // The stem is read ahead by the effects' latency, so the envelopes are
    // evaluated that far ahead too: fades stay on the sound that comes out.
    const int64_t S = songFrame + track.latency;
    const int64_t E = S + n;
    for (int64_t f = S; f < E;) {
      const EnvelopeSegment e = envelopeSegment(*envelopes, slot, f, E, crossfading);
      const int64_t se = e.end;
      const int64_t m = se - f;
      if (m < 1) break;
      const TrackRing::Take take = ring.take(m);
      if (take.got > 0) {
        mixrun::Gains g;
        g.t0 = e.t0;
        g.dt = (e.t1 - e.t0) / static_cast<float>(m);
        g.s0 = e.s0;
        g.ds = (e.s1 - e.s0) / static_cast<float>(m);
        const int64_t q = f - S;
        mixrun::addFromRing(left, right, capacity, ring.slot(take.start), take.got, true, false,
                            sl + q, sr + q, g);
      }
      ring.release(take);
      f = se;
    }
  } else {
    const TrackRing::Take take = ring.take(n);
    if (take.got > 0)
      mixrun::addFromRing(left, right, capacity, ring.slot(take.start), take.got, true, false, sl,
                          sr, mixrun::Gains{});
    ring.release(take);
  }
  return processBoxTrack(track, box, gainFrom, gainTo, n, routing, outputs, channels, offset);
}

namespace {

// Render thread. Adds a send's ramp of the scratch pair into its bus.
void addSend(const MixBox::Send& send, MixBox& box, float from, float to, int64_t n,
             const float* sl, const float* sr) noexcept {
  if (from == 0.0f && to == 0.0f) return;
  MixBox::Bus& bus = *box.buses[static_cast<size_t>(send.bus)];
  float* bl = bus.left.get();
  float* br = bus.right.get();
  const float step = (to - from) / static_cast<float>(n);
  for (int64_t k = 0; k < n; ++k) {
    const float g = from + step * static_cast<float>(k + 1);
    bl[k] += g * sl[k];
    br[k] += g * sr[k];
  }
}

}  // namespace

float TransportRenderer::processBoxTrack(MixBox::Track& track, MixBox& box, float a, float b,
                                         int64_t n, int64_t routing, float* const* outputs,
                                         int channels, int64_t offset) noexcept {
  float* sl = box.scratchL();
  float* sr = box.scratchR();
  if (!cut_)
    for (const auto& unit : track.units) unit->process(sl, sr, n);
  const float onA = a > 0.0f ? 1.0f : 0.0f;
  const float onB = b > 0.0f ? 1.0f : 0.0f;
  const auto buses = static_cast<int64_t>(box.buses.size());
  for (const auto& send : track.sends)
    if (send->preFader && send->bus >= 0 && send->bus < buses)
      addSend(*send, box, onA * send->previous, onB * send->level.load(), n, sl, sr);
  const float step = (b - a) / static_cast<float>(n);
  for (int64_t k = 0; k < n; ++k) {
    const float g = a + step * static_cast<float>(k + 1);
    sl[k] *= g;
    sr[k] *= g;
  }
  for (const auto& send : track.sends)
    if (!send->preFader && send->bus >= 0 && send->bus < buses)
      addSend(*send, box, send->previous, send->level.load(), n, sl, sr);

  const OutputRoute route = OutputRoute::of(routing, channels);
  if (!route.usable) return 0.0f;
  float peak = 0.0f;
  float* outL = outputs[route.first] + offset;
  if (route.pair) {
    float* outR = outputs[route.first + 1] + offset;
    const float l0 = track.previousPanLeft, l1 = track.panLeft.load();
    const float r0 = track.previousPanRight, r1 = track.panRight.load();
    const bool unityL = l0 == 1.0f && l1 == 1.0f;
    const bool unityR = r0 == 1.0f && r1 == 1.0f;
    const float dl = (l1 - l0) / static_cast<float>(n);
    const float dr = (r1 - r0) / static_cast<float>(n);
    for (int64_t k = 0; k < n; ++k) {
      const float x = static_cast<float>(k + 1);
      const float l = unityL ? sl[k] : sl[k] * (l0 + dl * x);
      const float r = unityR ? sr[k] : sr[k] * (r0 + dr * x);
      outL[k] += l;
      outR[k] += r;
      peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
    }
  } else {
    for (int64_t k = 0; k < n; ++k) {
      const float v = (sl[k] + sr[k]) * 0.5f;
      outL[k] += v;
      peak = std::max(peak, std::fabs(v));
    }
  }
  return peak;
}

void TransportRenderer::renderBuses(MixBox& box, int64_t n, float* const* outputs, int channels,
                                    int64_t offset) noexcept {
  if (cut_) return;
  for (auto& busPtr : box.buses) {
    MixBox::Bus& bus = *busPtr;
    float* bl = bus.left.get();
    float* br = bus.right.get();
    for (const auto& unit : bus.units) unit->process(bl, br, n);
    const float target = bus.muted.load() != 0 ? 0.0f : bus.returnGain.load();
    const float from = bus.previousReturn;
    if (from == 0.0f && target == 0.0f) continue;
    const OutputRoute route = OutputRoute::of(bus.routing.load(), channels);
    if (!route.usable) continue;
    const float step = (target - from) / static_cast<float>(n);
    float peak = 0.0f;
    float* outL = outputs[route.first] + offset;
    if (route.pair) {
      float* outR = outputs[route.first + 1] + offset;
      for (int64_t k = 0; k < n; ++k) {
        const float g = from + step * static_cast<float>(k + 1);
        const float l = bl[k] * g;
        const float r = br[k] * g;
        outL[k] += l;
        outR[k] += r;
        peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
      }
    } else {
      for (int64_t k = 0; k < n; ++k) {
        const float v = (bl[k] + br[k]) * 0.5f * (from + step * static_cast<float>(k + 1));
        outL[k] += v;
        peak = std::max(peak, std::fabs(v));
      }
    }
    if (peak > bus.peak.load()) bus.peak.store(peak);
  }
}

void TransportRenderer::renderTail(int64_t n, float* const* outputs, int channels,
                                   int64_t offset) noexcept {
  if (!tail_ || cut_ || tailRemaining_ < 1) return;
  MixBox& box = *tail_;
  clearBuses(box, n);
  for (auto& track : box.tracks) {
    if (track->units.empty()) continue;
    std::fill_n(box.scratchL(), n, 0.0f);
    std::fill_n(box.scratchR(), n, 0.0f);
    processBoxTrack(*track, box, track->lastGain, track->lastGain, n, track->lastRouting, outputs,
                    channels, offset);
  }
  renderBuses(box, n, outputs, channels, offset);
  tailRemaining_ -= n;
}

void TransportRenderer::ringOut(MixBox& box, int64_t n, float* const* outputs, int channels,
                                int64_t offset) noexcept {
  const size_t count = std::min(box.tracks.size(), trackCount_);
  for (size_t i = 0; i < count; ++i) {
    MixBox::Track& track = *box.tracks[i];
    if (track.units.empty()) continue;
    const int64_t routing = program_->routing[i]->load();
    const float b = program_->gains[i]->load();
    const float a = previousGains_[i];
    std::fill_n(box.scratchL(), n, 0.0f);
    std::fill_n(box.scratchR(), n, 0.0f);
    const float peak = processBoxTrack(track, box, a, b, n, routing, outputs, channels, offset);
    AtomicFloat& held = *program_->peaks[i];
    if (peak > held.load()) held.store(peak);
  }
}

float TransportRenderer::renderEnvelopedTrack(size_t slot, const GainEnvelopeTable& envelopes,
                                              TrackRing& ring, int64_t S, int64_t n,
                                              float* const* outputs, int channels, int64_t offset,
                                              int64_t first, int64_t count, bool crossfading,
                                              float gainFrom, float gainTo) noexcept {
  const OutputRoute route = OutputRoute::of(first * 256 + (count & 255), channels);
  const float* left = ring.plane(0);
  const float* right = ring.channels() >= 2 ? ring.plane(1) : left;
  const bool fold = ring.channels() >= 2;
  const int64_t capacity = ring.capacity();
  float peak = 0.0f;
  const int64_t E = S + n;
  for (int64_t f = S; f < E;) {
    const EnvelopeSegment e = envelopeSegment(envelopes, slot, f, E, crossfading);
    const int64_t se = e.end;
    const int64_t m = se - f;
    if (m < 1) break;
    const float t0 = e.t0;
    const float t1 = e.t1;
    const GainRamp s{e.s0, e.s1, se};
    const float p0 =
        gainFrom + (gainTo - gainFrom) * static_cast<float>(f - S) / static_cast<float>(n);
    const float p1 =
        gainFrom + (gainTo - gainFrom) * static_cast<float>(se - S) / static_cast<float>(n);
    const TrackRing::Take take = ring.take(m);
    const bool silent = (p0 == 0.0f && p1 == 0.0f) || (t0 == 0.0f && t1 == 0.0f) ||
                        (s.gain == 0.0f && s.gainAtEnd == 0.0f) || !route.usable;
    if (!silent && take.got > 0) {
      mixrun::Gains g;
      g.p0 = p0;
      g.dp = (p1 - p0) / static_cast<float>(m);
      g.t0 = t0;
      g.dt = (t1 - t0) / static_cast<float>(m);
      g.s0 = s.gain;
      g.ds = (s.gainAtEnd - s.gain) / static_cast<float>(m);
      const int64_t q0 = offset + (f - S);
      float* outL = outputs[route.first] + q0;
      float* outR = route.pair ? outputs[route.first + 1] + q0 : nullptr;
      peak = std::max(peak, mixrun::addFromRing(left, right, capacity, ring.slot(take.start),
                                                take.got, route.pair, fold, outL, outR, g));
    }
    ring.release(take);
    f = se;
  }
  return peak;
}

// ---------------------------------------------------------------- end of a callback

void TransportRenderer::stampSyncEvents(int64_t S, int64_t E, uint64_t H) noexcept {
  const HostTimeAnchor point{S, H, sampleRate_};
  double rate = sampleRate_;
  if (!baseAnchor_) {
    baseAnchor_ = point;
  } else {
    const HostTimeAnchor measured = baseAnchor_->measuringRate(point, sampleRate_, 1.0);
    if (measured.sampleRate != sampleRate_) {
      rate = measured.sampleRate;
      st_.measuredSampleRate = rate;
      st_.clockRatioPpm = (rate / sampleRate_ - 1.0) * 1e6;
    }
  }
  // The sync-out scheduler places clock, MTC and song position on this
  // callback's samples; the marker events merge in after every event due at
  // or before them.
  syncBuffer_.clear();
  if (config_) {
    scheduler_.retarget(&config_->tempoMap());
    scheduler_.update(SyncOutScheduler::Clock{
        sampleRate_, isPlaying_, static_cast<double>(anchorSongFrame_) / sampleRate_, anchorSample_,
        &config_->tempoMap(), config_->timecode(), generation_});
    scheduler_.update(config_->sync());
    scheduler_.render(S, E, syncBuffer_);
    st_.syncOut = scheduler_.status();
  }
  for (size_t k = 0; k < markerBuffer_.count; ++k)
    if (!syncBuffer_.insertSorted(markerBuffer_.events[k])) st_.markerEventsDropped += 1;
  const double latency = config_ ? config_->presentationLatencySeconds() : 0.0;
  bool pushed = false;
  for (size_t k = 0; k < syncBuffer_.count; ++k) {
    const SyncEvent& event = syncBuffer_.events[k];
    const int64_t ticks =
        HostTicks::ticks(latency + static_cast<double>(event.sampleTime - S) / rate);
    if (midi_.push(StampedSyncEvent{H + static_cast<uint64_t>(ticks), event}))
      pushed = true;
    else
      st_.midiEventsDropped += 1;
  }
  if (pushed) midi_.signal();
}

void TransportRenderer::publishStatus(int64_t S, int64_t N, uint64_t H) noexcept {
  st_.crossfadePosition =
      retiring_ ? static_cast<float>(std::clamp(position(*retiring_, S + N), 0.0, 1.0)) : -1.0f;
  st_.isPlaying = isPlaying_;
  st_.anchorSample = anchorSample_;
  st_.anchorSongFrame = anchorSongFrame_;
  st_.generation = generation_;
  st_.lastRenderSample = S;
  st_.lastRenderHost = H;
  st_.lastRenderFrames = static_cast<int32_t>(N);
  if (pendingSeek_) {
    st_.pendingStageID = pendingSeek_->stageID;
    st_.pendingFireAt = pendingSeek_->fireAt;
    st_.pendingTargetFrame = pendingSeek_->targetFrame;
  } else {
    st_.pendingStageID = 0;
    st_.pendingFireAt = -1;
  }
  st_.pendingChainStageID = pendingChain_ ? pendingChain_->stageID : -1;
  st_.pendingChainEndFrame = pendingChain_ ? pendingChain_->endFrame : -1;
  if (pendingPlay_ && !isPlaying_) {
    st_.pendingPlayFireAt = pendingPlay_->fireAt;
    st_.pendingPlayCountInBeats = pendingPlay_->countInBeats;
  } else {
    st_.pendingPlayFireAt = -1;
    st_.pendingPlayCountInBeats = 0;
  }
  status.write(st_);

  if (live_ && streamer_) streamer_->liveSet.store(live_->index);
  if (streamer_) {
    for (AtomicInt64* word : {&streamer_->stageState, &streamer_->chainState}) {
      const int64_t w = word->load();
      if (w & StemStreamer::takenBit) word->compareAndSwap(w, 0);
    }
  }
}

// ---------------------------------------------------------------- crossfade

int64_t TransportRenderer::faderValue(int64_t fireSample, double position, bool release) {
  const double p = position > 0.0 ? std::min(position, 1.0) : 0.0;
  return ((fireSample + 2) << 17) | (release ? int64_t{1} << 16 : 0) |
         static_cast<int64_t>(std::round(p * 65535.0));
}

int64_t TransportRenderer::armedFaderValue(double position) {
  const double p = position > 0.0 ? std::min(position, 1.0) : 0.0;
  return (int64_t{1} << 17) | static_cast<int64_t>(std::round(p * 65535.0));
}

double TransportRenderer::heldPosition(const Retiring& r, int64_t t, bool closeOut) const noexcept {
  const int64_t c = std::clamp<int64_t>(t - r.heldFrom, 0, std::max<int64_t>(r.heldFrames, 0));
  double x = r.heldT0 + (r.heldT1 - r.heldT0) * static_cast<double>(c) /
                            static_cast<double>(std::max<int64_t>(r.heldFrames, 1));
  if (closeOut) {
    const auto close = static_cast<int64_t>(std::floor(sampleRate_ * heldCloseSeconds));
    if (close >= 1 && t > r.limitSample - close)
      x += (1.0 - x) * static_cast<double>(std::min(t - (r.limitSample - close), close)) /
           static_cast<double>(close);
  }
  return x;
}

double TransportRenderer::position(const Retiring& r, int64_t t) const noexcept {
  if (r.held) return heldPosition(r, t, true);
  if (r.curveFrom >= r.endSample) return 1.0;
  const int64_t length = r.endSample - r.curveFrom;
  const int64_t c = std::clamp<int64_t>(t - r.curveFrom, 0, length);
  return r.curveStart + (1.0 - r.curveStart) * static_cast<double>(c) / static_cast<double>(length);
}

TransportRenderer::Fade TransportRenderer::fadeGains(const Retiring& r, int64_t s) noexcept {
  for (const Fade& f : fades_)
    if (f.at == s) return f;
  Fade f{s, 1.0f, 1.0f};
  if (r.fireSample >= r.endSample) {
    // No fade at all: both whole.
  } else if (s >= r.endSample) {
    f.out = 0.0f;
  } else {
    const double x = position(r, s);
    if (x <= 0.0) {
      f.in = 0.0f;
    } else if (x >= 1.0) {
      f.out = 0.0f;
    } else {
      f.in = static_cast<float>(std::sin(x * kPi / 2.0));
      f.out = static_cast<float>(std::cos(x * kPi / 2.0));
    }
  }
  fades_[nextFade_] = f;
  nextFade_ ^= 1;
  return f;
}

void TransportRenderer::forgetFades() noexcept {
  for (Fade& f : fades_) f.at = kNoFade;
}

void TransportRenderer::beginRetiring(const TransportCommand& command, int64_t at,
                                      const Outgoing& out) noexcept {
  MixBox* mix = out.mix && out.program && out.mix->programID == out.program->id ? out.mix : nullptr;
  const int64_t f = out.songFrame;
  endRetiring(at, false);
  const int64_t endSample = at + std::max<int64_t>(0, command.endFrame + command.retireFrames - f);
  if (command.retireFrames < 1 || endSample <= at) return;
  if (!out.set || !out.program || !out.config || !live_ || live_->program == out.program) return;
  int64_t limitSample = endSample;
  if (command.retireLimitFrame >= 0)
    limitSample = std::max(endSample, at + std::max<int64_t>(0, command.retireLimitFrame - f));
  retireConfigAck.store(out.config->id());
  retireMixAck.store(mix ? mix->id : 0);
  if (streamer_) streamer_->retireState.store(out.set->index + 1);

  Retiring r;
  r.set = out.set;
  r.program = out.program;
  // Never more slots than the outgoing set has rings.
  r.trackCount = std::min({out.program->trackCount(), maxTracks, out.set->rings.size()});
  r.config = out.config;
  r.mix = mix;
  r.fireSample = at;
  r.endSample = endSample;
  r.fireSongFrame = f;
  r.limitSample = limitSample;
  r.timedEndSample = endSample;
  r.middleSample = at + (endSample - at) / 2;
  r.curveFrom = at;
  st_.crossfadesBegun += 1;
  st_.retireFireSample = at;
  st_.crossfadeHeld = false;

  const int64_t w = crossfadeFader.load();
  if ((w >> 17) == 1) {
    // The fader was moved before this crossfade began: it holds it from the
    // first sample, wherever it stands.
    const double p = static_cast<double>(w & 0xFFFF) / 65535.0;
    r.held = true;
    r.heldT0 = r.heldT1 = p;
    r.heldFrom = at;
    r.heldFrames = 1;
    r.faderApplied = w;
    r.armedStart = true;
    r.endSample = r.limitSample;
    r.middleSample = p >= 0.5 ? at : kOpen;
    st_.crossfadeHeld = true;
  }
  st_.retireEndSample = r.endSample;
  st_.retireMiddleSample = r.middleSample;
  st_.retireFireSongFrame = f;
  st_.retiringProgram = static_cast<int32_t>(out.program->id);
  st_.retiringSet = static_cast<int32_t>(out.set->index);
  retiring_ = r;
  forgetFades();
  // The outgoing box is heard through the crossfade, not as a tail.
  if (tail_ && tail_ == mix) tail_ = nullptr;
}

void TransportRenderer::followFader(int64_t S, int64_t N) noexcept {
  if (!retiring_) return;
  Retiring& r = *retiring_;
  const int64_t w = crossfadeFader.load();
  if (w == 0 || w == r.faderApplied) return;
  const int64_t owner = w >> 17;
  if (!(owner - 2 == r.fireSample || (owner == 1 && r.armedStart))) return;
  if (S >= r.endSample) return;
  r.faderApplied = w;
  forgetFades();
  if ((w & (int64_t{1} << 16)) != 0) {
    if (!r.held) return;
    const double x = std::clamp(heldPosition(r, S, true), 0.0, 1.0);
    r.held = false;
    r.curveFrom = S;
    r.curveStart = x;
    const auto rest = static_cast<int64_t>(
        std::llround((1.0 - x) * static_cast<double>(r.timedEndSample - r.fireSample)));
    r.endSample = std::min(S + std::max<int64_t>(rest, 1), r.limitSample);
    if (r.middleSample == kOpen) {
      r.middleSample =
          x < 0.5 ? S + static_cast<int64_t>(std::llround((0.5 - x) / std::max(1.0 - x, 1e-9) *
                                                          static_cast<double>(r.endSample - S)))
                  : S;
    }
    st_.crossfadeHeld = false;
  } else {
    double x0 = 0.0;
    if (r.held) {
      x0 = heldPosition(r, S, false);
    } else {
      x0 = position(r, S);
      r.held = true;
      if (S < r.middleSample) r.middleSample = kOpen;
    }
    r.heldT0 = x0;
    r.heldT1 = static_cast<double>(w & 0xFFFF) / 65535.0;
    r.heldFrom = S;
    r.heldFrames = std::max<int64_t>(N, 1);
    r.endSample = r.heldT1 >= 1.0 && r.limitSample >= S + N ? S + N : r.limitSample;
    if (r.middleSample == kOpen) {
      if (r.heldT1 >= 0.5 && x0 < 0.5)
        r.middleSample =
            S + static_cast<int64_t>(
                    std::ceil((0.5 - x0) / std::max(r.heldT1 - x0, 1e-9) * static_cast<double>(N)));
      else if (x0 < 0.5 && r.heldT1 < 0.5)
        r.middleSample = heldPosition(r, S, true) >= 0.5 ? S : kOpen;
      else if (x0 >= 0.5)
        r.middleSample = S;
    }
    st_.crossfadeHeld = true;
  }
  st_.retireEndSample = r.endSample;
  st_.retireMiddleSample = r.middleSample;
}

void TransportRenderer::endRetiring(int64_t at, bool natural) noexcept {
  if (!retiring_) return;
  const Retiring r = *retiring_;
  double x = 1.0;
  float g = 1.0f;
  if (at < r.endSample) x = std::clamp(position(r, at), 0.0, 1.0);
  if (r.endSample <= r.fireSample)
    g = 1.0f;
  else if (at >= r.endSample)
    g = 0.0f;
  else
    g = x <= 0.0 ? 1.0f : x >= 1.0 ? 0.0f : static_cast<float>(std::cos(x * kPi / 2.0));
  if (r.mix) {
    // A tail rings out at the level the fade reached.
    const size_t count = std::min(r.mix->tracks.size(), r.trackCount);
    for (size_t i = 0; i < count; ++i) {
      MixBox::Track& track = *r.mix->tracks[i];
      track.lastGain = g * r.program->gains[i]->load();
      track.lastRouting = r.program->routing[i]->load();
    }
  }
  retiring_.reset();
  forgetFades();
  if (streamer_) streamer_->retireState.store(0);
  if (at < r.middleSample) st_.retireMiddleSample = at;
  st_.lastCrossfadeEndPosition = static_cast<float>(x);
  st_.lastCrossfadeEndFire = r.fireSample;
  st_.retireEndSample = std::min(st_.retireEndSample, at);
  st_.crossfadeHeld = false;
  if (natural)
    st_.crossfadesEnded += 1;
  else
    st_.crossfadesCut += 1;
  st_.retiringProgram = -1;
  st_.retiringSet = -1;
  if (r.mix && r.mix->hasUnits && r.mix->tailFrames >= 1 && !cut_ && r.mix != usedBox()) {
    tail_ = r.mix;
    tailRemaining_ = r.mix->tailFrames;
  }
}

void TransportRenderer::renderRetiring(const Retiring& r, int64_t start, int64_t n,
                                       float* const* outputs, int channels,
                                       int64_t offset) noexcept {
  const float o0 = fadeGains(r, start).out;
  const float o1 = fadeGains(r, start + n).out;
  const int64_t songFrame = r.fireSongFrame + (start - r.fireSample);
  const GainEnvelopeTable* envelopes = r.config ? r.config->envelopes() : nullptr;
  MixBox* box = r.mix;
  if (box) clearBuses(*box, n);
  for (size_t i = 0; i < r.trackCount; ++i) {
    const float g = r.program->gains[i]->load();
    const int64_t word = r.program->routing[i]->load();
    const int64_t first = word >> 8;
    const int64_t count = word & 255;
    // A fader change of an outgoing track is taken at once: only the fade
    // shapes it.
    const float gainFrom = o0 * g;
    const float gainTo = o1 * g;
    TrackRing& ring = *r.set->rings[i];
    MixBox::Track* track = box && i < box->tracks.size() ? box->tracks[i].get() : nullptr;
    // Slot meters show the live program only: these peaks are dropped.
    if (usesBoxPath(track))
      renderBoxTrack(*track, *box, ring, envelopes, i, songFrame, n, outputs, channels, offset,
                     word, true, gainFrom, gainTo);
    else if (envelopes)
      renderEnvelopedTrack(i, *envelopes, ring, songFrame, n, outputs, channels, offset, first,
                           count, true, gainFrom, gainTo);
    else
      ring.mix(n, outputs, channels, offset, first, count, gainFrom, gainTo);
  }
  if (box) renderBuses(*box, n, outputs, channels, offset);
}

}  // namespace tavrin

// The one event armed in the renderer, and what follows when it fires or
// stops the transport.
#include "TavrinCore/engine/EngineArming.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/players/FormatClock.h"
#include "TavrinCore/song/LaneText.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace {

namespace t = texts::engine;

// No spoken word at a landing (the guide says nothing new there).
constexpr int32_t kNoWord = -2;

bool continues(const SongEnd& end) {
  return end.kind == SongEnd::Kind::continueInto || end.kind == SongEnd::Kind::continueIntoNext;
}

// The same event, now stopping where it would have gone on.
ArmedEvent asStop(ArmedEvent event) {
  event.stop = true;
  event.targetProgram = 0;
  event.targetFrame = 0;
  event.thenEntry = -1;
  event.retire = 0;
  return event;
}

const ActionMarker* findMarker(const Song& song, const Uuid& id) {
  for (const auto& marker : song.markers)
    if (marker.id == id) return &marker;
  return nullptr;
}

}  // namespace

int64_t EngineArming::frame(int64_t tick) const {
  const TempoMap& map = context_.current ? context_.current->song.tempoMap : state_.song.tempoMap;
  return timemath::roundedInt64(state_.outputSampleRate * map.seconds(std::max<int64_t>(tick, 0)));
}

int64_t EngineArming::currentProgramID() const {
  return context_.current && context_.current->program ? context_.current->program->id : -1;
}

std::string EngineArming::entryTitle(int64_t index) const {
  const auto& setlist = state_.setlist;
  if (!setlist || index < 0 || index >= static_cast<int64_t>(setlist->entries.size()))
    return t::kUnknown;
  const SetlistEntry& entry = setlist->entries[static_cast<size_t>(index)];
  if (entry.title && !entry.title->empty()) return *entry.title;
  return entry.defaultTitle();
}

std::string EngineArming::nextSongName() const {
  // No song is prepared beside the current one yet.
  return t::kUnknown;
}

std::string EngineArming::quotedPartName(const Uuid& partID) const {
  const auto part = state_.song.part(partID);
  return "'" + (part ? part->name : std::string(t::kUnknown)) + "'";
}

void EngineArming::publishArmedIDs() {
  std::optional<Uuid> marker;
  std::optional<Uuid> partEnd;
  if (armedEvent_) {
    if (const auto* m = armedEvent_->marker()) marker = m->marker;
    if (const auto* p = armedEvent_->partEnd()) partEnd = p->part;
  }
  if (state_.armedMarkerID != marker) state_.armedMarkerID = marker;
  if (state_.armedPartEndID != partEnd) state_.armedPartEndID = partEnd;
}

void EngineArming::clearArmedEvent() {
  armedEvent_.reset();
  publishArmedIDs();
}

// ---------------------------------------------------------------- entries

std::optional<int64_t> EngineArming::entryAfter(const Uuid& entryID, const Setlist& setlist,
                                                std::optional<int64_t> current) {
  const auto found = setlist.indexOf(entryID);
  if (!found) return std::nullopt;
  const auto index = static_cast<int64_t>(*found);
  if (!current) return index;
  if (index == *current) return std::nullopt;
  if (*current >= 0 && *current < static_cast<int64_t>(setlist.entries.size()) &&
      setlist.entries[static_cast<size_t>(*current)].path == setlist.entries[*found].path)
    return std::nullopt;
  return index;
}

std::optional<int64_t> EngineArming::entryAfter(const PartEnd& partEnd,
                                                const std::optional<Setlist>& setlist,
                                                std::optional<int64_t> current) {
  if (!setlist) return std::nullopt;
  if (const auto* then = std::get_if<PartEnd::StopThenSong>(&partEnd.value))
    return entryAfter(then->entry, *setlist, current);
  if (std::holds_alternative<PartEnd::StopThenNext>(partEnd.value) && current &&
      *current + 1 >= 0 && *current + 1 < static_cast<int64_t>(setlist->entries.size()))
    return *current + 1;
  return std::nullopt;
}

std::optional<int64_t> EngineArming::entryAfter(const SongEnd& songEnd,
                                                const std::optional<Setlist>& setlist,
                                                std::optional<int64_t> current) {
  if (!setlist || !current) return std::nullopt;
  if (songEnd.kind == SongEnd::Kind::continueInto)
    return entryAfter(songEnd.target, *setlist, current);
  if (songEnd.kind == SongEnd::Kind::continueIntoNext && *current + 1 >= 0 &&
      *current + 1 < static_cast<int64_t>(setlist->entries.size()))
    return *current + 1;
  return std::nullopt;
}

// ---------------------------------------------------------------- label

std::string EngineArming::describeArmedEvent(const ArmedEvent& event) const {
  const double rate = std::max(state_.outputSampleRate, 1.0);
  const std::string clock = formatClock(static_cast<double>(event.frame) / rate);
  if (const auto* loop = event.loop()) {
    const std::string what = loop->partID ? quotedPartName(*loop->partID) : t::kLabelTheRepeat;
    const std::string play =
        loop->count ? fmt::format(fmt::runtime(t::kLabelPlayOf), state_.vampLoops + 1, *loop->count)
                    : std::string();
    return fmt::format(fmt::runtime(t::kLabelLoop), what, play, clock);
  }
  if (const auto* end = event.songEnd()) {
    if (continues(*end) && event.stop)
      return fmt::format(fmt::runtime(t::kLabelCountInInto), nextSongName(), clock);
    if (event.thenEntry >= 0)
      return fmt::format(fmt::runtime(t::kLabelStopThen), entryTitle(event.thenEntry), clock);
    if (event.retire >= 1)
      return fmt::format(
          fmt::runtime(t::kLabelCrossfadeInto), nextSongName(), clock,
          formatClock(static_cast<double>(timemath::saturatingAdd(event.frame, event.retire)) /
                      rate));
    if (event.stop) return fmt::format(fmt::runtime(t::kStopAtSongEnd), clock);
    return fmt::format(fmt::runtime(t::kLabelGaplessInto), nextSongName(), clock);
  }
  if (const auto* m = event.marker()) {
    const ActionMarker* marker = findMarker(state_.song, m->marker);
    return fmt::format(fmt::runtime(t::kLabelAction),
                       marker ? LaneText::label(marker->action, state_.song.parts) : t::kUnknown,
                       clock);
  }
  if (const auto* p = event.partEnd()) {
    const std::string name = quotedPartName(p->part);
    const auto part = state_.song.part(p->part);
    if (!part || !part->atEnd) return fmt::format(fmt::runtime(t::kLabelPartEnd), name, clock);
    const PartEnd& atEnd = *part->atEnd;
    if (const auto* go = std::get_if<PartEnd::GoToPart>(&atEnd.value)) {
      const auto target = state_.song.part(go->part);
      return fmt::format(fmt::runtime(t::kLabelPartEndTo), name,
                         target ? target->name : t::kUnknown, clock);
    }
    if (std::holds_alternative<PartEnd::Stop>(atEnd.value))
      return fmt::format(fmt::runtime(t::kLabelPartEndStop), name, clock);
    if (std::holds_alternative<PartEnd::NextSong>(atEnd.value))
      return fmt::format(fmt::runtime(t::kLabelPartEndInto), name, nextSongName(), clock);
    std::string then;
    const auto& setlist = state_.setlist;
    if (event.thenEntry >= 0 && setlist &&
        event.thenEntry < static_cast<int64_t>(setlist->entries.size()))
      then = fmt::format(fmt::runtime(t::kLabelThen), entryTitle(event.thenEntry));
    return fmt::format(fmt::runtime(t::kLabelPartEndStopThen), name, then, clock);
  }
  return fmt::format(fmt::runtime(t::kLabelCycle), clock);
}

// ---------------------------------------------------------------- rearm

void EngineArming::rearm() {
  if (!context_.current || !context_.streamer) return;
  const LoadedSong& current = *context_.current;
  const int64_t program = currentProgramID();
  const int64_t endFrame = engine_.transport().endFrame();
  const int64_t now = engine_.transport().currentSongFrame();
  const auto& setlist = state_.setlist;
  const std::optional<int64_t> idx = current.entryIndex;
  const int64_t entries = setlist ? static_cast<int64_t>(setlist->entries.size()) : 0;

  std::optional<ArmedEvent> best;
  std::optional<int64_t> eventContinuation;
  std::optional<int64_t> songEndContinuation;

  // Song end.
  if (setlist && idx && *idx >= 0 && *idx < entries) {
    const SongEnd atEnd = setlist->entries[static_cast<size_t>(*idx)].atEnd;
    ArmedEvent event;
    event.frame = endFrame;
    switch (atEnd.kind) {
      case SongEnd::Kind::stopThenSong: {
        event.kind = atEnd;
        event.stop = true;
        const auto then = entryAfter(PartEnd::stopThenSong(atEnd.target), setlist, idx);
        event.thenEntry = then.value_or(-1);
        best = event;
        break;
      }
      case SongEnd::Kind::continueInto:
      case SongEnd::Kind::continueIntoNext: {
        const auto n = entryAfter(atEnd, setlist, idx);
        if (n) {
          event.kind = atEnd;
          event.targetProgram = -1;
          eventContinuation = n;
          songEndContinuation = n;
        } else {
          event.kind = SongEnd::stop();
          event.stop = true;
        }
        best = event;
        break;
      }
      case SongEnd::Kind::stop:
      case SongEnd::Kind::stopHere:
        event.kind = atEnd;
        event.stop = true;
        best = event;
        break;
      case SongEnd::Kind::keepPlaying:
        break;
    }
  }

  // Cycle, else the loop to play next. A loop-back wins over a song end at
  // the same frame.
  const auto consider = [&](ArmedEvent::Kind kind, int64_t lower, int64_t upper) {
    const int64_t e = frame(upper);
    const int64_t s = frame(lower);
    if (e > now && s < e && (!best || e <= best->frame)) {
      ArmedEvent event;
      event.kind = std::move(kind);
      event.frame = e;
      event.targetProgram = program;
      event.targetFrame = s;
      best = event;
      eventContinuation.reset();
    }
  };
  if (state_.cycleEnabled && state_.cycleRange &&
      state_.cycleRange->first < state_.cycleRange->second) {
    consider(ArmedEvent::CycleKind{}, state_.cycleRange->first, state_.cycleRange->second);
  } else if (const auto loop = engine_.loops().loopSource(now)) {
    consider(*loop, loop->lower, loop->upper);
  }

  // Part ends, by end tick (song order among equals).
  const Song& song = current.song;
  std::vector<const SongPart*> parts;
  for (const auto& part : song.parts) parts.push_back(&part);
  std::stable_sort(parts.begin(), parts.end(),
                   [](const SongPart* a, const SongPart* b) { return a->endTick < b->endTick; });
  for (const SongPart* part : parts) {
    const auto atEnd = part->effectiveAtEnd(song.parts);
    if (!atEnd || spentPartEnds_.count(part->id)) continue;
    const int64_t p = frame(part->endTick);
    if (p <= now) continue;
    if (best) {
      if (const auto* end = best->songEnd()) {
        if (best->frame < p) break;
        if (best->frame == p && continues(*end) &&
            std::holds_alternative<PartEnd::NextSong>(atEnd->value) && idx &&
            entryAfter(*end, setlist, idx) == *idx + 1)
          break;
      } else if (p >= best->frame) {
        break;
      }
    }
    ArmedEvent event;
    event.kind = ArmedEvent::PartEndKind{part->id};
    event.frame = p;
    std::optional<int64_t> continuation;
    if (const auto* go = std::get_if<PartEnd::GoToPart>(&atEnd->value)) {
      const auto target = song.part(go->part);
      if (!target) continue;
      event.targetProgram = program;
      event.targetFrame = frame(target->startTick);
    } else if (std::holds_alternative<PartEnd::StopThenSong>(atEnd->value) ||
               std::holds_alternative<PartEnd::StopThenNext>(atEnd->value)) {
      event.stop = true;
      event.thenEntry = entryAfter(*atEnd, setlist, idx).value_or(-1);
    } else if (std::holds_alternative<PartEnd::Stop>(atEnd->value)) {
      event.stop = true;
    } else {
      if (!(setlist && idx && *idx + 1 < entries)) continue;
      event.targetProgram = -1;
      continuation = *idx + 1;
    }
    best = event;
    eventContinuation = continuation;
    break;
  }

  // Markers that move or stop the transport.
  for (const auto& marker : song.enabledMarkers()) {
    if (!marker.action.isTransportAction()) continue;
    const int64_t m = frame(marker.tick);
    if (m <= now) continue;
    if (best && best->frame < m) break;
    ArmedEvent event;
    event.kind = ArmedEvent::MarkerKind{marker.id};
    event.frame = m;
    std::optional<int64_t> continuation;
    const auto& action = marker.action.value;
    if (const auto* bar = std::get_if<MarkerAction::GoToBar>(&action)) {
      event.targetProgram = program;
      event.targetFrame = frame(song.tempoMap.tick(bar->bar, bar->beat, 0));
    } else if (const auto* go = std::get_if<MarkerAction::GoToPart>(&action)) {
      const auto target = song.part(go->part);
      if (!target) continue;
      event.targetProgram = program;
      event.targetFrame = frame(target->startTick);
    } else if (const auto* goSong = std::get_if<MarkerAction::GoToSong>(&action)) {
      if (!setlist || goSong->index < 0 || goSong->index >= entries) continue;
      if (!idx || *idx != goSong->index) {
        event.targetProgram = -1;
        continuation = goSong->index;
      } else {
        event.targetProgram = program;
      }
    } else if (std::holds_alternative<MarkerAction::NextSong>(action)) {
      if (!(setlist && idx && *idx + 1 < entries)) continue;
      event.targetProgram = -1;
      continuation = *idx + 1;
    } else {
      event.stop = true;
    }
    best = event;
    eventContinuation = continuation;
    break;
  }

  // Joining the next song: no other song is prepared beside the current
  // one yet, so whatever would go on into another entry stops at its frame.
  if (eventContinuation && best) {
    ArmedEvent stopped = asStop(*best);
    if (best->songEnd()) stopped.kind = SongEnd::stop();
    best = stopped;
  }

  if (best && armedEvent_ && *best == *armedEvent_) return;

  TransportCommand chain(TransportCommand::Kind::chain);
  chain.hostTime = static_cast<uint64_t>(context_.clock.nowNanos());
  int64_t stageID = 0;
  if (!best) {
    armedStagingKey_.reset();
    chain.guideWord = -1;
    chain.guideWordAfter = -1;
    chain.endFrame = -1;
    chain.retireFrames = 0;
  } else {
    chain.endFrame = best->frame;
    chain.retireFrames = best->retire;
    chain.guideWord = kNoWord;
    chain.guideWordAfter = -1;
    if (!best->stop) {
      if (best->targetProgram != program) return;  // no such loaded song
      if (const auto* loop = best->loop()) {
        const auto range = engine_.loops().vampRange();
        const int64_t passes = range && loop->partID == state_.vampPartID ? state_.vampLoops : 0;
        if (!(loop->count && passes + 1 >= *loop->count - 1))
          chain.guideWordAfter = chain.guideWord;
      } else if (best->isCycle()) {
        chain.guideWordAfter = chain.guideWord;
      }
      const std::pair<int64_t, int64_t> key{best->targetProgram, best->targetFrame};
      if (armedStagingKey_ == key && armedChainStageID_ != 0) {
        stageID = armedChainStageID_;
      } else {
        const auto staged = context_.streamer->stage(1, *current.program, best->targetFrame);
        if (!staged) return;  // the reader's request ring is full: the next call tries again
        stageID = *staged;
        armedStagingKey_ = key;
      }
    } else {
      armedStagingKey_.reset();
    }
    if (best->stop && best->thenEntry >= 0) {
      if (const auto* p = best->partEnd())
        stopThenLatch_ = StopThenLatch{program, best->frame, p->part, best->thenEntry};
    }
  }
  chain.stageID = stageID;

  armedEvent_ = best;
  publishArmedIDs();
  armedChainStageID_ = stageID;
  engine_.transport().pushCommand(chain, "chain");

  std::optional<std::string> label;
  if (best) label = describeArmedEvent(*best);
  if (label != state_.armedEventLabel) state_.armedEventLabel = label;
  if (label) context_.appendLog(fmt::format(fmt::runtime(t::kArmed), *label));
}

// ---------------------------------------------------------------- planned jump

std::optional<NextJump> EngineArming::plannedJump(bool reading) const {
  (void)reading;  // a crossfade's middle needs a second loaded song
  if (!context_.current || !armedEvent_) return std::nullopt;
  const ArmedEvent& event = *armedEvent_;
  if (event.loop() || event.isCycle()) return std::nullopt;
  const Song& song = context_.current->song;
  const TempoMap& map = song.tempoMap;
  const double rate = std::max(state_.outputSampleRate, 1.0);
  const auto tickAt = [&](int64_t frame) {
    return map.tickAtSeconds(static_cast<double>(std::max<int64_t>(frame, 0)) / rate);
  };
  int64_t atTick = tickAt(event.frame);
  if (const auto* m = event.marker()) {
    if (const ActionMarker* marker = findMarker(song, m->marker)) atTick = marker->tick;
  } else if (const auto* p = event.partEnd()) {
    if (const auto part = song.part(p->part)) atTick = part->endTick;
  }
  const auto entry = [](int64_t index) {
    return static_cast<int32_t>(std::clamp<int64_t>(index, -1, INT32_MAX));
  };
  if (event.stop) return NextJump{NextJump::Kind::stop, atTick, entry(event.thenEntry), 0};
  if (event.targetProgram == currentProgramID())
    return NextJump{NextJump::Kind::inSong, atTick, -1, tickAt(event.targetFrame)};
  // The target program is no other loaded song: shown as a stop.
  return NextJump{NextJump::Kind::stop, atTick, -1, 0};
}

// ---------------------------------------------------------------- fired

void EngineArming::pollFiredEvents(const TransportStatus& status) {
  if (status.chainFires == chainFiresSeen_) return;
  chainFiresSeen_ = status.chainFires;
  handleFiredEvents(status);
}

void EngineArming::handleFiredEvents(const TransportStatus& status) {
  if (!armedEvent_ || status.lastChainStageID != armedChainStageID_) {
    state_.chainSwitches += 1;
    return;
  }
  armedStagingKey_.reset();
  armedChainStageID_ = 0;
  const ArmedEvent event = *armedEvent_;
  const bool stayed = context_.current && event.targetProgram == currentProgramID();

  if (event.songEnd()) {
    state_.chainSwitches += 1;
    return;
  }
  if (const auto* m = event.marker()) {
    state_.markersFired += 1;
    const ActionMarker* marker = findMarker(state_.song, m->marker);
    std::optional<std::string> label;
    if (marker) label = LaneText::label(marker->action, state_.song.parts);
    if (label != state_.lastMarkerLabel) state_.lastMarkerLabel = label;
    context_.appendLog(fmt::format(fmt::runtime(t::kMarkerFired), label.value_or(t::kUnknown),
                                   status.lastFireSample));
    clearArmedEvent();
    if (stayed) rearm();
    return;
  }
  if (const auto* p = event.partEnd()) {
    state_.partEndsFired += 1;
    spentPartEnds_.insert(p->part);
    context_.appendLog(fmt::format(fmt::runtime(t::kPartEndFired), describeArmedEvent(event),
                                   status.lastFireSample));
    clearArmedEvent();
    if (stayed) rearm();
    return;
  }
  if (event.isCycle()) {
    state_.cycleLoops += 1;
    clearArmedEvent();
    rearm();
    return;
  }
  const LoopSource& loop = *event.loop();
  const bool inForce = loop.partID == state_.vampPartID &&
                       (loop.partID || state_.repeatRange == std::pair{loop.lower, loop.upper});
  EngineLoops& loops = engine_.loops();
  if (!inForce) {
    loops.assignVampPartID(loop.partID);
    loops.assignRepeatRange(loop.partID ? std::nullopt
                                        : std::optional(std::pair{loop.lower, loop.upper}));
    state_.vampCount = loop.count;
  }
  state_.vampLoops += 1;
  state_.loopEntered = true;
  if (state_.vampCount && *state_.vampCount < state_.vampLoops + 1)
    state_.vampCount = state_.vampLoops + 1;
  const std::string what = loop.partID ? quotedPartName(*loop.partID) : t::kLabelTheRepeat;
  const std::string count = loop.count ? "×" + std::to_string(*loop.count) : t::kEndless;
  context_.appendLog(fmt::format(fmt::runtime(t::kVampLooped), what, state_.vampLoops, count,
                                 status.lastFireSample));
  clearArmedEvent();
  rearm();
}

// ---------------------------------------------------------------- stops

void EngineArming::handleEventStop() {
  state_.isPlaying = false;
  const double rate = std::max(state_.outputSampleRate, 1.0);
  const auto clockOf = [rate](int64_t frame) {
    return formatClock(static_cast<double>(frame) / rate);
  };
  const auto playPressed = [this] { return context_.renderer->readStatus().isPlaying; };
  EngineTransport& transport = engine_.transport();

  if (stopThenLatch_ && context_.current && stopThenLatch_->program == currentProgramID() &&
      transport.currentSongFrame() == stopThenLatch_->frame) {
    const bool keep =
        armedEvent_ && ((armedEvent_->marker() || armedEvent_->partEnd()) && armedEvent_->stop);
    if (!keep) {
      ArmedEvent event;
      event.kind = ArmedEvent::PartEndKind{stopThenLatch_->part};
      event.frame = stopThenLatch_->frame;
      event.stop = true;
      event.thenEntry = stopThenLatch_->entry;
      armedEvent_ = event;
      publishArmedIDs();
    }
  }

  // Marker stop.
  if (armedEvent_ && armedEvent_->marker() && armedEvent_->stop) {
    const ArmedEvent event = *armedEvent_;
    state_.markersFired += 1;
    const ActionMarker* marker = findMarker(state_.song, event.marker()->marker);
    std::optional<std::string> label;
    if (marker) label = LaneText::label(marker->action, state_.song.parts);
    if (label != state_.lastMarkerLabel) state_.lastMarkerLabel = label;
    context_.appendLog(fmt::format(fmt::runtime(t::kMarkerStopped), clockOf(event.frame)));
    clearArmedEvent();
    if (marker) {
      if (const auto* go = std::get_if<MarkerAction::StopGoToBar>(&marker->action.value)) {
        const std::string beat = go->beat != 1 ? "." + std::to_string(go->beat) : std::string();
        context_.appendLog(fmt::format(fmt::runtime(t::kMarkerLocating), go->bar, beat));
        transport.seek(state_.song.tempoMap.tick(go->bar, std::max<int64_t>(go->beat, 1), 0));
      }
    }
    rearm();
    finishStop();
    return;
  }

  // Part-end stop.
  if (armedEvent_ && armedEvent_->partEnd() && armedEvent_->stop) {
    const ArmedEvent event = *armedEvent_;
    state_.partEndsFired += 1;
    context_.appendLog(std::string(t::kPartEndPrefix) + describeArmedEvent(event));
    clearArmedEvent();
    if (event.thenEntry >= 0) {
      if (playPressed()) {
        context_.appendLog(t::kPartEndPlayPressed);
        rearm();
      } else {
        context_.appendLog(
            fmt::format(fmt::runtime(t::kPartEndLocating), entryTitle(event.thenEntry)));
        engine_.setlist().selectEntry(event.thenEntry, 0);
        if (state_.pendingEntryIndex != event.thenEntry) rearm();
      }
    } else {
      rearm();
    }
    finishStop();
    return;
  }

  // Song-end stop.
  state_.songEndsReached += 1;
  const auto* end = armedEvent_ ? armedEvent_->songEnd() : nullptr;
  const bool continuing = end && continues(*end);
  const std::optional<int64_t> idx =
      context_.current ? context_.current->entryIndex : std::optional<int64_t>();
  const std::optional<int64_t> continuation =
      continuing ? entryAfter(*end, state_.setlist, idx) : std::nullopt;
  if (!state_.setlist || !context_.current || !idx) {
    clearArmedEvent();
    rearm();
    finishStop();
    return;
  }
  context_.appendLog(fmt::format(fmt::runtime(t::kSongEndStopped), clockOf(transport.endFrame())));
  if (end && (end->kind == SongEnd::Kind::stopThenSong || end->kind == SongEnd::Kind::stopHere)) {
    const ArmedEvent event = *armedEvent_;
    clearArmedEvent();
    if (playPressed()) {
      context_.appendLog(t::kSongEndPlayPressed);
      rearm();
    } else if (end->kind == SongEnd::Kind::stopHere || event.thenEntry < 0) {
      context_.appendLog(t::kSongEndParked);
      state_.pendingEntryIndex.reset();
      transport.seek(0);
      rearm();
    } else {
      context_.appendLog(
          fmt::format(fmt::runtime(t::kSongEndLocating), entryTitle(event.thenEntry)));
      engine_.setlist().selectEntry(event.thenEntry, 0);
      if (state_.pendingEntryIndex != event.thenEntry) rearm();
    }
    finishStop();
    return;
  }
  const int64_t entries = static_cast<int64_t>(state_.setlist->entries.size());
  const std::optional<int64_t> target =
      continuation ? continuation
                   : (*idx + 1 < entries ? std::optional<int64_t>(*idx + 1) : std::nullopt);
  if (!target) {
    clearArmedEvent();
    rearm();
  } else {
    engine_.setlist().selectEntry(*target, 0);
    if (continuing) transport.play(true);
  }
  finishStop();
}

}  // namespace tavrin

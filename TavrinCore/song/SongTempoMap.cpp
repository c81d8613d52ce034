// Replacing a song's tempo map, and what its tick-placed lanes keep.
#include <algorithm>
#include <cmath>

#include "TavrinCore/song/LaneAnchoring.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

const char* rawValue(LaneAnchoring anchoring) {
  return anchoring == LaneAnchoring::bars ? "bars" : "times";
}

std::optional<LaneAnchoring> laneAnchoring(std::string_view raw) {
  for (LaneAnchoring a : kAllLaneAnchorings)
    if (raw == rawValue(a)) return a;
  return std::nullopt;
}

const char* title(LaneAnchoring anchoring) {
  return anchoring == LaneAnchoring::bars ? texts::song::kLanesKeepBars
                                          : texts::song::kLanesKeepTimes;
}

namespace {

// Moves ticks from one map to another so that they keep their seconds.
struct TickMover {
  const TempoMap& from;
  const TempoMap& to;

  int64_t operator()(int64_t tick) const {
    return timemath::roundedInt64(to.exactTick(from.seconds(tick)));
  }

  template <class Item>
  void span(Item& item) const {
    const int64_t start = (*this)(item.startTick);
    item.endTick = std::max((*this)(item.endTick), timemath::saturatingAdd(start, 1));
    item.startTick = start;
  }

  void lane(TextLane& lane) const {
    lane.editRegions([&](std::vector<TextRegion>& regions) {
      for (auto& r : regions) span(r);
    });
  }

  // A bar and beat of a jump: the same time on the new map, on the nearest
  // beat line there.
  void barAndBeat(int64_t& bar, int64_t& beat) const {
    const double s = std::max(from.seconds(from.tick(bar, std::max<int64_t>(beat, 1), 0)), 0.0);
    const MusicalPosition p = to.position(to.nearestBeat(s));
    bar = p.bar;
    beat = p.beat;
  }

  // The bar number on the new map whose line lies nearest to where a bar
  // number begins on the old one.
  int64_t barLine(int64_t bar) const {
    return to.position(to.nearestBarLine(from.seconds(from.tick(bar, 1, 0)))).bar;
  }

  void action(MarkerAction& action) const {
    if (auto* a = std::get_if<MarkerAction::GoToBar>(&action.value)) {
      barAndBeat(a->bar, a->beat);
    } else if (auto* a = std::get_if<MarkerAction::StopGoToBar>(&action.value)) {
      barAndBeat(a->bar, a->beat);
    } else if (auto* a = std::get_if<MarkerAction::RepeatBars>(&action.value)) {
      const int64_t fromBar = barLine(a->fromBar);
      const int64_t past = barLine(timemath::saturatingAdd(a->throughBar, 1));
      a->fromBar = fromBar;
      a->throughBar = std::max(timemath::saturatingSub(past, 1), fromBar);
    }
  }

  // Score lanes stay as read: only their start and their anchors' ticks move.
  void scoreLane(json::Value& lane) const {
    if (!lane.is_object()) return;
    if (auto it = lane.find("startTick"); it != lane.end() && it->is_number_integer())
      *it = (*this)(it->get<int64_t>());
    auto anchors = lane.find("anchors");
    if (anchors == lane.end() || !anchors->is_array()) return;
    bool sortable = true;
    for (auto& a : *anchors) {
      if (!a.is_object()) {
        sortable = false;
        continue;
      }
      if (auto t = a.find("tick"); t != a.end() && t->is_number_integer())
        *t = (*this)(std::max<int64_t>(t->get<int64_t>(), 0));
      auto m = a.find("measure");
      sortable = sortable && m != a.end() && m->is_number_integer();
    }
    if (!sortable) return;
    std::stable_sort(anchors->begin(), anchors->end(),
                     [](const json::Value& a, const json::Value& b) {
                       return a["measure"].get<int64_t>() < b["measure"].get<int64_t>();
                     });
  }
};

}  // namespace

void Song::setTempoMap(TempoMap newMap, LaneAnchoring lanesKeep) {
  if (lanesKeep == LaneAnchoring::bars || newMap == tempoMap) {
    tempoMap = std::move(newMap);
    return;
  }
  const TickMover move{tempoMap, newMap};
  move.lane(chords);
  if (secondaryChords) move.lane(*secondaryChords);
  for (auto& lane : legacyChordLanes) move.lane(lane);
  for (auto& lane : lyricLanes) move.lane(lane);
  for (auto& part : parts) move.span(part);
  for (auto& marker : markers) {
    marker.tick = move(marker.tick);
    move.action(marker.action);
  }
  sortPartsAndMarkers();
  if (endTick) endTick = move(*endTick);
  for (auto& lane : scoreLanes) move.scoreLane(lane);
  tempoMap = std::move(newMap);
}

}  // namespace tavrin

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/ActionMarker.h"
#include "TavrinCore/song/FXChannel.h"
#include "TavrinCore/song/LaneAnchoring.h"
#include "TavrinCore/song/SongFades.h"
#include "TavrinCore/song/SongPart.h"
#include "TavrinCore/song/SongView.h"
#include "TavrinCore/song/TempoMatch.h"
#include "TavrinCore/song/TextLane.h"
#include "TavrinCore/song/TrackMix.h"
#include "TavrinCore/song/TrackNode.h"
#include "TavrinCore/song/Warp.h"
#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/sync/TimecodePlan.h"
#include "TavrinCore/timebase/CrossfadeLength.h"
#include "TavrinCore/timebase/Quantization.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/WarpTime.h"

namespace tavrin {

// Where nodes go in the track tree: before or after a node (in the list that
// holds it), at the start or end of a group's children, or of the root list.
struct NodePlacement {
  enum class Kind { before, after, intoStart, intoEnd, rootStart, rootEnd };
  Kind kind = Kind::rootEnd;
  Uuid id{};  // nil for the root cases

  static NodePlacement before(Uuid node) { return {Kind::before, node}; }
  static NodePlacement after(Uuid node) { return {Kind::after, node}; }
  static NodePlacement intoStart(Uuid group) { return {Kind::intoStart, group}; }
  static NodePlacement intoEnd(Uuid group) { return {Kind::intoEnd, group}; }
  static NodePlacement rootStart() { return {Kind::rootStart, {}}; }
  static NodePlacement rootEnd() { return {Kind::rootEnd, {}}; }
  bool operator==(const NodePlacement&) const = default;
};

// What a placement resolves to: a parent (none for the root list) and an
// index into its list, 0 … count.
struct NodeSlot {
  std::optional<Uuid> parent;
  int64_t index = 0;
  bool operator==(const NodeSlot&) const = default;
};

// The document of one song: everything the engine, the editor, the rig and the
// previews read of it. A plain value: copy it, change the copy, hand it back.
//
// Values of other subsystems that the song file carries but this layer does
// not interpret (sync settings, score lanes, beat map) are kept as the
// JSON read and written back unchanged, so a round trip loses nothing.
struct Song {
  static constexpr int64_t emptySongBars = 8;
  static constexpr int64_t currentSchemaVersion = 1;

  // A file of a newer schema than this build reads.
  class UnsupportedSchema : public Error {
   public:
    explicit UnsupportedSchema(int64_t found);
    int64_t found() const { return found_; }

   private:
    int64_t found_;
  };

  // One track of the tree with its enclosing groups, outermost first. The
  // groups carry their own settings; their `children` are left out (the tree
  // itself is `Song::tracks`), so flattening a big tree copies no subtrees.
  struct FlatTrack {
    Track track;
    std::vector<TrackGroup> ancestors;
    // "Band / Drums / Kick".
    std::string displayPath() const;
    bool operator==(const FlatTrack&) const = default;
  };

  Uuid id;
  std::string name;
  TempoMap tempoMap;
  TimecodeDomain timecode;
  std::vector<TrackNode> tracks;
  json::Value sync = defaultSync();  // sync settings
  std::optional<int64_t> endTick;
  TextLane chords = TextLane::masterChords();
  std::optional<TextLane> secondaryChords;
  std::vector<TextLane> legacyChordLanes;
  std::vector<TextLane> lyricLanes = {TextLane::defaultLyrics()};
  // Kept in ascending start order (setParts); markers in tick order (setMarkers).
  std::vector<SongPart> parts;
  std::vector<ActionMarker> markers;
  SongFades fades;
  int64_t countInBars = 0;
  std::vector<json::Value> scoreLanes;
  std::vector<std::string> lockedLanes;  // lane UUID text, or "tempo", "beats", "parts", "markers"
  std::vector<FXChannel> fxChannels;
  SongView view;
  std::optional<json::Value> beatMap;
  std::optional<Quantization> quantize;
  std::optional<std::string> key;
  std::optional<Warp> warp;  // absent: the song plays as recorded

  // The sync settings of a new song: every output off, chase off.
  static json::Value defaultSync();

  // A new song; every other field at its default (the "Chords" lane, one
  // "Lyrics" lane, no parts or markers ...).
  static Song make(Uuid id, std::string name, TempoMap tempoMap = TempoMap(),
                   TimecodeDomain timecode = TimecodeDomain::defaultDomain(),
                   std::vector<TrackNode> tracks = {});

  void setParts(std::vector<SongPart> newParts);
  void setMarkers(std::vector<ActionMarker> newMarkers);
  // Restores the order of parts and markers after they were changed in place.
  void sortPartsAndMarkers();

  // Replaces the tempo map. Keeping bars changes only the map; keeping times
  // moves every tick-placed item (text regions, parts, markers and the bars
  // their jumps and repeats name, the end, score lanes) to the ticks that
  // keep its seconds. Audio, fades, count-in, warp and view stay.
  void setTempoMap(TempoMap newMap, LaneAnchoring lanesKeep);

  // Where the content ends: the last part, text region or marker, rounded up
  // to a bar line, never before the start of bar index emptySongBars.
  int64_t contentEndTick() const;
  int64_t endFrame(double sampleRate, int64_t longestStemFrames) const;
  // The same end measured on another tempo map (the map as played).
  int64_t endFrame(const TempoMap& map, double sampleRate, int64_t longestStemFrames) const;

  // Played time from the warp: its ratio, and its tempo returns as ramps in
  // recorded seconds of the tempo map.
  WarpTime playedTime() const;
  // The song played by a factor on its own ratio (clamped; its own tempo
  // returns and key steps go); a factor of 1 or not above 0 changes nothing.
  Song matched(double factor) const;
  // The song as a set plays it: factor, key carry, key steps and returns.
  Song matched(const TempoMatch& match) const;
  // Keeps a live key change: the semitones join the warp's, tempo returns
  // and key steps are dropped, and a warp left at the identity goes.
  void keepKeyChange(int64_t semitones);

  // What the timecode plan needs of the song as it plays: its domain, played
  // length and map, count-in and parts.
  TimecodePlan::SongFacts timecodeFacts() const;
  // The count-in at the recorded tempo, in seconds.
  double countInSeconds() const;
  // The seconds by which the song's end overlaps the next song for a
  // crossfade of that length; 0 without one.
  double crossfadeOverlap(const std::optional<CrossfadeLength>& length) const;

  std::vector<FlatTrack> flattenedTracks() const;

  // The track tree. Searches go depth first, a group before its children,
  // and stop at the first node with the id. No edit throws: a missing node
  // gives none or false and changes nothing.
  std::optional<TrackNode> node(const Uuid& id) const;
  std::optional<TrackGroup> group(const Uuid& id) const;
  std::vector<TrackGroup> allGroups() const;
  // The enclosing groups, outermost first; empty for the root list, none
  // when no node has the id.
  std::optional<std::vector<TrackGroup>> ancestors(const Uuid& id) const;
  std::optional<std::vector<Uuid>> ancestorIDs(const Uuid& id) const;
  // A group is not inside itself.
  bool isNode(const Uuid& id, const Uuid& insideGroup) const;
  std::optional<NodeSlot> slot(const NodePlacement& placement) const;
  // The nodes go in as one run; the index is clamped into the list. An
  // unknown parent, or nesting deeper than a song file may hold, changes
  // nothing (false).
  bool insertNodes(std::vector<TrackNode> nodes, const std::optional<Uuid>& parent, int64_t index);
  // An unresolved placement appends to the root list.
  bool insertNodes(std::vector<TrackNode> nodes, const NodePlacement& placement);
  std::optional<TrackNode> removeNode(const Uuid& id);
  // The moved nodes end up side by side in the order given; a node inside
  // another moving node moves with it. False when refused (into itself, or
  // deeper than a song file may hold) or when nothing changed.
  bool moveNodes(const std::vector<Uuid>& ids, const NodePlacement& placement);
  template <class Edit>
  bool updateTrack(const Uuid& id, Edit&& edit) {
    return updateTrack(id, tracks, edit);
  }
  template <class Edit>
  bool updateGroup(const Uuid& id, Edit&& edit) {
    return updateGroup(id, tracks, edit);
  }
  template <class Edit>
  static bool updateTrack(const Uuid& id, std::vector<TrackNode>& nodes, Edit&& edit);
  template <class Edit>
  static bool updateGroup(const Uuid& id, std::vector<TrackNode>& nodes, Edit&& edit);
  // The outermost locked group around a node.
  std::optional<TrackGroup> lockingGroup(const Uuid& id) const;
  bool isTrackLocked(const Uuid& trackID) const;
  // The routing a node takes from its groups (its own plays no part): the
  // innermost group with device channels, else the first stereo pair.
  OutputRouting inheritedRouting(const Uuid& id) const;
  std::vector<int64_t> keySlotsUsed() const;  // ascending
  std::vector<TrackNode> keySlotMembers(int64_t keySlot) const;
  // A track's regions settled into their crossfades; the cleared flag
  // follows. False when the track is missing or nothing changed.
  bool settleTrackRegions(const Uuid& trackID, std::vector<AudioRegion> settled);
  // The flattened tracks that have an audio file, in that order: the tracks
  // that stream (each gets a slot when the song is loaded).
  std::vector<FlatTrack> playableTracks() const;

  // Mute, solo and level of every flattened track through its groups. Mute
  // beats solo; levels add up through the groups (capped at the largest
  // fader level, so a deep tree never makes a gain past what a fader allows).
  std::vector<TrackGain> resolveGains() const;
  bool isAnySoloed() const;
  static bool anySoloed(const std::vector<TrackNode>& nodes);
  // The device channels of every flattened track, "inherit" walked up.
  std::vector<TrackRoute> resolveRouting() const;
  // Always device channels; the first stereo pair for an unknown group.
  OutputRouting effectiveRouting(const Uuid& groupID) const;
  static std::optional<OutputRouting> inheritedRouting(const Uuid& groupID,
                                                       const std::vector<TrackNode>& nodes,
                                                       const OutputRouting& inherited);
  // The number of device channels the tracks need.
  int64_t highestRoutedChannel() const;
  std::optional<Track> track(const Uuid& trackID) const;

  // Every insert of the mix with the id of the track or FX channel that
  // holds it: tracks in display order first, then the FX channels.
  struct OwnedInsert {
    Uuid owner;
    PluginInsert insert;
    bool operator==(const OwnedInsert&) const = default;
  };
  std::vector<OwnedInsert> allInserts() const;
  bool hasInserts() const;
  // Changes every insert in place, in the order of allInserts (the engine
  // stores each plug-in's current state this way before a write).
  template <class F>
  void mapInserts(F&& change) {
    for (const auto& flat : flattenedTracks())
      if (!flat.track.inserts.empty()) mapInserts(tracks, flat.track.id, change);
    for (auto& fx : fxChannels)
      for (auto& insert : fx.inserts) change(insert);
  }
  template <class F>
  static bool mapInserts(std::vector<TrackNode>& nodes, const Uuid& trackID, F& change) {
    for (auto& node : nodes) {
      if (auto* t = node.asTrack()) {
        if (t->id == trackID) {
          t->mapInserts(change);
          return true;
        }
      } else if (auto* g = node.asGroup()) {
        if (mapInserts(g->children, trackID, change)) return true;
      }
    }
    return false;
  }
  // A copy of the first FX channel with that id.
  std::optional<FXChannel> fxChannel(const Uuid& id) const;
  // Changes the first FX channel with that id in place; false when none.
  template <class F>
  bool updateFXChannel(const Uuid& id, F&& change) {
    for (auto& fx : fxChannels)
      if (fx.id == id) {
        change(fx);
        return true;
      }
    return false;
  }
  // Every track inside the group with that id, at any depth, in display order.
  std::vector<Track> tracksInGroup(const Uuid& groupID) const;

  // The timecode shown at a tick, at the song's timecode rate.
  Timecode timecodeAt(int64_t tick) const;
  // The tick at which a timecode falls, to the nearest tick; a timecode before
  // the origin falls on the song start.
  int64_t tick(const Timecode& timecode) const;

  std::optional<SongPart> part(const Uuid& partID) const;
  std::optional<SongPart> part(int64_t atTick) const;
  std::optional<size_t> partIndex(int64_t atTick) const;

  // The master chords lane, then the secondary one when there is one.
  std::vector<TextLane> chordTracks() const;
  std::optional<TextLane> chordTrack(const Uuid& laneID) const;
  std::optional<TextLane> lyricLane(const Uuid& laneID) const;
  bool isMasterChords(const Uuid& laneID) const;
  bool isSecondaryChords(const Uuid& laneID) const;
  // Markers that fire, by tick (equal ticks in list order).
  std::vector<ActionMarker> enabledMarkers() const;

  // Runs the edit on the master lane when it has the id, else on the
  // secondary; false (and no edit) when neither has it.
  template <class Edit>
  bool editChordTrack(const Uuid& laneID, Edit&& edit) {
    if (chords.id == laneID) {
      edit(chords);
      return true;
    }
    if (secondaryChords && secondaryChords->id == laneID) {
      edit(*secondaryChords);
      return true;
    }
    return false;
  }
  void setSecondaryChords(TextLane lane);
  // Master and secondary change places; false without a secondary lane.
  bool swapChordTracks();
  // What to make of a chord lane left over from an older song file.
  enum class LegacyChordUse { master, secondary, discard };
  // A replaced lane with regions is kept (as secondary, or as a legacy lane);
  // one without regions goes. False when no legacy lane has the id.
  bool resolveLegacyChordLane(const Uuid& laneID, LegacyChordUse use);
  // Sorts every lane, part and marker, brings back the default "Lyrics"
  // lane when there is none, and settles the crossfades.
  void normalizeLanes();
  // Settles the regions of every track that has a crossfade; tracks without
  // one stay as they are, even out of order.
  void settleCrossfades();

  bool isLocked(const TextLane& lane) const;
  // The untouched default "Lyrics" lane (or none at all); not written then.
  bool lyricLanesAreDefault() const;
  // The untouched default "Chords" lane; not written then.
  bool chordsLaneIsDefault() const;

  // Reads the song file's document. Throws UnsupportedSchema for a newer file,
  // otherwise the reader's Error naming the broken value.
  static Song decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const Song&) const = default;
};

template <class Edit>
bool Song::updateTrack(const Uuid& id, std::vector<TrackNode>& nodes, Edit&& edit) {
  for (auto& node : nodes) {
    if (auto* t = node.asTrack()) {
      if (t->id == id) {
        edit(*t);
        return true;
      }
    } else if (auto* g = node.asGroup()) {
      if (updateTrack(id, g->children, edit)) return true;
    }
  }
  return false;
}

template <class Edit>
bool Song::updateGroup(const Uuid& id, std::vector<TrackNode>& nodes, Edit&& edit) {
  for (auto& node : nodes) {
    auto* g = node.asGroup();
    if (!g) continue;
    if (g->id == id) {
      edit(*g);
      return true;
    }
    if (updateGroup(id, g->children, edit)) return true;
  }
  return false;
}

}  // namespace tavrin

template <>
struct std::hash<tavrin::NodePlacement> {
  size_t operator()(const tavrin::NodePlacement& p) const noexcept;
};

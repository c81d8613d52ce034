#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/ActionMarker.h"
#include "TavrinCore/song/SongFades.h"
#include "TavrinCore/song/SongPart.h"
#include "TavrinCore/song/SongView.h"
#include "TavrinCore/song/TextLane.h"
#include "TavrinCore/song/TrackMix.h"
#include "TavrinCore/song/TrackNode.h"
#include "TavrinCore/song/Warp.h"
#include "TavrinCore/sync/SyncSettings.h"
#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/timebase/Quantization.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/WarpTime.h"

namespace tavrin {

// The document of one song: everything the engine, the editor, the rig and the
// previews read of it. A plain value: copy it, change the copy, hand it back.
//
// Values of other subsystems that the song file carries but this layer does
// not interpret (score lanes, FX channels, beat
// map, the song's warp, plug-in inserts and sends of tracks) are kept as the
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
  SyncSettings sync;  // what the song sends and follows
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
  std::vector<json::Value> fxChannels;
  SongView view;
  std::optional<json::Value> beatMap;
  std::optional<Quantization> quantize;
  std::optional<std::string> key;
  std::optional<Warp> warp;  // absent: the song plays as recorded

  // A new song; every other field at its default (the "Chords" lane, one
  // "Lyrics" lane, no parts or markers ...).
  static Song make(Uuid id, std::string name, TempoMap tempoMap = TempoMap(),
                   TimecodeDomain timecode = TimecodeDomain::defaultDomain(),
                   std::vector<TrackNode> tracks = {});

  void setParts(std::vector<SongPart> newParts);
  void setMarkers(std::vector<ActionMarker> newMarkers);
  // Restores the order of parts and markers after they were changed in place.
  void sortPartsAndMarkers();

  // Where the content ends: the last part, text region or marker, rounded up
  // to a bar line, never before the start of bar index emptySongBars.
  int64_t contentEndTick() const;
  int64_t endFrame(double sampleRate, int64_t longestStemFrames) const;
  // The same end measured on another tempo map (the map as played).
  int64_t endFrame(const TempoMap& map, double sampleRate, int64_t longestStemFrames) const;

  // Played time from the warp: its ratio, and its tempo returns as ramps in
  // recorded seconds of the tempo map.
  WarpTime playedTime() const;
  // Keeps a live key change: the semitones join the warp's, tempo returns
  // and key steps are dropped, and a warp left at the identity goes.
  void keepKeyChange(int64_t semitones);

  std::vector<FlatTrack> flattenedTracks() const;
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

}  // namespace tavrin

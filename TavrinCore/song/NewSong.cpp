#include "TavrinCore/song/NewSong.h"

#include <algorithm>

#include "TavrinCore/song/SongCoding.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {

Song NewSongSpec::song() const {
  TempoEvent tempo;
  tempo.tick = 0;
  tempo.bpm = bpm;
  MeterEvent meterEvent;
  meterEvent.barIndex = 0;
  meterEvent.meter = meter;
  TempoMap map({tempo}, {meterEvent}, 1);
  Song s = Song::make(Uuid::random(), name, map, SongFile::newSongTimecode());
  if (bars) {
    const int64_t n = std::max<int64_t>(*bars, 1);
    s.endTick = map.tick(songcoding::addTicks(map.firstBarNumber(), n), 1, 0);
  }
  return s;
}

}  // namespace tavrin

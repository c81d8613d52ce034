#include "TavrinCore/shell/DemoShow.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin::DemoShow {

namespace {

constexpr double kRate = 48000.0;

struct Voice {
  const char* file;
  const char* track;
  std::vector<double> hertz;  // played together
  double level;               // linear, per partial
};

// A stereo stem of sines with short fades, so it starts and ends clean.
AudioFileRef writeStem(const std::filesystem::path& folder, const Voice& voice, double seconds) {
  const auto frames = static_cast<int64_t>(std::llround(seconds * kRate));
  std::vector<float> samples(static_cast<size_t>(frames) * 2);
  const double fade = 0.02 * kRate;
  for (int64_t i = 0; i < frames; ++i) {
    double v = 0;
    for (double hz : voice.hertz) v += std::sin(2.0 * std::numbers::pi * hz * double(i) / kRate);
    v *= voice.level * std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
    samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] = static_cast<float>(v);
  }
  AudioFileWriter writer(folder / voice.file, AudioContainer::wav, AudioSampleFormat::pcm24, kRate,
                         2);
  writer.writeInterleaved(samples.data(), frames);
  writer.close();
  return {voice.file, kRate, frames, 2};
}

void writeSong(const std::filesystem::path& folder, const std::string& name, double bpm,
               const std::vector<Voice>& voices, double seconds) {
  std::filesystem::create_directories(folder);
  std::vector<TrackNode> tracks;
  for (const auto& voice : voices)
    tracks.push_back(TrackNode::track(
        Track::make(Uuid::random(), voice.track, writeStem(folder, voice, seconds))));
  TempoEvent tempo;
  tempo.bpm = bpm;
  MeterEvent meter;
  meter.meter = Meter::common();
  Song song = Song::make(Uuid::random(), name, TempoMap({tempo}, {meter}),
                         TimecodeDomain::defaultDomain(), std::move(tracks));
  song.countInBars = 1;
  // Two parts over the stems; the second stops the song where it ends.
  const int64_t bar = TempoMap::ticksPerWhole;
  const auto bars = static_cast<int64_t>(std::floor(seconds * bpm / 60.0 / 4.0));
  const int64_t half = std::max<int64_t>(1, bars / 2);
  SongPart verse{Uuid::random(), "Verse", 0, half * bar, std::nullopt, std::nullopt};
  SongPart chorus{Uuid::random(),  "Chorus",    half * bar, std::max(bars, half + 1) * bar,
                  PartEnd::stop(), std::nullopt};
  song.setParts({verse, chorus});
  SongFile::save(song, folder / (name + std::string(SongFile::fileSuffix)));
}

}  // namespace

std::filesystem::path write(const std::filesystem::path& folder, double stemSeconds) {
  std::filesystem::create_directories(folder);
  const double seconds = std::clamp(stemSeconds, 1.0, 600.0);
  writeSong(
      folder / "Opening Tune", "Opening Tune", 120.0,
      {{"Keys.wav", "Keys", {261.63, 329.63, 392.0}, 0.15}, {"Bass.wav", "Bass", {65.41}, 0.4}},
      seconds);
  writeSong(folder / "Second Song", "Second Song", 96.0,
            {{"Pad.wav", "Pad", {220.0, 277.18, 329.63}, 0.15}, {"Bass.wav", "Bass", {55.0}, 0.4}},
            seconds);
  Setlist setlist;
  setlist.name = folderName;
  SetlistEntry first;
  first.path = "Opening Tune";
  first.atEnd = SongEnd::stop();
  SetlistEntry second;
  second.path = "Second Song";
  setlist.entries = {first, second};
  const auto file = folder / SetlistFile::defaultFileName;
  SetlistFile::save(setlist, file);
  return file;
}

}  // namespace tavrin::DemoShow

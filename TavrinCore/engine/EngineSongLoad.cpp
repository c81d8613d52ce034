// Loading a song's tracks into a stem program: opening each playable track's
// file, correcting references that disagree with the file on disk, converting
// files at another rate, the warp decision, region files and placements.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "TavrinCore/engine/EngineSongs.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/placement/RegionPlan.h"
#include "TavrinCore/platform/ProcessTempFolder.h"
#include "TavrinCore/song/SongFile.h"
#include "TavrinCore/timebase/TimeMath.h"
#include "TavrinCore/transport/OutputRoute.h"
#include "TavrinCore/warp/WarpCache.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// The open range of the progress bar that loading tracks fills.
constexpr double kOpenLower = 0.0;
constexpr double kOpenUpper = 0.9;

int64_t wholeHz(double rate) {
  return timemath::roundedInt64(rate);
}

// The file of a song-folder path; a path that leads out of the folder is
// refused like a file that cannot be opened.
fs::path folderFile(const std::string& path, const fs::path& folder) {
  AudioFileRef ref;
  ref.path = path;
  if (auto url = ref.url(folder)) return *url;
  throw AudioFileError(fmt::format(fmt::runtime(texts::engine::kOutsideFolder), path));
}

}  // namespace

std::optional<LiveSpec> EngineSongs::liveSpec(const Track& track, const WarpPlan& plan) {
  const WarpPlan::Conform& conform = plan.conform(track);
  if (conform.isIdentity()) return std::nullopt;
  return LiveSpec{conform.ratio, conform.semitones, conform.ramps, conform.pitchSteps};
}

fs::path EngineSongs::makeConversionFolder() {
  if (conversionFolder_) return *conversionFolder_;
  conversionFolder_ = ProcessTempFolder::make(ProcessTempFolder::converted);
  return *conversionFolder_;
}

std::shared_ptr<StemFile> EngineSongs::openRegionFile(const std::string& path, const Path& folder,
                                                      const WarpPlan::Conform* conform) {
  const fs::path url = folderFile(path, folder);
  if (conform && !conform->isIdentity()) {
    if (auto cached = WarpCache::url(url, folder, state_.outputSampleRate, *conform)) {
      std::error_code error;
      if (fs::exists(*cached, error)) return std::make_shared<StemFile>(*cached);
    }
  }
  auto file = std::make_shared<StemFile>(url);
  if (file->sampleRate() == state_.outputSampleRate) return file;
  return std::make_shared<StemFile>(
      StemStreamer::convertedFile(url, state_.outputSampleRate, makeConversionFolder()));
}

std::vector<StemExtraFile> EngineSongs::regionFiles(const WarpPlan::Layout& layout,
                                                    const Track& track, const Path& folder,
                                                    const std::vector<StemExtraFile>& extras,
                                                    bool live) {
  std::vector<StemExtraFile> files;
  for (const WarpPlan::Source& source : layout.extras) {
    const auto known = std::find_if(extras.begin(), extras.end(),
                                    [&](const StemExtraFile& e) { return e.path == source.key; });
    if (known != extras.end()) {
      files.push_back(*known);
      continue;
    }
    try {
      StemExtraFile extra;
      extra.path = source.key;
      if (live) {
        extra.file = openRegionFile(source.path, folder, nullptr);
        if (!source.conform.isIdentity())
          extra.live = LiveSpec{source.conform.ratio, source.conform.semitones,
                                source.conform.ramps, source.conform.pitchSteps};
      } else {
        extra.file = openRegionFile(source.path, folder,
                                    source.conform.isIdentity() ? nullptr : &source.conform);
      }
      files.push_back(std::move(extra));
    } catch (const std::exception& error) {
      context_.appendLog(fmt::format(fmt::runtime(texts::engine::kRegionFileSilent), track.name,
                                     source.path, error.what()));
    }
  }
  return files;
}

std::vector<StemExtraFile> EngineSongs::regionFiles(const Track& track, const Path& folder,
                                                    const std::vector<StemExtraFile>& extras,
                                                    const WarpPlan* plan) {
  std::vector<StemExtraFile> files;
  for (const AudioFileRef& ref : RegionPlan::extraFiles(track)) {
    const auto known = std::find_if(extras.begin(), extras.end(),
                                    [&](const StemExtraFile& e) { return e.path == ref.path; });
    if (known != extras.end()) {
      files.push_back(*known);
      continue;
    }
    try {
      StemExtraFile extra;
      extra.path = ref.path;
      extra.file = openRegionFile(ref.path, folder, plan ? &plan->conform(track) : nullptr);
      files.push_back(std::move(extra));
    } catch (const std::exception& error) {
      context_.appendLog(fmt::format(fmt::runtime(texts::engine::kOtherTrackFileSilent), track.name,
                                     ref.path, error.what()));
    }
  }
  return files;
}

void EngineSongs::slotMix(const Song& song, const TrackSlots& slots, StemProgram& program) {
  const std::vector<float> gains = slots.gains(song);
  const std::vector<TrackRoute> routes = slots.routes(song);
  for (size_t i = 0; i < program.trackCount(); ++i) {
    program.gains[i]->store(i < gains.size() ? gains[i] : 0.0f);
    program.routing[i]->store(i < routes.size() ? routes[i].word() : OutputRoute::word(0, 2));
  }
}

std::shared_ptr<LoadedSong> EngineSongs::loadSong(const Song& input, const Path& folder,
                                                  const std::optional<Path>& url,
                                                  std::optional<int64_t> entryIndex,
                                                  StemStreamer& streamer,
                                                  const std::optional<HeldSong>& held,
                                                  const TempoMatch& match) {
  const double rate = state_.outputSampleRate;
  Song song = input;

  // Warp: a song under a match or a warp of its own plays from prepared
  // files when the cache holds them all, else through the live stretcher.
  std::optional<WarpPlan> plan;
  bool live = false;
  {
    const Song matched = song.matched(match);
    WarpPlan made = WarpPlan::make(matched);
    if (!made.isIdentity()) {
      live = !WarpCache::isPrepared(matched, folder, rate);
      plan = std::move(made);
    }
  }

  std::string prefix;
  if (entryIndex && state_.setlist)
    prefix = fmt::format(fmt::runtime(texts::engine::kSongOfSetlist), *entryIndex + 1,
                         state_.setlist->entries.size());

  const std::vector<Song::FlatTrack> tracks = song.playableTracks();
  const size_t count = tracks.size();
  std::vector<StemSource> sources;
  std::vector<TrackInfo> infos;
  std::vector<int64_t> streamFrames;
  std::vector<std::string> ownKeys;
  int64_t longest = 0;
  int64_t converted = 0;

  for (size_t i = 0; i < count; ++i) {
    Track track = tracks[i].track;
    const std::string displayPath = tracks[i].displayPath();
    reportOpenStep(
        fmt::format(fmt::runtime(texts::engine::kTrackStep), prefix, track.name, i + 1, count),
        kOpenLower + static_cast<double>(i) / static_cast<double>(std::max<size_t>(count, 1)) *
                         (kOpenUpper - kOpenLower),
        false);
    fs::path fileURL;
    std::shared_ptr<StemFile> own;
    try {
      fileURL = folderFile(track.audio.path, folder);
      own = std::make_shared<StemFile>(fileURL);
    } catch (const std::exception& error) {
      throw SongFile::LoadError(fmt::format(fmt::runtime(texts::engine::kTrackCannotOpen),
                                            displayPath, track.audio.path, error.what()));
    }
    const double fileRate = own->sampleRate();
    const int64_t fileFrames = own->length();
    const int64_t fileChannels = own->fileChannels();

    // A reference that disagrees with the file on disk is corrected in both
    // copies of the song, so the correction alone is no edit.
    const AudioFileRef& ref = track.audio;
    if (ref.sampleRate != fileRate || ref.frames != fileFrames || ref.channels != fileChannels) {
      context_.appendLog(fmt::format(fmt::runtime(texts::engine::kReferenceCorrected), ref.path,
                                     wholeHz(fileRate), fileFrames, fileChannels,
                                     wholeHz(ref.sampleRate), ref.frames, ref.channels));
      AudioFileRef corrected{ref.path, fileRate, fileFrames, fileChannels};
      song.updateTrack(track.id, [&](Track& t) { t.audio = corrected; });
      track.audio = corrected;
    }

    std::shared_ptr<StemFile> streamed = own;
    if (fileRate != rate) {
      const fs::path conversionFolder = makeConversionFolder();
      const std::string trackName = track.name;
      const fs::path convertedPath =
          StemStreamer::convertedFile(fileURL, rate, conversionFolder, [&](double progress) {
            reportOpenStep(fmt::format(fmt::runtime(texts::engine::kConvertingStep), prefix,
                                       trackName, wholeHz(fileRate), wholeHz(rate), i + 1, count),
                           kOpenLower + (progress + static_cast<double>(i)) /
                                            static_cast<double>(count) * (kOpenUpper - kOpenLower),
                           true);
          });
      streamed = std::make_shared<StemFile>(convertedPath);
      ++converted;
    }

    std::optional<LiveSpec> spec;
    int64_t length = streamed->length();
    if (plan && live) {
      spec = liveSpec(track, *plan);
      if (spec) length = StemStreamer::conformedFrames(length, &*spec, streamed->sampleRate());
    } else if (plan) {
      const WarpPlan::Conform& conform = plan->conform(track);
      if (auto cached = WarpCache::url(fileURL, folder, rate, conform)) {
        std::error_code error;
        if (!conform.isIdentity() && fs::exists(*cached, error)) {
          streamed = std::make_shared<StemFile>(*cached);
          length = streamed->length();
        }
      }
    }
    streamFrames.push_back(length);
    infos.push_back(TrackInfo{static_cast<int64_t>(i), track.id, track.name, displayPath, fileURL,
                              fileRate, fileChannels, fileFrames});

    StemSource source;
    source.file = streamed;
    source.live = spec;
    if (plan) {
      const WarpPlan::Layout layout = plan->layout(track);
      source.extras = regionFiles(layout, track, folder, {}, live);
      std::vector<std::string> keys;
      for (const auto& extra : source.extras) keys.push_back(extra.path);
      source.placements = RegionPlan::placements(layout.regions, rate, length, keys, layout.own.key,
                                                 track.isCleared);
      ownKeys.push_back(layout.own.key);
    } else {
      source.extras = regionFiles(track, folder, {}, nullptr);
      std::vector<std::string> paths;
      for (const auto& extra : source.extras) paths.push_back(extra.path);
      source.placements = RegionPlan::placements(track.regions, rate, length, paths,
                                                 track.audio.path, track.isCleared);
      ownKeys.push_back(track.audio.path);
    }
    longest = std::max(longest, StemStreamer::conformedMaterialEnd(source));
    sources.push_back(std::move(source));
  }

  auto loaded = std::make_shared<LoadedSong>();
  std::vector<Uuid> ids;
  for (const auto& flat : tracks) ids.push_back(flat.track.id);
  loaded->program = streamer.addProgram(std::move(sources));
  loaded->slots = TrackSlots(std::move(ids));
  loaded->song = song;
  loaded->savedSong = song;
  loaded->folder = folder;
  loaded->url = url;
  loaded->infos = std::move(infos);
  loaded->longestFrames = longest;
  loaded->entryIndex = entryIndex;
  loaded->plan = std::move(plan);
  loaded->match = match;
  loaded->live = live;
  loaded->streamFrames = std::move(streamFrames);
  loaded->ownKeys = std::move(ownKeys);
  if (held) {
    loaded->savedSong = held->saved;
    loaded->isDirty = true;
  }
  slotMix(loaded->song, loaded->slots, *loaded->program);
  context_.opened[loaded->program->id] = loaded;

  if (converted > 0)
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kTracksConverted), converted,
                                   song.name, wholeHz(rate)));
  return loaded;
}

}  // namespace tavrin

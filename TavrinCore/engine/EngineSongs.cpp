// Songs on stage: loading a song's stems and staging them.
#include <fmt/format.h>

#include <algorithm>

#include "TavrinCore/engine/EngineSongs.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/song/SongFile.h"
#include "TavrinCore/transport/OutputRoute.h"
#include "TavrinCore/transport/StemFile.h"

namespace tavrin {

namespace fs = std::filesystem;

void EngineSongs::installSong(Song song, const fs::path& folder,
                              std::optional<int64_t> entryIndex) {
  std::vector<fs::path> stems;
  for (const auto& item : fs::directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    const std::string name = item.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::string extension = item.path().extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (SongFile::isAudioExtension(extension)) stems.push_back(item.path());
  }
  std::sort(stems.begin(), stems.end());
  if (stems.empty())
    throw Error(fmt::format(fmt::runtime(texts::engine::kNoStems), folder.string()));

  std::vector<StemSource> sources;
  int64_t longest = 0;
  for (const auto& path : stems) {
    StemSource source;
    source.file = std::make_shared<StemFile>(path);
    longest = std::max(longest, source.length());
    sources.push_back(std::move(source));
  }

  if (!context_.streamer) {
    context_.streamer = std::make_unique<StemStreamer>(state_.outputSampleRate);
    context_.renderer->attach(context_.streamer.get());
    if (!context_.options.manualStemReader) context_.streamer->start();
  }
  auto loaded = std::make_shared<LoadedSong>();
  loaded->song = std::move(song);
  loaded->folder = folder;
  loaded->stems = stems;
  loaded->longestFrames = longest;
  loaded->entryIndex = entryIndex;
  loaded->program = context_.streamer->addProgram(std::move(sources));
  for (size_t i = 0; i < loaded->stems.size(); ++i) {
    loaded->program->gains[i]->store(1.0f);
    loaded->program->routing[i]->store(OutputRoute::word(0, 2));
  }
  if (context_.current && context_.current->program)
    context_.streamer->removeProgram(context_.current->program.get());
  context_.current = loaded;
  state_.song = loaded->song;
  state_.songFolder = folder;
  state_.songURL.reset();
  state_.currentEntryIndex = entryIndex;
  engine_.transport().stageSeek(*loaded, 0);
  engine_.arming().rearm();
  engine_.stage().rebuildGuideTables();
  engine_.sync().updateSyncInContext();
}

void EngineSongs::runStemReader() {
  if (context_.streamer) context_.streamer->runOnce();
}

void EngineSongs::setSetlist(std::optional<Setlist> setlist) {
  state_.setlist = std::move(setlist);
  if (context_.current) engine_.arming().rearm();
  engine_.sync().updateSyncInContext();
}

}  // namespace tavrin

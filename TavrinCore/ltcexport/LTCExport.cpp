#include "TavrinCore/ltcexport/LTCExport.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "TavrinCore/ltcexport/Texts.h"
#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/FileSystem.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "TavrinCore/sync/LTCGenerator.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace T = texts::ltcexport;
using namespace timemath;
namespace fs = std::filesystem;

namespace {

using Facts = std::vector<TimecodePlan::SongFacts>;

bool lengthKnown(const TimecodePlan::SongFacts& song) {
  return song.seconds > 0;
}

std::string titleOf(const std::vector<std::string>& titles, int64_t i) {
  if (i >= 0 && static_cast<size_t>(i) < titles.size()) return titles[static_cast<size_t>(i)];
  return fmt::format(fmt::runtime(T::kSongTitle), i + 1);
}

std::string entryTitle(const Setlist& setlist, int64_t i) {
  if (i >= 0 && static_cast<size_t>(i) < setlist.entries.size()) {
    const SetlistEntry& entry = setlist.entries[static_cast<size_t>(i)];
    if (entry.title && !entry.title->empty()) return *entry.title;
    return entry.defaultTitle();
  }
  return fmt::format(fmt::runtime(T::kSongTitle), i + 1);
}

// Samples of a span of seconds, each segment rounded on its own. Lengths
// that are not finite or negative give none; huge ones saturate.
int64_t framesOf(double sampleRate, double seconds) {
  const double product = sampleRate * seconds;
  if (!std::isfinite(product)) return product > 0 ? kInt64Max : 0;
  return roundedInt64(product);
}

// A level in dB as a gain the 16-bit file can hold: never above full scale.
float gainOf(double levelDb) {
  const double gain = std::pow(10.0, levelDb / 20.0);
  if (std::isnan(gain)) return 0;
  return static_cast<float>(std::clamp(gain, 0.0, 1.0));
}

// A file's segments as the spans of song frames the generator renders.
std::vector<LTCGenerator::Span> spansOf(const LTCExport::File& file, double sampleRate) {
  std::vector<LTCGenerator::Span> spans;
  for (const auto& segment : file.segments) {
    const int64_t pre = framesOf(sampleRate, segment.preRollSeconds);
    const int64_t n = framesOf(sampleRate, segment.totalSeconds());
    if (n < 1) continue;
    spans.push_back({segment.domain, -pre, n});
  }
  return spans;
}

// A cut that keeps whole characters: the byte at `at` starts one.
size_t characterBoundary(std::string_view text, size_t at) {
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

LTCExport::Cancelled::Cancelled() : Error(T::kCancelled) {}

Timecode LTCExport::File::firstCode() const {
  const TimecodeDomain& d = segments.front().domain;
  return Timecode::fromFrameCount(d.originFrames, d.rate);
}

std::vector<int64_t> LTCExport::unknownLengths(const Facts& songs, const Scope& scope) {
  std::vector<int64_t> out;
  if (scope.kind == Scope::Kind::song) {
    if (scope.index >= 0 && static_cast<uint64_t>(scope.index) < songs.size() &&
        !lengthKnown(songs[static_cast<size_t>(scope.index)]))
      out.push_back(scope.index);
    return out;
  }
  for (size_t i = 0; i < songs.size(); ++i)
    if (!lengthKnown(songs[i])) out.push_back(static_cast<int64_t>(i));
  return out;
}

std::optional<std::string> LTCExport::refusal(const Scope& scope,
                                              const std::optional<TimecodePlan>& plan,
                                              const Facts& songs,
                                              const std::vector<std::string>& titles) {
  if (scope.kind == Scope::Kind::setlist && (!plan || plan->mode != TimecodePlan::Mode::continuous))
    return std::string(T::kSetlistNeedsContinuous);
  const auto unknown = unknownLengths(songs, scope);
  if (unknown.empty()) return std::nullopt;
  if (scope.kind == Scope::Kind::everySong && unknown.size() < songs.size()) return std::nullopt;
  return fmt::format(fmt::runtime(T::kLengthUnknown), titleOf(titles, unknown.front()));
}

std::optional<std::string> LTCExport::leftOut(const Facts& songs, const Scope& scope,
                                              const std::vector<std::string>& titles) {
  if (scope.kind != Scope::Kind::everySong) return std::nullopt;
  const auto unknown = unknownLengths(songs, scope);
  if (unknown.empty() || unknown.size() == songs.size()) return std::nullopt;
  std::string names;
  for (int64_t i : unknown) {
    if (!names.empty()) names += T::kTitleSeparator;
    names += fmt::format(fmt::runtime(T::kQuotedTitle), titleOf(titles, i));
  }
  const bool one = unknown.size() == 1;
  return fmt::format(fmt::runtime(T::kLeftOut), names, one ? T::kItsLengthIs : T::kTheirLengthsAre,
                     one ? T::kIt : T::kThem);
}

std::vector<LTCExport::File> LTCExport::plan(const Setlist& setlist, const Facts& songs,
                                             const Options& options) {
  const TimecodePlan plan = setlist.timecode ? *setlist.timecode : TimecodePlan{};
  const bool continuous = setlist.timecode && plan.mode == TimecodePlan::Mode::continuous;
  if (options.scope.kind == Scope::Kind::setlist && !continuous) return {};
  if (songs.empty()) return {};
  const auto unknown = unknownLengths(songs, options.scope);
  if (!unknown.empty() && options.scope.kind != Scope::Kind::everySong) return {};
  const auto domains = plan.domains(songs);
  const auto last = static_cast<int64_t>(songs.size()) - 1;

  const auto preRoll = [&](int64_t i) {
    if (!options.countIn) return 0.0;
    const double countIn = songs[static_cast<size_t>(i)].countInSeconds;
    if (countIn > 0) return countIn;
    return continuous && i > 0 ? 0.0 : leadInSeconds;
  };
  const auto tail = [&](int64_t i) { return continuous && i != last ? 0.0 : tailSeconds; };
  const auto songFile = [&](int64_t i) {
    const auto at = static_cast<size_t>(i);
    return File{fileName(i + 1, entryTitle(setlist, i), domains[at]),
                {{i, domains[at], preRoll(i), songs[at].seconds, tail(i)}}};
  };

  std::vector<File> files;
  switch (options.scope.kind) {
    case Scope::Kind::song:
      if (options.scope.index >= 0 && options.scope.index <= last)
        files.push_back(songFile(options.scope.index));
      break;
    case Scope::Kind::everySong:
      for (int64_t i = 0; i <= last; ++i)
        if (std::find(unknown.begin(), unknown.end(), i) == unknown.end())
          files.push_back(songFile(i));
      break;
    case Scope::Kind::setlist: {
      File file;
      for (int64_t i = 0; i <= last; ++i) {
        const auto at = static_cast<size_t>(i);
        const double pre = i == 0 ? preRoll(0) : (options.countIn ? songs[at].countInSeconds : 0.0);
        file.segments.push_back(
            {i, domains[at], pre, songs[at].seconds, i == last ? tailSeconds : 0.0});
      }
      file.name = fileName(std::nullopt, setlist.name, domains.front());
      files.push_back(std::move(file));
      break;
    }
  }
  return files;
}

const char* LTCExport::rateWord(TimecodeRate rate) {
  // File names say "29.97" for non-drop; every other rate as it is stored.
  return rate == TimecodeRate::fps2997NDF ? "29.97" : rawValue(rate);
}

std::string LTCExport::fileName(std::optional<int64_t> number, std::string_view title,
                                const TimecodeDomain& domain) {
  std::string origin = domain.origin().formatted();
  std::replace(origin.begin(), origin.end(), ':', '.');
  std::replace(origin.begin(), origin.end(), ';', '.');
  const std::string prefix = number ? fmt::format(fmt::runtime(T::kNumberPrefix), *number) : "";
  const std::string bare =
      fmt::format(fmt::runtime(T::kFileName), prefix, "", rateWord(domain.rate), origin);
  // A title from a song file may carry anything: no separator, control
  // character or NUL reaches the file system, and the name stays within
  // what the file system takes.
  std::string clean = ShowFiles::safeFileName(title);
  const size_t room = bare.size() < maxNameBytes ? maxNameBytes - bare.size() : 0;
  if (clean.size() > room) clean.resize(characterBoundary(clean, room));
  return fmt::format(fmt::runtime(T::kFileName), prefix, clean, rateWord(domain.rate), origin);
}

int64_t LTCExport::totalFrames(const File& file, double sampleRate) {
  int64_t total = 0;
  for (const auto& segment : file.segments)
    total =
        saturatingAdd(total, std::max<int64_t>(framesOf(sampleRate, segment.totalSeconds()), 0));
  return total;
}

std::vector<float> LTCExport::samples(const File& file, double sampleRate, double levelDb) {
  std::vector<float> out;
  LTCGenerator::renderSpans(spansOf(file, sampleRate), sampleRate, gainOf(levelDb),
                            [&](const float* chunk, int64_t count) {
                              out.insert(out.end(), chunk, chunk + count);
                              return true;
                            });
  return out;
}

fs::path LTCExport::write(const File& file, const fs::path& folder, double sampleRate,
                          double levelDb, const std::function<bool(double)>& progress) {
  // Checked before anything is made or removed: the folder is a real one and
  // the name names a file directly inside it.
  if (!files::isRealFolder(folder))
    throw Error(fmt::format(fmt::runtime(T::kNoFolder), folder.string()));
  const std::string& name = file.name;
  if (name.empty() || name == "." || name == ".." || name.size() > maxNameBytes ||
      name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    throw Error(fmt::format(fmt::runtime(T::kBadName), ShowFiles::safeFileName(name)));
  const fs::path target = folder / name;
  const auto spans = spansOf(file, sampleRate);
  if (!LTCGenerator::writeSpans(target, AudioContainer::wavOrRF64, spans, sampleRate,
                                gainOf(levelDb), 1, 0, progress))
    throw Cancelled();
  return target;
}

}  // namespace tavrin

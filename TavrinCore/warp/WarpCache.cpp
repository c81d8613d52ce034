#include "TavrinCore/warp/WarpCache.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <system_error>

#include "TavrinCore/platform/Fnv1a64.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin::WarpCache {

namespace fs = std::filesystem;

namespace {

// Milliseconds beyond this are refused: far past any song, and well inside
// what a 64-bit integer holds.
constexpr double kMaxSeconds = 1e12;
constexpr double kMaxRate = 1e7;

// A value printed in the short form when that form reads back as the same
// value; otherwise in full, so that two different conforms never share a
// file name.
std::string exactOr(const std::string& shortForm, double value, bool sign) {
  if (std::strtod(shortForm.c_str(), nullptr) == value) return shortForm;
  std::string full = formatShortestDouble(value);
  if (sign && value >= 0) full = "+" + full;
  return full;
}

std::string ratioText(double r) {
  return exactOr(fmt::format("{:.4f}", r), r, false);
}

std::string millisecondsText(double seconds) {
  const double ms = seconds * 1000.0;
  const int64_t whole = timemath::roundedInt64(ms);
  if (static_cast<double>(whole) == ms) return fmt::format("{}", whole);
  return formatShortestDouble(ms);
}

std::string semitoneText(double s) {
  const std::string printed = fmt::format("{:+.2f}", s);
  if (s == 0) return "0";
  return exactOr(printed, s, true);
}

std::string standardized(const Path& p) {
  std::error_code ec;
  Path abs = fs::absolute(p, ec);
  if (ec) abs = p;
  return abs.lexically_normal().generic_string();
}

std::optional<std::string> fileName(const Path& source, const Path& songFolder, double rate,
                                    const WarpPlan::Conform& c) {
  if (refusal(rate, c)) return std::nullopt;
  std::string name = source.stem().string();
  name += fmt::format("-{}", static_cast<int64_t>(rate));
  name += "-r" + ratioText(c.ratio);
  for (const WarpTime::Ramp& r : c.ramps)
    name += "-x" + ratioText(r.toRatio) + "-" + millisecondsText(r.start) + "-" +
            millisecondsText(r.end);
  name += "-s" + semitoneText(c.semitones);
  for (const WarpPlan::PitchStep& p : c.pitchSteps)
    name += "-k" + exactOr(fmt::format("{:.2f}", p.semitones), p.semitones, false) + "-" +
            millisecondsText(p.at);
  name += fmt::format("-v{}-{}.caf", engineVersion, sourceHash(sourceKey(source, songFolder)));
  return name;
}

}  // namespace

std::string sourceKey(const Path& source, const Path& songFolder) {
  std::string path = standardized(source);
  std::string folder = standardized(songFolder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
      path[folder.size()] == '/')
    path = path.substr(folder.size() + 1);
  int64_t ms = 0, size = 0;
  std::error_code ec;
  const auto written = fs::last_write_time(source, ec);
  if (!ec) {
    const auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  }
  const auto bytes = fs::file_size(source, ec);
  if (!ec) size = static_cast<int64_t>(bytes);
  return fmt::format("{}|{}|{}", path, ms, size);
}

std::string sourceHash(const std::string& key) {
  return fmt::format("{:X}", Fnv1a64().text(key).value());
}

std::optional<std::string> refusal(double rate, const WarpPlan::Conform& c) {
  auto time = [](double t) { return std::isfinite(t) && std::fabs(t) <= kMaxSeconds; };
  auto ratio = [](double r) { return std::isfinite(r) && r > 0; };
  if (!(std::isfinite(rate) && rate >= 1 && rate <= kMaxRate))
    return fmt::format("the sample rate {} cannot be rendered", rate);
  if (!ratio(c.ratio) || !std::isfinite(c.semitones))
    return fmt::format("the tempo ratio {} or pitch {} cannot be rendered", c.ratio, c.semitones);
  for (const WarpTime::Ramp& r : c.ramps)
    if (!ratio(r.toRatio) || !time(r.start) || !time(r.end))
      return fmt::format("a tempo ramp to {} from {} s to {} s cannot be rendered", r.toRatio,
                         r.start, r.end);
  for (const WarpPlan::PitchStep& p : c.pitchSteps)
    if (!time(p.at) || !std::isfinite(p.semitones))
      return fmt::format("a pitch step of {} at {} s cannot be rendered", p.semitones, p.at);
  return std::nullopt;
}

Path folder(const Path& songFolder) {
  return songFolder / folderName;
}

std::optional<Path> url(const Path& source, const Path& songFolder, double rate,
                        const WarpPlan::Conform& conform) {
  auto name = fileName(source, songFolder, rate, conform);
  if (!name) return std::nullopt;
  return folder(songFolder) / *name;
}

std::optional<Path> existing(const WarpRender& render, const Path& songFolder, double rate) {
  auto file = url(songFolder / render.path, songFolder, rate, render.conform);
  std::error_code ec;
  if (!file || !fs::exists(fs::symlink_status(*file, ec))) return std::nullopt;
  return file;
}

std::vector<WarpRender> missing(const Song& song, const Path& songFolder, double rate) {
  std::vector<WarpRender> out;
  for (WarpRender& r : WarpPlan::make(song).renders(song))
    if (!existing(r, songFolder, rate)) out.push_back(std::move(r));
  return out;
}

bool isPrepared(const Song& song, const Path& songFolder, double rate) {
  const WarpPlan plan = WarpPlan::make(song);
  if (plan.isIdentity()) return true;
  for (const WarpRender& r : plan.renders(song))
    if (!existing(r, songFolder, rate)) return false;
  return true;
}

std::vector<Path> stale(const Song& song, const Path& songFolder, double rate) {
  std::set<std::string> expected;
  for (const WarpRender& r : WarpPlan::make(song).renders(song))
    if (auto name = fileName(songFolder / r.path, songFolder, rate, r.conform))
      expected.insert(*name);
  std::vector<Path> out;
  std::error_code ec;
  fs::directory_iterator it(folder(songFolder), ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (expected.count(it->path().filename().string()) == 0) out.push_back(it->path());
  }
  return out;
}

}  // namespace tavrin::WarpCache

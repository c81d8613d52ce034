#include "TavrinCore/beats/OnsetCache.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include <fmt/format.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/PropertyList.h"

namespace tavrin {

namespace {

using BeatAnalysis::Features;

// Doubles in their shortest exact text with at least one digit after the point.
std::string decimal(double value) {
  std::string s = fmt::format("{}", value);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::vector<uint8_t> bytesOf(const std::vector<float>& curve) {
  std::vector<uint8_t> out(curve.size() * 4);
  for (size_t i = 0; i < curve.size(); ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &curve[i], 4);
    for (size_t b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(bits >> (8 * b));
  }
  return out;
}

std::vector<float> curveOf(const std::vector<uint8_t>& bytes) {
  std::vector<float> out(bytes.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    uint32_t bits = 0;
    for (size_t b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(bytes[i * 4 + b]) << (8 * b);
    std::memcpy(&out[i], &bits, 4);
  }
  return out;
}

bool finiteCurve(const std::vector<float>& curve) {
  for (const float v : curve)
    if (!std::isfinite(v)) return false;
  return true;
}

std::string standardized(const std::filesystem::path& path) {
  std::string s = path.lexically_normal().generic_string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// One entry of the cache's dictionary, of the kind asked for; anything else
// (absent, another kind, a number out of range) counts as missing.
template <typename T>
std::optional<T> entry(const plist::Dictionary& d, const char* key) {
  const auto it = d.find(key);
  if (it == d.end()) return std::nullopt;
  const plist::Value& v = it->second;
  if constexpr (std::is_same_v<T, int64_t>) {
    const uint64_t* n = v.integer();
    if (!n || *n > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(*n);
  } else if constexpr (std::is_same_v<T, double>) {
    if (const double* x = v.real()) return *x;
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (const std::string* t = v.string()) return *t;
    return std::nullopt;
  } else {
    static_assert(std::is_same_v<T, std::vector<uint8_t>>);
    const plist::Data* data = v.data();
    if (!data) return std::nullopt;
    return std::vector<uint8_t>(data->bytes.begin(), data->bytes.end());
  }
}

plist::Value dataValue(const std::vector<uint8_t>& bytes) {
  return plist::Value{plist::Data{std::string(bytes.begin(), bytes.end())}};
}

}  // namespace

const std::string& OnsetCache::constants() {
  using namespace BeatAnalysis;
  static const std::string signature = fmt::format(
      "v{} r{} w{} h{} m{} l{} b{} d{}", currentVersion, decimal(analysisRate), window, hop,
      melBands, decimal(lowBandHz), fineBlock, decimal(static_cast<double>(topDB)));
  return signature;
}

std::filesystem::path OnsetCache::url(const std::filesystem::path& audio,
                                      const std::filesystem::path& songFolder) {
  const std::string file = standardized(audio);
  const std::string prefix = standardized(songFolder) + "/";
  std::string name;
  if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0) {
    for (const char c : file.substr(prefix.size())) {
      if (c == '/')
        name += "__";
      else
        name += c;
    }
  } else {
    name = audio.filename().string();
  }
  return songFolder / "analysis" / (name + ".onsets");
}

std::optional<FileStamp> OnsetCache::stamp(const std::filesystem::path& file) {
  return fileStamp(file);
}

OnsetCache::OnsetCache(const Features& f, int64_t size, double modified)
    : analysis(constants()),
      fileSize(size),
      fileModified(modified),
      onset(bytesOf(f.onset)),
      low(bytesOf(f.low)),
      energy(bytesOf(f.energy)),
      seconds(f.seconds),
      lowPower(bytesOf(f.lowPower)),
      highPower(bytesOf(f.highPower)),
      power(bytesOf(f.power)) {}

Features OnsetCache::features() const {
  Features f;
  f.onset = curveOf(onset);
  f.low = curveOf(low);
  f.energy = curveOf(energy);
  f.seconds = seconds;
  f.lowPower = curveOf(lowPower);
  f.highPower = curveOf(highPower);
  f.power = curveOf(power);
  return f;
}

std::optional<OnsetCache> OnsetCache::decode(std::string_view bytes) {
  // The reader checks every offset, count and kind itself: a cache may come
  // inside someone else's show, and a damaged one must only count as absent.
  const auto root = plist::readBinary(bytes, static_cast<size_t>(maxFileBytes), 4);
  if (!root || !root->dictionary()) return std::nullopt;
  const plist::Dictionary& d = *root->dictionary();
  OnsetCache c;
  const auto version = entry<int64_t>(d, "version");
  const auto analysis = entry<std::string>(d, "analysis");
  const auto fileSize = entry<int64_t>(d, "fileSize");
  const auto fileModified = entry<double>(d, "fileModified");
  const auto seconds = entry<double>(d, "seconds");
  const auto onset = entry<std::vector<uint8_t>>(d, "onset");
  const auto low = entry<std::vector<uint8_t>>(d, "low");
  const auto energy = entry<std::vector<uint8_t>>(d, "energy");
  const auto lowPower = entry<std::vector<uint8_t>>(d, "lowPower");
  const auto highPower = entry<std::vector<uint8_t>>(d, "highPower");
  const auto power = entry<std::vector<uint8_t>>(d, "power");
  if (!version || !analysis || !fileSize || !fileModified || !seconds || !onset || !low ||
      !energy || !lowPower || !highPower || !power)
    return std::nullopt;
  c.version = *version;
  c.analysis = *analysis;
  c.fileSize = *fileSize;
  c.fileModified = *fileModified;
  c.seconds = *seconds;
  c.onset = *onset;
  c.low = *low;
  c.energy = *energy;
  c.lowPower = *lowPower;
  c.highPower = *highPower;
  c.power = *power;
  return c;
}

std::optional<std::string> OnsetCache::encode() const {
  if (version < 0 || fileSize < 0) return std::nullopt;
  plist::Dictionary d;
  d["version"] = plist::Value{static_cast<uint64_t>(version)};
  d["analysis"] = plist::Value{analysis};
  d["fileSize"] = plist::Value{static_cast<uint64_t>(fileSize)};
  d["fileModified"] = plist::Value{fileModified};
  d["onset"] = dataValue(onset);
  d["low"] = dataValue(low);
  d["energy"] = dataValue(energy);
  d["seconds"] = plist::Value{seconds};
  d["lowPower"] = dataValue(lowPower);
  d["highPower"] = dataValue(highPower);
  d["power"] = dataValue(power);
  return plist::writeBinary(plist::Value{std::move(d)});
}

bool OnsetCache::isSound() const {
  using namespace BeatAnalysis;
  if (!std::isfinite(seconds) || seconds < 0 || seconds > maxSongSeconds) return false;
  const Features f = features();
  for (const auto* curve : {&f.onset, &f.low, &f.energy, &f.lowPower, &f.highPower, &f.power})
    if (!finiteCurve(*curve)) return false;
  // The curves of one file follow from its sample count.
  const auto samples = static_cast<int64_t>(std::llround(seconds * analysisRate));
  const size_t frames = samples == 0 ? 0 : static_cast<size_t>(samples / hop + 1);
  const auto blocks = static_cast<size_t>((samples + fineBlock - 1) / fineBlock);
  if (f.energy.size() != blocks) return false;
  // Without a spectrum only the energy curve is there.
  const bool spectral = !f.onset.empty();
  const size_t want = spectral ? frames : 0;
  for (const auto* curve : {&f.onset, &f.low, &f.lowPower, &f.highPower, &f.power})
    if (curve->size() != want) return false;
  return true;
}

std::optional<Features> OnsetCache::load(const std::filesystem::path& audio,
                                         const std::filesystem::path& songFolder) {
  const auto stamp = OnsetCache::stamp(audio);
  if (!stamp) return std::nullopt;
  std::string bytes;
  try {
    bytes = readWholeFile(url(audio, songFolder), maxFileBytes);
  } catch (const Error&) {
    return std::nullopt;  // no cache, or one that cannot be read: computed again
  }
  const auto cache = decode(bytes);
  if (!cache || cache->version != currentVersion || cache->analysis != constants() ||
      cache->fileSize != stamp->size ||
      !(std::abs(cache->fileModified - stamp->modified) < 0.001) || !cache->isSound())
    return std::nullopt;
  return cache->features();
}

void OnsetCache::save(const Features& features, const std::filesystem::path& audio,
                      const std::filesystem::path& songFolder) {
  const auto stamp = OnsetCache::stamp(audio);
  if (!stamp) return;
  const auto bytes = OnsetCache(features, stamp->size, stamp->modified).encode();
  if (!bytes) return;
  const std::filesystem::path target = url(audio, songFolder);
  std::error_code ignored;
  std::filesystem::create_directories(target.parent_path(), ignored);
  try {
    writeFileAtomically(target, *bytes);
  } catch (const Error&) {
    // The cache only saves time; the features are returned all the same.
  }
}

Features OnsetCache::features(const std::filesystem::path& audio,
                              const std::filesystem::path& songFolder,
                              const BeatAnalysis::Progress& progress) {
  if (auto cached = load(audio, songFolder)) {
    if (progress) progress(1.0);
    return std::move(*cached);
  }
  const BeatAnalysis::Progress reading =
      progress ? BeatAnalysis::Progress([&](double p) { progress(0.5 * p); })
               : BeatAnalysis::Progress();
  const BeatAnalysis::Progress computing =
      progress ? BeatAnalysis::Progress([&](double p) { progress(0.5 + 0.5 * p); })
               : BeatAnalysis::Progress();
  Features f = BeatAnalysis::features(BeatAnalysis::readMono(audio, reading), computing);
  save(f, audio, songFolder);
  return f;
}

}  // namespace tavrin

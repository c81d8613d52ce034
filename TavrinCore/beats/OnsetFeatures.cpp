#include "TavrinCore/beats/OnsetFeatures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "TavrinCore/beats/Texts.h"
#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/RealFft.h"
#include "TavrinCore/platform/SampleRateConverter.h"

namespace tavrin::BeatAnalysis {

namespace {

namespace T = texts::beats;

constexpr int64_t kChunkFrames = 32768;
constexpr int64_t kBins = window / 2 + 1;  // 1025
// A header may claim any length; what is reserved up front stays below ten
// minutes of analysis samples and the vector grows past it as the file reads.
constexpr int64_t kMaxReservedSamples = static_cast<int64_t>(analysisRate) * 600;

// The mel filter bank (Slaney scale, 0 … 11025 Hz) held sparsely: each band
// weighs a short run of neighbouring bins.
struct MelBank {
  struct Band {
    int64_t firstBin = 0;
    std::vector<float> weights;
  };
  std::array<Band, melBands> bands;
  std::array<double, melBands> centres{};
  int64_t lowCount = 1;   // bands 0 … lowCount − 1
  int64_t highFirst = 0;  // bands highFirst … 39
};

const MelBank& melBank() {
  static const MelBank bank = [] {
    MelBank b;
    std::array<double, melBands + 2> points{};
    for (size_t i = 0; i < points.size(); ++i) {
      const double m = static_cast<double>(i) * 49.91059448015905 / 41.0;
      points[i] = m < 14.999999999999998
                      ? m * 66.66666666666667
                      : 1000.0 * std::exp((m - 14.999999999999998) * 0.06875177742094912);
    }
    for (size_t band = 0; band < static_cast<size_t>(melBands); ++band) {
      const double lower = points[band];
      const double centre = points[band + 1];
      const double upper = points[band + 2];
      const double height = 2.0 / (upper - lower);
      b.centres[band] = centre;
      int64_t first = -1;
      std::vector<float> weights;
      for (int64_t k = 0; k < kBins; ++k) {
        const double f = static_cast<double>(k) * 11025.0 / 1024.0;
        const double w = f <= centre ? (f - lower) / std::max(centre - lower, 1e-9)
                                     : (upper - f) / std::max(upper - centre, 1e-9);
        const float value = w > 0 ? static_cast<float>(height * w) : 0.0f;
        if (value != 0.0f && first < 0) first = k;
        if (first >= 0) weights.push_back(value);
      }
      while (!weights.empty() && weights.back() == 0.0f) weights.pop_back();
      b.bands[band].firstBin = std::max<int64_t>(first, 0);
      b.bands[band].weights = std::move(weights);
    }
    int64_t low = 0;
    while (low < melBands && b.centres[static_cast<size_t>(low)] < lowBandHz) ++low;
    b.lowCount = std::max<int64_t>(low, 1);
    int64_t high = 0;
    while (high < melBands - 1 && !(b.centres[static_cast<size_t>(high)] > highBandHz)) ++high;
    b.highFirst = high;
    return b;
  }();
  return bank;
}

// The periodic Hann window of 2048 points.
const std::array<float, window>& hannWindow() {
  static const std::array<float, window> w = [] {
    std::array<float, window> out{};
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * M_PI * static_cast<double>(i) /
                                                        static_cast<double>(window))));
    return out;
  }();
  return w;
}

std::string fileName(const std::filesystem::path& url) {
  return url.filename().string();
}

}  // namespace

Features Features::decode(const json::Reader& reader) {
  reader.expectObject();
  auto curve = [&](const char* key) {
    std::vector<float> out;
    for (const auto& item : reader.array(key)) out.push_back(item.asFloat());
    return out;
  };
  Features f;
  f.onset = curve("onset");
  f.low = curve("low");
  f.energy = curve("energy");
  f.seconds = reader.number("seconds");
  f.lowPower = curve("lowPower");
  f.highPower = curve("highPower");
  f.power = curve("power");
  return f;
}

json::Value Features::encode() const {
  auto curve = [](const std::vector<float>& values) {
    json::Value a = json::Value::array();
    for (const float v : values) a.push_back(json::fromFloat(v));
    return a;
  };
  json::Value v = json::Value::object();
  v["onset"] = curve(onset);
  v["low"] = curve(low);
  v["energy"] = curve(energy);
  v["seconds"] = seconds;
  v["lowPower"] = curve(lowPower);
  v["highPower"] = curve(highPower);
  v["power"] = curve(power);
  return v;
}

std::vector<float> readMono(const std::filesystem::path& url, const Progress& progress) {
  AudioFileReader reader(url, kChunkFrames);
  const AudioFileFormat format = reader.format();
  const double rate = format.sampleRate;
  const int64_t channels = format.channels;
  const int64_t length = std::max<int64_t>(format.frames, 0);
  // A damaged header (no rate, no channels) can never be converted.
  if (!(std::isfinite(rate) && rate > 0) || channels < 1 || channels > 1024)
    throw ReadError(fmt::format(fmt::runtime(T::kCannotRead), fileName(url)));
  std::unique_ptr<SampleRateConverter> converter;
  try {
    converter =
        std::make_unique<SampleRateConverter>(rate, analysisRate, static_cast<int>(channels));
  } catch (const Error&) {
    throw ReadError(fmt::format(fmt::runtime(T::kCannotRead), fileName(url)));
  }

  std::vector<float> mono;
  const double expected = static_cast<double>(length) * analysisRate / rate + 1024.0;
  mono.reserve(static_cast<size_t>(std::min(expected, static_cast<double>(kMaxReservedSamples))));

  const auto c = static_cast<size_t>(channels);
  std::vector<std::vector<float>> in(c, std::vector<float>(kChunkFrames));
  std::vector<std::vector<float>> out(c, std::vector<float>(kChunkFrames));
  std::vector<float*> inPlanes(c);
  std::vector<const float*> inFrom(c);
  std::vector<float*> outPlanes(c);
  for (size_t i = 0; i < c; ++i) {
    inPlanes[i] = in[i].data();
    outPlanes[i] = out[i].data();
  }
  const float scale = channels == 1 ? 1.0f : 1.0f / static_cast<float>(channels);
  auto append = [&](int64_t frames) {
    for (int64_t i = 0; i < frames; ++i) {
      float sum = 0;
      for (size_t ch = 0; ch < c; ++ch) sum += out[ch][static_cast<size_t>(i)];
      mono.push_back(channels == 1 ? sum : sum * scale);
    }
  };

  int64_t position = 0;
  for (;;) {
    int64_t got = 0;
    try {
      got = reader.read(position, inPlanes.data(), kChunkFrames);
    } catch (const AudioFileError&) {
      // A file that breaks off mid-way ends the stream: what was read counts.
      got = 0;
    }
    if (got <= 0) break;
    int64_t offset = 0;
    while (offset < got) {
      for (size_t ch = 0; ch < c; ++ch) inFrom[ch] = in[ch].data() + offset;
      int64_t consumed = 0;
      const int64_t made =
          converter->process(inFrom.data(), got - offset, consumed, outPlanes.data(), kChunkFrames);
      append(made);
      offset += consumed;
      if (consumed <= 0 && made <= 0) break;
    }
    position += got;
    if (progress)
      progress(static_cast<double>(position) / static_cast<double>(std::max<int64_t>(length, 1)));
  }
  for (;;) {
    int64_t consumed = 0;
    const int64_t made = converter->process(nullptr, 0, consumed, outPlanes.data(), kChunkFrames);
    if (made <= 0) break;
    append(made);
  }
  return mono;
}

Features features(const std::vector<float>& x, const Progress& progress) {
  const auto n = static_cast<int64_t>(x.size());
  Features f;
  const int64_t blocks = (n + fineBlock - 1) / fineBlock;
  f.energy.resize(static_cast<size_t>(blocks));
  for (int64_t j = 0; j < blocks; ++j) {
    const int64_t start = j * fineBlock;
    const int64_t end = std::min(n, start + fineBlock);
    float sum = 0;
    for (int64_t i = start; i < end; ++i)
      sum += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
    // A short last block is still divided by the full block length.
    f.energy[static_cast<size_t>(j)] = sum * 0.03125f;
  }
  if (n == 0) return Features::empty();
  f.seconds = static_cast<double>(n) / analysisRate;

  const MelBank& bank = melBank();
  const auto& w = hannWindow();
  const std::unique_ptr<RealFft> fft = RealFft::make(window);
  if (!fft) return f;

  const int64_t lastFrame = n / hop;  // M
  const int64_t frames = lastFrame + 1;
  std::vector<float> mel(static_cast<size_t>(frames * melBands));
  std::vector<float> power(kBins);
  float* frame = fft->input();
  const std::complex<float>* spectrum = fft->output();
  for (int64_t k = 0; k < frames; ++k) {
    const int64_t start = k * hop - window / 2;
    if (start >= 0 && start + window <= n) {
      const float* from = x.data() + start;
      for (int64_t i = 0; i < window; ++i) frame[i] = from[i] * w[static_cast<size_t>(i)];
    } else {
      for (int64_t i = 0; i < window; ++i) {
        const int64_t at = start + i;
        frame[i] =
            at >= 0 && at < n ? x[static_cast<size_t>(at)] * w[static_cast<size_t>(i)] : 0.0f;
      }
    }
    fft->run();
    // The packed real FFT this scaling was fixed with gives twice the plain
    // DFT: its squared magnitude is 4·|X_k|².
    for (int64_t b = 0; b < kBins; ++b)
      power[static_cast<size_t>(b)] = 4.0f * std::norm(spectrum[b]);
    float* row = mel.data() + k * melBands;
    for (int64_t band = 0; band < melBands; ++band) {
      const auto& filter = bank.bands[static_cast<size_t>(band)];
      const float* p = power.data() + filter.firstBin;
      float sum = 0;
      for (size_t i = 0; i < filter.weights.size(); ++i) sum += filter.weights[i] * p[i];
      row[band] = sum;
    }
    if (progress && (k + 1) % 512 == 0)
      progress(static_cast<double>(k + 1) / static_cast<double>(frames));
  }

  f.lowPower.assign(static_cast<size_t>(frames), 0.0f);
  f.highPower.assign(static_cast<size_t>(frames), 0.0f);
  f.power.assign(static_cast<size_t>(frames), 0.0f);
  float peak = 0;
  for (int64_t k = 0; k < frames; ++k) {
    const float* row = mel.data() + k * melBands;
    float lowSum = 0, highSum = 0, all = 0;
    for (int64_t band = 0; band < melBands; ++band) {
      if (band < bank.lowCount) lowSum += row[band];
      if (band >= bank.highFirst) highSum += row[band];
      all += row[band];
      peak = std::max(peak, row[band]);
    }
    f.lowPower[static_cast<size_t>(k)] = lowSum;
    f.highPower[static_cast<size_t>(k)] = highSum;
    f.power[static_cast<size_t>(k)] = all;
  }

  const float floorDB = 10.0f * std::log10(std::max(peak, 1e-10f)) - topDB;
  for (float& e : mel) e = std::max(10.0f * std::log10(std::max(e, 1e-10f)), floorDB);

  f.onset.assign(static_cast<size_t>(frames), 0.0f);
  f.low.assign(static_cast<size_t>(frames), 0.0f);
  if (n >= hop) {
    std::array<float, melBands> base{};
    base.fill(std::numeric_limits<float>::infinity());
    const int64_t baseEnd = std::min<int64_t>(lastFrame, 43);
    for (int64_t k = 1; k <= baseEnd; ++k)
      for (int64_t band = 0; band < melBands; ++band)
        base[static_cast<size_t>(band)] = std::min(base[static_cast<size_t>(band)],
                                                   mel[static_cast<size_t>(k * melBands + band)]);
    for (int64_t k = 0; k < frames; ++k) {
      float sum = 0, lowSum = 0;
      for (int64_t band = 0; band < melBands; ++band) {
        const float d = mel[static_cast<size_t>(k * melBands + band)];
        const float b = base[static_cast<size_t>(band)];
        float previous = b;
        if (k >= 1 && k <= 4)
          previous = std::max(b, mel[static_cast<size_t>((k - 1) * melBands + band)]);
        else if (k > 4)
          previous = mel[static_cast<size_t>((k - 1) * melBands + band)];
        float rise = d - previous;
        if (!(rise >= 0)) rise = 0;
        sum += rise;
        if (band < bank.lowCount) lowSum += rise;
      }
      f.onset[static_cast<size_t>(k)] = sum / static_cast<float>(melBands);
      f.low[static_cast<size_t>(k)] = lowSum / static_cast<float>(bank.lowCount);
    }
  }
  if (progress) progress(1.0);
  return f;
}

Features features(const std::filesystem::path& url, const Progress& progress) {
  const Progress reading = progress ? Progress([&](double p) { progress(0.5 * p); }) : Progress();
  const Progress computing =
      progress ? Progress([&](double p) { progress(0.5 + 0.5 * p); }) : Progress();
  return features(readMono(url, reading), computing);
}

}  // namespace tavrin::BeatAnalysis

#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "TavrinCore/platform/Lv2Host.h"
#include "TavrinCore/plugins/PluginCatalog.h"

namespace tavrin::test {

// The system's plug-ins plus the test plug-in's own folder.
inline void useTestPlugins() {
  lv2::setSearchPath(lv2::systemSearchPath() + ":" + TAVRIN_TEST_LV2_PATH);
}

// The component under which an installed plug-in is listed.
inline PluginComponent installed(const std::string& uri) {
  useTestPlugins();
  const auto info = lv2::plugin(uri);
  return info ? PluginCatalog::component(*info) : PluginComponent{};
}

inline const char* kBalance = "http://gareus.org/oss/lv2/balance";
inline const char* kLimiter = "http://gareus.org/oss/lv2/dpl#stereo";
inline const char* kAmbience = "http://drobilla.net/plugins/mda/Ambience";
inline const char* kDelay = "http://drobilla.net/plugins/mda/Delay";
inline const char* kAmp = "http://lv2plug.in/plugins/eg-amp";
inline const char* kBroken = "urn:tavrin:test:nan";

inline std::vector<float> sine(double hz, double rate, size_t frames, float amplitude,
                               size_t phase = 0) {
  std::vector<float> out(frames);
  for (size_t i = 0; i < frames; ++i)
    out[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * double(i + phase) / rate));
  return out;
}

inline std::vector<float> noise(size_t frames, uint32_t seed, float amplitude) {
  std::vector<float> out(frames);
  uint32_t x = seed;
  for (auto& v : out) {
    x = x * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
  }
  return out;
}

inline double rms(const float* v, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += double(v[i]) * v[i];
  return std::sqrt(sum / double(n));
}

}  // namespace tavrin::test

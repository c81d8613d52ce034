// Generates band loops with known beats (steady, swung, a ramp, kick on one,
// an off-beat kick, 6/8), runs our detection, aubiotrack and aubio tempo on
// each and prints the true tempo, ours and aubio's, and the beat F-measure of
// both against the generated beats (±70 ms). aubio is a reference, not the
// truth. Exits with 1 when ours falls below 0.95 or below aubio's.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TavrinCore/beats/BeatDetect.h"
#include "TavrinCore/beats/OnsetFeatures.h"
#include "tests/beats/GeneratedMusic.h"

namespace {

using namespace tavrin;
using tavrin::test::BandLoop;

std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  const char* p = text.c_str();
  char* end = nullptr;
  for (;;) {
    const double v = std::strtod(p, &end);
    if (end == p) break;
    out.push_back(v);
    p = end;
  }
  return out;
}

}  // namespace

int main() {
  struct Case {
    const char* name;
    BandLoop loop;
    double trueBPM;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, double bpm, auto&& setup) {
    BandLoop loop;
    loop.map = test::steadyMap(bpm);
    loop.seconds = 40;
    setup(loop);
    cases.push_back({name, loop, bpm});
  };
  add("steady 128", 128, [](BandLoop&) {});
  add("swung 97", 97, [](BandLoop& l) { l.swing = true; });
  add("ramp 100-110", 100, [](BandLoop& l) { l.map = test::rampMap(100, 110, 64); });
  add("kick on one", 120, [](BandLoop& l) {
    l.kick = BandLoop::Kick::firstOnly;
    l.startBeat = 2;
  });
  add("off-beat kick", 110, [](BandLoop& l) { l.kick = BandLoop::Kick::offBeat; });
  add("6/8 at 60", 60, [](BandLoop& l) {
    l.map = test::steadyMap(90, Meter{6, 8});
    l.quartersPerBeat = 1.5;
    l.beatsPerBar = 2;
    l.hatsPerBeat = 3;
  });

  const auto folder = std::filesystem::temp_directory_path() /
                      ("tavrin-compare-beats-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  int status = 0;
  std::printf("%-14s %8s %8s %8s %8s %8s\n", "loop", "true", "ours", "aubio", "F ours", "F aubio");
  for (const auto& c : cases) {
    const auto file = folder / (std::string(c.name) + ".wav");
    c.loop.write(file);
    const auto d = BeatAnalysis::detect(BeatAnalysis::features(file), c.loop.beatsPerBar);
    std::vector<double> ours;
    if (d)
      for (const auto& b : d->beats) ours.push_back(b.seconds);
    const std::vector<double> theirs =
        numbers(run("aubiotrack -i '" + file.string() + "' 2>/dev/null"));
    const std::vector<double> tempo =
        numbers(run("aubio tempo '" + file.string() + "' 2>/dev/null"));
    const auto truth = c.loop.beatTimes();
    const double fOurs = test::beatFMeasure(truth, ours);
    const double fAubio = test::beatFMeasure(truth, theirs);
    std::printf("%-14s %8.2f %8.2f %8.2f %8.3f %8.3f\n", c.name, c.trueBPM, d ? d->tempoBPM : 0.0,
                tempo.empty() ? 0.0 : tempo.front(), fOurs, fAubio);
    if (fOurs < 0.95 || fOurs < fAubio) status = 1;
  }
  std::filesystem::remove_all(folder);
  return status;
}

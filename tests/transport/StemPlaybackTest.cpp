#include <gtest/gtest.h>
#include <soxr.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include "RendererRig.h"
#include "StemFiles.h"
#include "TavrinCore/platform/audiodevice/OfflineRender.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::kRate;

constexpr int64_t kStage = 1'440'000;  // 30 s
constexpr int64_t kFire = 4800;        // output sample at which the play fires
constexpr uint32_t kChannels = 8;

TransportCommand command(TransportCommand::Kind kind, int64_t stage, int64_t fireAt) {
  TransportCommand c(kind);
  c.stageID = stage;
  c.fireAt = fireAt;
  return c;
}

std::vector<std::vector<float>> readAll(const fs::path& path) {
  AudioFileReader reader(path);
  const auto format = reader.format();
  std::vector<std::vector<float>> planes(static_cast<size_t>(format.channels),
                                         std::vector<float>(static_cast<size_t>(format.frames)));
  std::vector<float*> pointers;
  for (auto& p : planes) pointers.push_back(p.data());
  reader.read(0, pointers.data(), format.frames);
  return planes;
}

// The ring value of a source at song frame f, frame by frame from the
// placements, with the samples of each file looked up whole.
struct Expectation {
  const StemSource& source;
  std::map<const StemFile*, std::vector<std::vector<float>>> samples;
  float sample(int64_t index, int64_t frame, int c) const {
    const StemFile* file = index == 0 ? source.file.get()
                           : index <= static_cast<int64_t>(source.extras.size())
                               ? source.extras[static_cast<size_t>(index - 1)].file.get()
                               : nullptr;
    if (!file || frame < 0 || frame >= file->length()) return 0.0f;
    const auto& planes = samples.at(file);
    return planes[static_cast<size_t>(std::min<int>(c, static_cast<int>(planes.size()) - 1))]
                 [static_cast<size_t>(frame)];
  }
  float at(int64_t f, int c) const {
    for (const auto& p : source.effectivePlacements()) {
      if (f < p.songStart || f >= p.songEnd) continue;
      float v = sample(p.source, p.fileStart + (f - p.songStart), c);
      if (p.crossfade && p.crossfade->start <= f && f < p.crossfade->end) {
        const CrossfadeGains g = p.crossfade->gains(f);
        v = v * g.b;
        v += sample(p.crossfade->sourceA, p.crossfade->fileStartA + (f - p.crossfade->start), c) *
             g.a;
      }
      return v;
    }
    return 0.0f;
  }
};

TEST(StemPlayback, RealFilesEndToEndMatchPlacementsCrossfadesAndGains) {
  test::TempDir dir;
  const fs::path wav = dir / "Kick.wav";
  const fs::path aiff = dir / "Bass.aiff";
  const fs::path flac = dir / "Keys.flac";
  const fs::path caf = dir / "Pad.caf";
  test::writePulseFile(wav, AudioContainer::wav, AudioSampleFormat::pcm24, kRate, 2, 400000, 1);
  test::writePulseFile(aiff, AudioContainer::aiff, AudioSampleFormat::pcm24, kRate, 1, 400000, 2);
  test::writePulseFile(flac, AudioContainer::flac, AudioSampleFormat::pcm24, kRate, 2, 400000, 3);
  test::writePulseFile(caf, AudioContainer::caf, AudioSampleFormat::pcm24, 44100, 1, 300000, 4);
  const fs::path converted = dir / "converted";
  fs::create_directories(converted);
  const fs::path padAt48 = StemStreamer::convertedFile(caf, kRate, converted);
  const auto convertedAt = fs::last_write_time(padAt48);
  EXPECT_EQ(StemStreamer::convertedFile(caf, kRate, converted), padAt48);  // reused
  EXPECT_EQ(fs::last_write_time(padAt48), convertedAt);

  // The converted stem against a one-shot conversion of the same samples.
  const auto padIn = readAll(caf);
  const auto padOut = readAll(padAt48);
  std::vector<float> oneShot(padOut[0].size() + 64);
  size_t made = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  ASSERT_EQ(soxr_oneshot(44100, kRate, 1, padIn[0].data(), padIn[0].size(), nullptr, oneShot.data(),
                         oneShot.size(), &made, &io, &quality, nullptr),
            nullptr);
  double worst = 0;
  for (size_t i = 0; i < std::min(made, padOut[0].size()); ++i)
    worst = std::max(worst, std::abs(double(padOut[0][i]) - oneShot[i]));
  EXPECT_LT(20 * std::log10(worst + 1e-30), -120.0);

  // Kick: a region that starts before its file, a gap, a region of the extra
  // file (a muted region between them plays nothing and has no placement),
  // and an equal-power crossfade back into the own file.
  StemSource kick;
  kick.file = std::make_shared<StemFile>(wav);
  kick.extras.push_back({"Bass.aiff", std::make_shared<StemFile>(aiff), {}});
  CrossfadeSpan fade;
  fade.start = kStage + 70000;
  fade.end = kStage + 80000;
  fade.fileStartA = 100000 + 40000;
  fade.sourceA = 1;
  kick.placements = {
      {kStage - 10000, kStage + 20000, -15000, 0, std::nullopt},
      {kStage + 30000, kStage + 70000, 100000, 1, std::nullopt},
      {kStage + 70000, kStage + 400000, 200000, 0, fade},
  };
  EXPECT_NEAR(fade.gains((fade.start + fade.end) / 2).b, 0.70710678, 1e-6);
  StemSource bass;
  bass.file = std::make_shared<StemFile>(aiff);
  bass.placements = {{kStage, kStage + 400000, 0, 0, std::nullopt}};
  StemSource keys;
  keys.file = std::make_shared<StemFile>(flac);
  keys.placements = {{kStage - 1000, kStage + 400000, 1000, 0, std::nullopt}};
  StemSource pad;
  pad.file = std::make_shared<StemFile>(padAt48);
  pad.placements = {{kStage, kStage + 400000, 5000, 0, std::nullopt}};
  const std::vector<StemSource> sources = {kick, bass, keys, pad};

  // Gains as a song's mixer resolves them: Kick at −6 dB in a group at −6 dB.
  Track kickTrack;
  kickTrack.id = Uuid::random();
  kickTrack.levelDb = -6;
  TrackGroup drums;
  drums.id = Uuid::random();
  drums.levelDb = -6;
  drums.children = {TrackNode::track(kickTrack)};
  const Song song = Song::make(Uuid::random(), "S", TempoMap(), TimecodeDomain::defaultDomain(),
                               {TrackNode::group(drums)});
  const float kickGain = song.resolveGains().at(0).gain;
  EXPECT_NEAR(kickGain, 0.2512, 1e-4);
  const float gains[] = {kickGain, 1.0f, 0.5f, 1.0f};
  const int64_t routes[] = {OutputRoute::word(0, 2), OutputRoute::word(2, 1),
                            OutputRoute::word(3, 2), OutputRoute::word(5, 1)};
  // Output channel → (source, ring channel).
  const std::pair<int, int> feeds[] = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {3, 0}};

  StemStreamer streamer(kRate);
  auto program = streamer.addProgram(sources);
  for (size_t i = 0; i < 4; ++i) {
    program->gains[i]->store(gains[i]);
    program->routing[i]->store(routes[i]);
  }
  TransportRenderer renderer(kRate);
  renderer.clickGain.store(0.0f);
  renderer.guideGain.store(0.0f);
  AudioGraph graph(renderer);
  renderer.attach(&streamer);

  const auto id = streamer.stage(0, *program, kStage);
  ASSERT_TRUE(id);
  streamer.runOnce();
  ASSERT_EQ(StemStreamer::stageIDOf(streamer.stageState.load()), *id);
  ASSERT_TRUE(renderer.push(command(TransportCommand::Kind::seek, *id, -1)));
  ASSERT_TRUE(renderer.push(command(TransportCommand::Kind::play, 0, kFire)));

  std::vector<Expectation> expect;
  for (const auto& source : sources) {
    Expectation e{source, {}};
    e.samples[source.file.get()] = readAll(source.file->path());
    for (const auto& extra : source.extras)
      e.samples[extra.file.get()] = readAll(extra.file->path());
    expect.push_back(std::move(e));
  }

  audiodevice::OfflineRender offline(kRate, kChannels, 64);
  constexpr int64_t kBlock = 4800;
  const int64_t total = kFire + 380000;
  int64_t rendered = 0;
  while (rendered < total) {
    // The reader's pass between blocks; the rings must cover the next block.
    streamer.runOnce();
    const int live = static_cast<int>(streamer.liveSet.load());
    if (live >= 0) {
      const int64_t nextEnd = kStage + (rendered + kBlock - kFire);
      for (const auto& ring : streamer.set(live).rings)
        ASSERT_GE(std::min(ring->writeFrame.load(), ring->endFrame.load()),
                  std::min(nextEnd, ring->endFrame.load()));
      ASSERT_GE(streamer.liveHorizon(4).value_or(0), nextEnd);
    }
    const auto out = offline.render(graph.ioProc(), kBlock);
    for (int64_t j = 0; j < kBlock; ++j) {
      const int64_t s = rendered + j;
      for (uint32_t c = 0; c < 6; ++c) {
        const float got = out[static_cast<size_t>(j * kChannels + c)];
        float want = 0.0f;
        if (s >= kFire) {
          const auto [source, ringChannel] = feeds[c];
          want = expect[static_cast<size_t>(source)].at(kStage + (s - kFire), ringChannel) *
                 gains[source];
        }
        ASSERT_EQ(got, want) << "sample " << s << " channel " << c;
      }
    }
    rendered += kBlock;
  }
  const int live = static_cast<int>(streamer.liveSet.load());
  ASSERT_GE(live, 0);
  for (const auto& ring : streamer.set(live).rings) EXPECT_EQ(ring->underrunFrames.load(), 0);
  EXPECT_TRUE(streamer.takeErrors().empty());
}

}  // namespace
}  // namespace tavrin

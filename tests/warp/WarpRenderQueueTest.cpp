#include "TavrinCore/warp/render/WarpRenderQueue.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "TavrinCore/audio/ClickTrack.h"
#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/TimeMath.h"
#include "TavrinCore/warp/WarpCache.h"
#include "TavrinCore/warp/render/WarpEngine.h"
#include "stretch/ClickTrack.h"
#include "support/TempDir.h"
#include "warp/RenderSupport.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using Queue = WarpRenderQueue;

// A song of one track per file name, each file referenced at `rate`.
Song songOf(const std::vector<std::string>& files, double ratio, int64_t semitones,
            double rate = 48000) {
  std::vector<TrackNode> nodes;
  for (const std::string& file : files)
    nodes.push_back(TrackNode::track(Track::make(Uuid::random(), fs::path(file).stem().string(),
                                                 AudioFileRef{file, rate, 1000, 2})));
  Song song = Song::make(Uuid::random(), "Song", TempoMap(), TimecodeDomain::defaultDomain(),
                         std::move(nodes));
  song.warp = Warp::make(ratio, semitones);
  return song;
}

void setMilliseconds(const fs::path& file, int64_t ms) {
  const auto sys = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms));
  fs::last_write_time(file, std::chrono::file_clock::from_sys(sys));
}

std::vector<std::string> cacheEntries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(WarpCache::folder(folder), ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A queue on a manual clock and main queue, with what it reports recorded.
struct Harness {
  ManualHostClock clock;
  MainQueue main{clock};
  std::vector<std::string> lines;
  std::vector<std::pair<Uuid, fs::path>> ready;
  std::unique_ptr<Queue> queue;

  explicit Harness(const fs::path& base, Queue::Options options = {})
      : conversionPath(base / "conversions") {
    if (!options.makeConversionFolder) {
      const fs::path path = conversionPath;
      options.makeConversionFolder = [path] {
        fs::create_directories(path);
        return path;
      };
    }
    queue = std::make_unique<Queue>(main, clock, std::move(options));
    queue->log = [this](const std::string& line) { lines.push_back(line); };
    queue->onReady = [this](const Uuid& id, const fs::path& folder) {
      ready.emplace_back(id, folder);
    };
  }
  // Lets the worker run out and the main thread take up its posts.
  void settle() {
    queue->waitForWorker();
    main.runDue();
  }
  fs::path conversions() const { return conversionPath; }

  fs::path conversionPath;
};

// Holds a stand-in render on the worker until the test lets it go.
class Gate {
 public:
  void arrive() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    wake_.notify_all();
    wake_.wait(lock, [this] { return released_; });
  }
  // Marks the gate passed without holding (a render that ended before it
  // reached the gate), so a test never waits for ever.
  void pass() {
    std::lock_guard lock(mutex_);
    arrived_ = true;
    wake_.notify_all();
  }
  void waitArrived() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return arrived_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool arrived_ = false;
  bool released_ = false;
};

TEST(WarpRenderQueue, RendersClicksAndPitchIntoTheCache) {
  test::TempDir dir;
  const double rate = 48000;
  const TempoMap map({{0, 120.0, std::nullopt, std::nullopt}}, {{0, {4, 4}}});
  const auto beats = ClickTrack::render(map, rate, 10.0, dir / "Click.wav");
  const int64_t length = static_cast<int64_t>(10 * rate);
  test::writeSine(dir / "Keys.wav", 1000, length, rate);
  Song song = songOf({"Click.wav", "Keys.wav"}, 1.25, 2);

  Harness h(dir.path());
  h.queue->request(song, dir.path(), rate);
  EXPECT_TRUE(h.queue->isPreparing(song.id));
  h.settle();
  EXPECT_EQ(h.lines,
            std::vector<std::string>{"Tempo and pitch: \u201cSong\u201d prepared (2 files)"});
  ASSERT_EQ(h.ready.size(), 1u);
  EXPECT_EQ(h.ready[0].second, dir.path());
  EXPECT_FALSE(h.queue->isPreparing(song.id));
  EXPECT_TRUE(WarpCache::isPrepared(song, dir.path(), rate));
  EXPECT_TRUE(WarpCache::stale(song, dir.path(), rate).empty());

  const WarpTime time = WarpTime::make(1.25, std::vector<WarpTime::Ramp>{});
  const int64_t expected = timemath::roundedInt64(static_cast<double>(length) / 1.25);
  for (const WarpRender& r :
       WarpCache::missing(songOf({"Click.wav", "Keys.wav"}, 1.25, 2), dir.path(), 44100)) {
    const fs::path file = *WarpCache::existing(r, dir.path(), rate);
    const test::Audio out = test::readAudio(file);
    ASSERT_EQ(out.format.frames, expected) << r.path;
    ASSERT_EQ(out.format.sampleRate, rate);
    if (r.path == "Click.wav") {
      // A click is not transposed; every beat lands where the warp time
      // plays it.
      EXPECT_EQ(r.conform.semitones, 0);
      const auto found = test::onsets(out.planes[0].data(), out.format.frames, 0.1f, 4000);
      ASSERT_EQ(found.size(), beats.size());
      for (size_t i = 0; i < beats.size(); ++i)
        EXPECT_NEAR(static_cast<double>(found[i]),
                    time.played(static_cast<double>(beats[i].frame) / rate) * rate, 64)
            << "beat " << i;
    } else {
      EXPECT_EQ(r.conform.semitones, 2);
      const double found = test::peakFrequency(out.planes[1], 100000, 65536, rate);
      EXPECT_NEAR(test::cents(found, 1000 * std::pow(2.0, 2.0 / 12)), 0, 2) << found;
    }
  }
}

TEST(WarpRenderQueue, ReusesUnchangedRendersAndRendersAgainOnAnyChange) {
  test::TempDir dir;
  test::writeSine(dir / "Keys.wav", 440, 9600, 48000);
  setMilliseconds(dir / "Keys.wav", 1000);
  Harness h(dir.path());
  Song song = songOf({"Keys.wav"}, 1.1, 1);
  h.queue->request(song, dir.path(), 48000);
  h.settle();
  const auto first = cacheEntries(dir.path());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(h.lines.back(), "Tempo and pitch: \u201cSong\u201d prepared (1 file)");

  // Unchanged: nothing queued, ready only after the request has returned.
  h.ready.clear();
  h.queue->request(song, dir.path(), 48000);
  EXPECT_TRUE(h.ready.empty());
  EXPECT_FALSE(h.queue->running());
  EXPECT_TRUE(h.queue->waiting().empty());
  EXPECT_FALSE(h.queue->isPreparing(song.id));
  h.main.runDue();
  ASSERT_EQ(h.ready.size(), 1u);
  EXPECT_EQ(h.ready[0].first, song.id);
  EXPECT_EQ(cacheEntries(dir.path()), first);

  struct Change {
    const char* name;
    std::function<void(Song&)> apply;
  };
  const Change changes[] = {
      {"source touched", [&](Song&) { setMilliseconds(dir / "Keys.wav", 2000); }},
      {"ratio", [](Song& s) { s.warp = Warp::make(0.9, 1); }},
      {"pitch", [](Song& s) { s.warp = Warp::make(0.9, -3); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const auto before = cacheEntries(dir.path());
    c.apply(song);
    ASSERT_FALSE(WarpCache::isPrepared(song, dir.path(), 48000));
    h.queue->request(song, dir.path(), 48000);
    h.settle();
    EXPECT_TRUE(WarpCache::isPrepared(song, dir.path(), 48000));
    // The earlier file is now stale, never rewritten.
    const auto stale = WarpCache::stale(song, dir.path(), 48000);
    EXPECT_EQ(stale.size(), before.size());
    EXPECT_EQ(cacheEntries(dir.path()).size(), before.size() + 1);
  }
}

TEST(WarpRenderQueue, ACancelMidRenderLeavesNoFileBehind) {
  test::TempDir dir;
  test::writeSine(dir / "Keys.wav", 440, 480000, 48000);
  auto gate = std::make_shared<Gate>();
  Queue::Options options;
  options.renderFunction = [gate](const WarpRender& r, const Queue::Job& job,
                                  const Queue::ConversionFolder& folder,
                                  const Queue::Cancelled& cancelled, const Queue::Progress&) {
    bool first = true;
    try {
      Queue::render(r, job, folder, cancelled, [&](double) {
        if (first) gate->arrive();
        first = false;
      });
    } catch (...) {
      gate->pass();
      throw;
    }
    gate->pass();
  };
  Harness h(dir.path(), options);
  Song song = songOf({"Keys.wav"}, 1.2, 0);
  h.queue->request(song, dir.path(), 48000);
  gate->waitArrived();
  const fs::path target = *WarpCache::url(dir / "Keys.wav", dir.path(), 48000,
                                          WarpCache::missing(song, dir.path(), 48000)[0].conform);
  EXPECT_TRUE(fs::exists(target.string() + ".partial"));
  h.queue->cancel(song.id);
  EXPECT_FALSE(h.queue->isPreparing(song.id));
  gate->release();
  h.settle();
  EXPECT_TRUE(cacheEntries(dir.path()).empty());
  EXPECT_TRUE(h.lines.empty());
  EXPECT_TRUE(h.ready.empty());
  EXPECT_TRUE(h.queue->failures->empty());
  EXPECT_FALSE(h.queue->isPreparing(song.id));
  EXPECT_FALSE(h.queue->running());
}

TEST(WarpRenderQueue, ConvertsASourceAtAnotherRateFirst) {
  test::TempDir dir;
  test::writeSine(dir / "Slow.wav", 440, 44100, 44100);
  test::writeSine(dir / "Fast.wav", 440, 48000, 48000);
  Harness h(dir.path());
  Song song = songOf({"Slow.wav", "Fast.wav"}, 0.8, 0);
  h.queue->request(song, dir.path(), 48000);
  h.settle();
  ASSERT_TRUE(WarpCache::isPrepared(song, dir.path(), 48000)) << ::testing::PrintToString(h.lines);
  // Only the 44.1 kHz source went through the conversion folder.
  std::vector<fs::path> converted;
  for (const auto& entry : fs::directory_iterator(h.conversions()))
    converted.push_back(entry.path());
  ASSERT_EQ(converted.size(), 1u);
  EXPECT_EQ(converted[0].filename().string().substr(0, 11), "Slow-48000-");
  for (const WarpRender& r : WarpCache::missing(song, dir.path(), 44100)) {
    const auto format = probeAudioFormat(*WarpCache::existing(r, dir.path(), 48000));
    EXPECT_EQ(format.sampleRate, 48000);
    EXPECT_EQ(format.frames, timemath::roundedInt64(48000 / 0.8)) << r.path;
  }
}

TEST(WarpRenderQueue, WithoutAPrivateFolderAConversionFailsClearly) {
  test::TempDir dir;
  test::writeSine(dir / "Slow.wav", 440, 4410, 44100);
  Queue::Options options;
  options.makeConversionFolder = []() -> fs::path { throw Error("no private base"); };
  Harness h(dir.path(), options);
  Song song = songOf({"Slow.wav"}, 1.1, 0);
  h.queue->request(song, dir.path(), 48000);
  h.settle();
  ASSERT_EQ(h.lines.size(), 1u);
  EXPECT_EQ(
      h.lines[0],
      "Tempo and pitch: \u201cSong\u201d could not be prepared \u2014 Slow.wav: Cannot convert "
      "Slow.wav to 48000 Hz: no private temporary folder (no private base); it plays as "
      "recorded");
  EXPECT_EQ(h.queue->failures->at(song.id),
            "Slow.wav: Cannot convert Slow.wav to 48000 Hz: no private temporary folder (no "
            "private base)");
  EXPECT_TRUE(h.ready.empty());
  EXPECT_FALSE(h.queue->isPreparing(song.id));
  // Never the predictable name in the shared temporary folder.
  EXPECT_FALSE(
      fs::exists(fs::temp_directory_path() / ("Tavrin-warp-" + std::to_string(::getpid()))));
}

TEST(WarpRenderQueue, RefusesUnusableValuesBeforeReadingAnything) {
  test::TempDir dir;
  const double nan = std::nan("");
  struct Case {
    const char* name;
    double rate;
    WarpPlan::Conform conform;
  };
  WarpPlan::Conform farRamp = WarpPlan::Conform::make(1.0, 0, WarpTime::Ramp{1.1, 1e300, 2e300});
  WarpPlan::Conform farStep = WarpPlan::Conform::make(1.1, 0);
  farStep.pitchSteps = {{INFINITY, 1}};
  const Case cases[] = {
      {"rate not a number", nan, WarpPlan::Conform::make(1.1, 0)},
      {"rate zero", 0, WarpPlan::Conform::make(1.1, 0)},
      {"ratio not a number", 48000, WarpPlan::Conform::make(nan, 0)},
      {"ratio negative", 48000, WarpPlan::Conform::make(-1, 0)},
      {"pitch not a number", 48000, WarpPlan::Conform::make(1.1, nan)},
      {"ramp beyond any song", 48000, farRamp},
      {"pitch step at infinity", 48000, farStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WarpPlan::Conform conform = c.conform;
    if (std::string(c.name) == "ratio not a number" || std::string(c.name) == "ratio negative")
      conform.ratio = c.name[6] == 'n' ? nan : -1;  // past the constructor's clamping
    const auto job = Queue::Job::make(Uuid::random(), "Song", dir.path(), c.rate,
                                      {WarpRender{"Missing.wav", conform}});
    try {
      Queue::render(job.renders[0], job, {}, {}, {});
      ADD_FAILURE() << "rendered";
    } catch (const Error& error) {
      EXPECT_NE(std::string(error.what()).find("cannot be rendered"), std::string::npos)
          << error.what();
    }
    EXPECT_FALSE(fs::exists(WarpCache::folder(dir.path())));
  }
}

// Edge cases of the queue itself, with stand-in renders on one thread.
struct StandIn {
  std::mutex mutex;
  std::vector<std::string> rendered;
  std::function<void(const WarpRender&, const Queue::Progress&, const Queue::Cancelled&)> body;

  Queue::Options options() {
    Queue::Options o;
    o.renderThreads = 1;
    o.renderFunction = [this](const WarpRender& r, const Queue::Job&,
                              const Queue::ConversionFolder&, const Queue::Cancelled& cancelled,
                              const Queue::Progress& progress) {
      {
        std::lock_guard lock(mutex);
        rendered.push_back(r.path);
      }
      if (body) body(r, progress, cancelled);
    };
    return o;
  }
};

TEST(WarpRenderQueue, RequestsWhileAJobRuns) {
  test::TempDir dir;
  StandIn standIn;
  auto gate = std::make_shared<Gate>();
  // Like a real render, it stops at its next block once cancelled.
  standIn.body = [gate](const WarpRender&, const Queue::Progress&,
                        const Queue::Cancelled& cancelled) {
    gate->arrive();
    if (cancelled()) throw RenderCancelled();
  };
  Harness h(dir.path(), standIn.options());
  Song song = songOf({"A.wav"}, 1.1, 0);
  Song other = songOf({"B.wav"}, 1.1, 0);
  h.queue->request(song, dir.path(), 48000);
  gate->waitArrived();
  EXPECT_EQ(h.queue->progress->at(song.id), 0);

  // The same request again: nothing more to do.
  h.queue->request(song, dir.path(), 48000);
  EXPECT_TRUE(h.queue->waiting().empty());
  EXPECT_EQ(h.queue->running()->rate, 48000);

  // Another song waits behind it.
  h.queue->request(other, dir.path(), 48000);
  ASSERT_EQ(h.queue->waiting().size(), 1u);

  // Another rate: the running job is cancelled and a new one queued behind
  // the other song, with the progress entry kept.
  auto p = *h.queue->progress;
  p[song.id] = 0.4;
  h.queue->progress.set(p);
  h.queue->request(song, dir.path(), 44100);
  ASSERT_EQ(h.queue->waiting().size(), 2u);
  EXPECT_EQ(h.queue->waiting()[0].songID, other.id);
  EXPECT_EQ(h.queue->waiting()[1].rate, 44100);
  EXPECT_EQ(h.queue->progress->at(song.id), 0.4);
  gate->release();
  h.settle();  // the cancelled job ends: the entry stays, its song waits
  EXPECT_TRUE(h.queue->isPreparing(song.id));
  EXPECT_TRUE(h.lines.empty());
  for (int i = 0; i < 2; ++i) h.settle();
  EXPECT_EQ(h.lines.size(), 2u);
  EXPECT_EQ(standIn.rendered, (std::vector<std::string>{"A.wav", "B.wav", "A.wav"}));
  EXPECT_TRUE(h.queue->progress->empty());
  EXPECT_TRUE(h.queue->waitUntilIdle(0));
}

TEST(WarpRenderQueue, FailuresAndCancelsOfSongs) {
  test::TempDir dir;
  StandIn standIn;
  standIn.body = [](const WarpRender& r, const Queue::Progress&, const Queue::Cancelled&) {
    if (r.path == "B.wav") throw Error("disk full");
  };
  Harness h(dir.path(), standIn.options());
  Song song = songOf({"A.wav", "B.wav", "C.wav"}, 1.1, 0);
  h.queue->request(song, dir.path(), 48000);
  h.settle();
  // The failing second render ends the job: the third is never tried.
  EXPECT_EQ(standIn.rendered, (std::vector<std::string>{"A.wav", "B.wav"}));
  EXPECT_EQ(h.queue->failures->at(song.id), "B.wav: disk full");
  EXPECT_EQ(h.lines,
            std::vector<std::string>{"Tempo and pitch: \u201cSong\u201d could not be "
                                     "prepared \u2014 B.wav: disk full; it plays as recorded"});
  EXPECT_TRUE(h.ready.empty());
  EXPECT_FALSE(h.queue->isPreparing(song.id));

  // Cancelling a song without a job leaves its failure alone.
  h.queue->cancel(song.id);
  EXPECT_EQ(h.queue->failures->count(song.id), 1u);

  // A request clears it, even one that finds nothing missing.
  Song identity = song;
  identity.warp = Warp::identity();
  h.queue->request(identity, dir.path(), 48000);
  EXPECT_TRUE(h.queue->failures->empty());
  h.main.runDue();
  EXPECT_EQ(h.ready.size(), 1u);
}

TEST(WarpRenderQueue, ProgressIsThrottledAndStalePostsAreDropped) {
  test::TempDir dir;
  StandIn standIn;
  Harness* harness = nullptr;
  // Render i reports half its work; the second does so 0.3 s later than the
  // first, the third at once after the second.
  standIn.body = [&](const WarpRender& r, const Queue::Progress& progress,
                     const Queue::Cancelled&) {
    if (r.path == "B.wav") harness->clock.advanceSeconds(0.3);
    progress(0.5);
  };
  Harness h(dir.path(), standIn.options());
  harness = &h;
  std::vector<double> seen;
  Subscription sub = h.queue->progress.subscribe([&](const std::map<Uuid, double>& p) {
    if (!p.empty()) seen.push_back(p.begin()->second);
  });
  Song song = songOf({"A.wav", "B.wav", "C.wav"}, 1.1, 0);
  h.queue->request(song, dir.path(), 48000);
  h.settle();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], 0);
  EXPECT_DOUBLE_EQ(seen[1], 0.5 / 3);  // the first post of a job goes through
  EXPECT_DOUBLE_EQ(seen[2], 0.5);      // (1 + 0.5) / 3
  EXPECT_EQ(h.queue->progressPosts(), 2);
  EXPECT_TRUE(h.queue->progress->empty());

  // A post of a job that has been cancelled does not bring its entry back.
  auto gate = std::make_shared<Gate>();
  standIn.body = [gate](const WarpRender&, const Queue::Progress& progress,
                        const Queue::Cancelled&) {
    gate->arrive();
    progress(0.7);
  };
  Song later = songOf({"D.wav"}, 1.1, 0);
  h.queue->request(later, dir.path(), 48000);
  gate->waitArrived();
  EXPECT_FALSE(h.queue->waitUntilIdle(0));
  h.queue->cancel(later.id);
  gate->release();
  h.settle();
  EXPECT_FALSE(h.queue->isPreparing(later.id));
  EXPECT_EQ(h.queue->progressPosts(), 2);
  EXPECT_TRUE(h.queue->waitUntilIdle(0));
}

TEST(WarpRenderQueue, SourcesRenderSideBySideWithTheOrderOfOneAfterAnother) {
  test::TempDir dir;
  for (const char* name : {"A.wav", "B.wav", "C.wav", "D.wav"})
    test::writeSine(dir / name, 440, 4800, 48000);
  Queue::Options options;
  options.renderThreads = 3;
  // The second source fails; the first still lands in the cache.
  options.renderFunction = [](const WarpRender& r, const Queue::Job& job,
                              const Queue::ConversionFolder& folder,
                              const Queue::Cancelled& cancelled, const Queue::Progress& progress) {
    if (r.path == "B.wav") throw Error("unreadable");
    Queue::render(r, job, folder, cancelled, progress);
  };
  Harness h(dir.path(), options);
  Song song = songOf({"A.wav", "B.wav", "C.wav", "D.wav"}, 1.1, 0);
  h.queue->request(song, dir.path(), 48000);
  h.settle();
  EXPECT_EQ(h.queue->failures->at(song.id), "B.wav: unreadable");
  const auto left = WarpCache::missing(song, dir.path(), 48000);
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](auto& r) { return r.path == "A.wav"; }), 0);

  // Without the failure every source is rendered, once.
  Harness clean(dir.path());
  Song other = songOf({"A.wav", "B.wav", "C.wav", "D.wav"}, 0.95, 0);
  clean.queue->request(other, dir.path(), 48000);
  clean.settle();
  EXPECT_EQ(clean.lines,
            std::vector<std::string>{"Tempo and pitch: \u201cSong\u201d prepared (4 files)"});
  EXPECT_TRUE(WarpCache::isPrepared(other, dir.path(), 48000));
}

}  // namespace
}  // namespace tavrin

#include "TavrinCore/platform/audiodevice/SoundServers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"
#include "TavrinCore/platform/audiodevice/AudioInputTap.h"
#include "TavrinCore/platform/audiodevice/SystemDeviceLayer.h"
#include "support/ListenFile.h"
#include "support/TempDir.h"

extern char** environ;

// JACK's client library (jack1) leaks its port lists when the server shuts a
// client down; that is what the JACK test does on purpose.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjack.so\n";
}

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The sound server and the streams run in real time: these waits are
// bounded polls of what a real server does, never open-ended.
bool waitFor(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::optional<fs::path> findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A private sound server started as a child process, its output in a log
// file, killed when the test ends.
class ChildServer {
 public:
  ChildServer(const fs::path& program, const std::vector<std::string>& args, const fs::path& log) {
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!waitFor(2000ms, [this] { return exited(); })) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  bool started() const { return pid_ > 0; }
  // Reaps the child when it has ended.
  bool exited() {
    if (pid_ <= 0) return true;
    if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }
  // The server is stopped and reaped; this returns once it has ended.
  void stopNow() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Energy at one frequency (Goertzel), relative to the block's whole energy:
// near 1 for a clean tone at that frequency.
double toneShare(const float* samples, size_t count, double frequency, double rate) {
  const double w = 2 * M_PI * frequency / rate;
  const double coefficient = 2 * std::cos(w);
  double s1 = 0, s2 = 0, energy = 0;
  for (size_t i = 0; i < count; ++i) {
    const double s = samples[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s;
    energy += static_cast<double>(samples[i]) * samples[i];
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return energy > 0 ? 2 * power / (static_cast<double>(count) * energy) : 0;
}

// What the tap hands over, kept without allocating (it runs on the IO
// thread); the main side reads up to `written`.
struct Capture {
  explicit Capture(size_t frames) : samples(frames, 0.0f) {}
  std::vector<float> samples;
  std::atomic<size_t> written{0};
  AudioInputTap::Handler handler() {
    return [this](const float* s, int64_t frames, int64_t, uint64_t) {
      size_t at = written.load(std::memory_order_relaxed);
      for (int64_t k = 0; k < frames && at < samples.size(); ++k) samples[at++] = s[k];
      written.store(at, std::memory_order_release);
    };
  }
  // Whether the last 100 ms captured hold the tone.
  bool holdsTone(double frequency, double rate) const {
    const size_t end = written.load(std::memory_order_acquire);
    const size_t block = static_cast<size_t>(rate / 10);
    if (end < block) return false;
    const float* start = samples.data() + (end - block);
    double energy = 0;
    for (size_t i = 0; i < block; ++i) energy += static_cast<double>(start[i]) * start[i];
    const double rms = std::sqrt(energy / static_cast<double>(block));
    return rms > 0.1 && toneShare(start, block, frequency, rate) > 0.9;
  }
};

// A sine on every output channel. Runs on the IO thread.
struct Sine {
  double frequency = 1000;
  double rate = 48000;
  std::atomic<int64_t> frame{0};
  audiodevice::IOProc proc() {
    return [this](const audiodevice::AudioBufferList*, audiodevice::AudioBufferList* output,
                  const audiodevice::AudioTimeStamp&, uint32_t frames) {
      for (uint32_t b = 0; b < output->count; ++b) {
        auto& buffer = output->buffers[b];
        for (uint32_t k = 0; k < frames; ++k) {
          const float s =
              0.5f * static_cast<float>(std::sin(2 * M_PI * frequency *
                                                 static_cast<double>(frame.load() + k) / rate));
          for (uint32_t c = 0; c < buffer.numberChannels; ++c)
            buffer.data[k * buffer.numberChannels + c] = s;
        }
      }
      frame += frames;
    };
  }
};

const AudioDeviceControl::Device* findDevice(const std::vector<AudioDeviceControl::Device>& list,
                                             const std::string& uid) {
  for (const auto& d : list)
    if (d.id == uid) return &d;
  return nullptr;
}

// A private PulseAudio server with one null sink, reached only through its
// own runtime folder, so a desktop's own server is never touched.
class PulseServerTest : public testing::Test {
 protected:
  static constexpr const char* kSinkUID = "pulse:tavrin_test";
  static constexpr const char* kMonitorUID = "pulse:tavrin_test.monitor";

  void SetUp() override {
    program_ = findProgram("pulseaudio");
    if (!program_)
      GTEST_SKIP() << "pulseaudio is not installed: the sound-server path is not tested";
    // A socket's path holds at most 107 bytes, so the server's runtime
    // folder is a short private one (mode 0700, unguessable name).
    std::string pattern = (fs::temp_directory_path() / "tavrin-pulse-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    runtime_ = pattern;
    fs::create_directories(runtime_ / "pulse");
    fs::permissions(runtime_ / "pulse", fs::perms::owner_all, fs::perm_options::replace);
    env_.emplace_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime_.string()));
    env_.emplace_back(std::make_unique<ScopedEnv>("PULSE_RUNTIME_PATH", (runtime_ / "pulse")));
    env_.emplace_back(std::make_unique<ScopedEnv>("PULSE_SERVER",
                                                  "unix:" + (runtime_ / "pulse/native").string()));
    // The server keeps its cookie and settings in the test's folder.
    env_.emplace_back(std::make_unique<ScopedEnv>("HOME", dir_.path().string()));
    // While starting, after its socket exists, the server looks for a
    // session bus; one that is slow to answer would hold it there. The
    // private server has none.
    env_.emplace_back(std::make_unique<ScopedEnv>(
        "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime_ / "no-session-bus").string()));
    startServer();
  }

  // Whether the server answers with its sink: the socket file appears when
  // the server binds it, before it listens and before its main loop runs, so
  // a list read as soon as the file exists may come back empty.
  static bool answers() {
    for (const auto& port : audiodevice::listServerPorts(audiodevice::Backend::pulse))
      if (port.uid == kSinkUID) return true;
    return false;
  }

  void startServer() {
    fs::remove(runtime_ / "pulse/native");
    server_ = std::make_unique<ChildServer>(
        *program_,
        std::vector<std::string>{"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                                 "--use-pid-file=no", "--log-target=stderr", "-L",
                                 "module-null-sink sink_name=tavrin_test rate=48000 "
                                 "sink_properties=device.description=Tavrin_Test_Sink",
                                 // The socket lies in a folder only this user can enter.
                                 "-L", "module-native-protocol-unix auth-anonymous=1"},
        dir_.path() / "pulseaudio.log");
    ASSERT_TRUE(server_->started()) << "pulseaudio could not be started";
    const bool up = waitFor(10000ms, [this] { return server_->exited() || answers(); });
    ASSERT_TRUE(up && !server_->exited()) << "pulseaudio did not come up:\n"
                                          << readText(dir_.path() / "pulseaudio.log");
  }

  void TearDown() override {
    AudioDeviceControl::useLayer(nullptr);
    server_.reset();
    std::error_code ignored;
    if (!runtime_.empty()) fs::remove_all(runtime_, ignored);
  }

  test::TempDir dir_;
  std::optional<fs::path> program_;
  fs::path runtime_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  std::unique_ptr<ChildServer> server_;
};

TEST_F(PulseServerTest, ListsTheServersDevicesNextToTheNullDevice) {
  audiodevice::SystemDeviceLayer layer(SystemHostClock::shared(), {true, false, false});
  AudioDeviceControl::useLayer(&layer);
  const auto devices = AudioDeviceControl::allDevices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices.front().id, "tavrin.null");

  const auto* sink = findDevice(devices, kSinkUID);
  const auto* monitor = findDevice(devices, kMonitorUID);
  ASSERT_NE(sink, nullptr);
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(sink->name, "Tavrin_Test_Sink");
  EXPECT_EQ(monitor->name, "Monitor of Tavrin_Test_Sink");
  EXPECT_EQ(sink->outputChannels, 2);
  EXPECT_EQ(sink->inputChannels, 0);
  EXPECT_EQ(monitor->inputChannels, 2);
  EXPECT_EQ(monitor->outputChannels, 0);
  // The sink's own rate, and the rates the server resamples from.
  EXPECT_EQ(AudioDeviceControl::sampleRate(sink->deviceID), 48000);
  const auto rates = AudioDeviceControl::availableSampleRates(sink->deviceID);
  EXPECT_NE(std::find(rates.begin(), rates.end(), 44100.0), rates.end());
  EXPECT_NE(std::find(rates.begin(), rates.end(), 48000.0), rates.end());
  EXPECT_EQ(AudioDeviceControl::ioBufferSize(sink->deviceID), 512u);
  const auto range = AudioDeviceControl::ioBufferRange(sink->deviceID);
  EXPECT_EQ(range.lower, 32u);
  EXPECT_EQ(range.upper, 8192u);
  EXPECT_THROW(AudioDeviceControl::setSampleRate(44100.5, sink->deviceID),
               AudioDeviceControl::DeviceError);

  // Ids never collide, and the sound server's are told apart by their prefix.
  std::set<std::string> uids;
  for (const auto& d : devices) EXPECT_TRUE(uids.insert(d.id).second) << d.id;
  // With no other sound card, the server's default sink is the default output.
  bool anyCard = false;
  for (const auto& d : devices) anyCard |= d.id.rfind("hw:", 0) == 0 && d.outputChannels > 0;
  if (!anyCard) {
    EXPECT_EQ(AudioDeviceControl::outputDeviceID(0), sink->deviceID);
  }

  // The same device after the list is read again, under the same id.
  layer.checkDeviceList();
  EXPECT_EQ(AudioDeviceControl::device(kSinkUID), *sink);
}

TEST_F(PulseServerTest, PlaysThroughTheSinkAndHearsItOnTheMonitorUntilTheServerDies) {
  audiodevice::SystemDeviceLayer layer(SystemHostClock::shared(), {true, false, false});
  AudioDeviceControl::useLayer(&layer);
  const auto sink = AudioDeviceControl::device(kSinkUID);
  const auto monitor = AudioDeviceControl::device(kMonitorUID);
  ASSERT_TRUE(sink && monitor);
  AudioDeviceControl::setSampleRate(48000, sink->deviceID);
  AudioDeviceControl::setSampleRate(48000, monitor->deviceID);
  AudioDeviceControl::setIOBufferSize(256, sink->deviceID);
  AudioDeviceControl::setIOBufferSize(256, monitor->deviceID);

  int listChanges = 0;
  auto token = AudioDeviceControl::observeDeviceList([&] { ++listChanges; });

  Sine sine;
  auto output = layer.find(sink->deviceID);
  ASSERT_NE(output, nullptr);
  int proc = 0;
  ASSERT_EQ(output->createIOProc(sine.proc(), proc), 0);
  ASSERT_EQ(output->startIOProc(proc), 0);

  Capture capture(48000 * 10);
  AtomicInt64 channel(1);
  AudioInputTap tap(monitor->deviceID, channel, capture.handler());
  EXPECT_EQ(tap.channelCount(), 2);
  EXPECT_EQ(tap.sampleRate(), 48000);
  tap.start();

  // A fresh null sink plays out a long block of silence before it takes
  // what a new stream sends; the tone arrives within a few seconds.
  const bool heard = waitFor(6000ms, [&] { return capture.holdsTone(1000, 48000); });
  // Half a second more, for a person to listen to.
  const size_t at = capture.written.load();
  waitFor(2000ms, [&] { return capture.written.load() >= at + 24000; });
  test::writeListenFile(
      "pulse-monitor-1kHz",
      {{capture.samples.begin(),
        capture.samples.begin() + static_cast<std::ptrdiff_t>(capture.written.load())}},
      48000);
  ASSERT_TRUE(heard) << "no 1 kHz tone on the monitor after " << capture.written.load()
                     << " captured frames, " << tap.callbacks().load() << " callbacks";
  EXPECT_FALSE(capture.holdsTone(1500, 48000));

  // The server dies mid-stream: both devices go away, their streams stop,
  // and every request answers as the hardware would for a device that is gone.
  server_->stopNow();
  const bool gone = waitFor(3000ms, [&] {
    return AudioDeviceControl::channelCount(sink->deviceID, AudioDeviceControl::Scope::output) ==
               0 &&
           AudioDeviceControl::channelCount(monitor->deviceID, AudioDeviceControl::Scope::input) ==
               0;
  });
  ASSERT_TRUE(gone) << "the streams did not notice the server's end";
  try {
    AudioDeviceControl::sampleRate(sink->deviceID);
    ADD_FAILURE() << "a gone device answered its rate";
  } catch (const AudioDeviceControl::DeviceError& e) {
    EXPECT_STREQ(e.what(), "Could not read device sample rate (-19)");
  }
  try {
    AudioDeviceControl::setIOBufferSize(512, monitor->deviceID);
    ADD_FAILURE() << "a gone device took a buffer size";
  } catch (const AudioDeviceControl::DeviceError& e) {
    EXPECT_STREQ(e.what(), "Device refused an IO buffer of 512 frames (-19)");
  }
  // The list, read again, no longer holds the server's devices; the null
  // device stays first, and the listeners hear of the change.
  layer.checkDeviceList();
  EXPECT_GE(listChanges, 1);
  const auto devices = AudioDeviceControl::allDevices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices.front().id, "tavrin.null");
  for (const auto& d : devices) EXPECT_NE(d.id.rfind("pulse:", 0), 0u) << d.id;
  EXPECT_FALSE(AudioDeviceControl::device(kSinkUID));

  // Stopping after the end returns at once.
  tap.stop();
  EXPECT_EQ(output->stopIOProc(proc), 0);
  EXPECT_EQ(output->destroyIOProc(proc), 0);

  // The server comes back: its devices are listed again under their old ids.
  startServer();
  layer.checkDeviceList();
  const auto again = AudioDeviceControl::device(kSinkUID);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->deviceID, sink->deviceID);
  EXPECT_EQ(AudioDeviceControl::sampleRate(again->deviceID), 48000);
}

// A private JACK server with the dummy driver, under a server name of its
// own, so a desktop's JACK is never touched.
class JackServerTest : public testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    // libjack's own client thread crashes under ThreadSanitizer's thread start.
    GTEST_SKIP() << "the JACK client library does not run under ThreadSanitizer";
#endif
    program_ = findProgram("jackd");
    if (!program_) GTEST_SKIP() << "jackd is not installed: the JACK path is not tested";
    // A server killed hard leaves its name taken: each start has its own.
    static int starts = 0;
    const std::string name =
        "tavrin-test-" + std::to_string(::getpid()) + "-" + std::to_string(++starts);
    env_ = std::make_unique<ScopedEnv>("JACK_DEFAULT_SERVER", name);
    // JACK must not start a server of its own when a client finds none.
    noStart_ = std::make_unique<ScopedEnv>("JACK_NO_START_SERVER", "1");
    server_ = std::make_unique<ChildServer>(
        *program_, std::vector<std::string>{"-n", name, "-d", "dummy", "-r", "48000", "-p", "256"},
        dir_.path() / "jackd.log");
    ASSERT_TRUE(server_->started()) << "jackd could not be started";
    const bool up = waitFor(5000ms, [this] {
      return !audiodevice::listServerPorts(audiodevice::Backend::jack).empty() || server_->exited();
    });
    ASSERT_TRUE(up && !server_->exited()) << "jackd did not come up:\n"
                                          << readText(dir_.path() / "jackd.log");
  }
  void TearDown() override {
    AudioDeviceControl::useLayer(nullptr);
    server_.reset();
  }

  test::TempDir dir_;
  std::optional<fs::path> program_;
  std::unique_ptr<ScopedEnv> env_, noStart_;
  std::unique_ptr<ChildServer> server_;
};

TEST_F(JackServerTest, ListsAndStreamsTheServersClientsUntilTheServerStops) {
  audiodevice::SystemDeviceLayer layer(SystemHostClock::shared(), {true, false, false});
  AudioDeviceControl::useLayer(&layer);
  const auto devices = AudioDeviceControl::allDevices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices.front().id, "tavrin.null");
  const auto* system = findDevice(devices, "jack:system");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->inputChannels, 2);
  EXPECT_EQ(system->outputChannels, 2);
  // The server's rate and period are everybody's.
  EXPECT_EQ(AudioDeviceControl::sampleRate(system->deviceID), 48000);
  EXPECT_EQ(AudioDeviceControl::availableSampleRates(system->deviceID), std::vector<double>{48000});
  EXPECT_EQ(AudioDeviceControl::ioBufferSize(system->deviceID), 256u);
  const auto range = AudioDeviceControl::ioBufferRange(system->deviceID);
  EXPECT_EQ(range.lower, 256u);
  EXPECT_EQ(range.upper, 256u);
  EXPECT_THROW(AudioDeviceControl::setIOBufferSize(512, system->deviceID),
               AudioDeviceControl::DeviceError);

  // A stream runs at the server's pace: a sine out, the dummy driver's
  // capture in, in blocks of the server's period.
  Sine sine;
  auto device = layer.find(system->deviceID);
  int proc = 0;
  ASSERT_EQ(device->createIOProc(sine.proc(), proc), 0);
  ASSERT_EQ(device->startIOProc(proc), 0);
  Capture capture(48000 * 10);
  AtomicInt64 channel(0);
  AudioInputTap tap(system->deviceID, channel, capture.handler());
  tap.start();
  EXPECT_TRUE(waitFor(3000ms, [&] { return capture.written.load() >= 256 * 8; }))
      << tap.callbacks().load() << " callbacks";
  EXPECT_EQ(capture.written.load() % 256, 0u);
  EXPECT_GE(sine.frame.load(), 256 * 8);

  // The server stops: its devices leave the list, the null device stays.
  int listChanges = 0;
  auto token = AudioDeviceControl::observeDeviceList([&] { ++listChanges; });
  server_.reset();
  layer.checkDeviceList();
  EXPECT_GE(listChanges, 1);
  EXPECT_FALSE(AudioDeviceControl::device("jack:system"));
  EXPECT_EQ(AudioDeviceControl::allDevices().front().id, "tavrin.null");
  try {
    AudioDeviceControl::sampleRate(system->deviceID);
    ADD_FAILURE() << "a gone device answered its rate";
  } catch (const AudioDeviceControl::DeviceError& e) {
    EXPECT_STREQ(e.what(), "Could not read device sample rate (-19)");
  }
  tap.stop();
  device->stopIOProc(proc);
  device->destroyIOProc(proc);
}

// The server dies as if it crashed, mid-stream, and the main side closes the
// streams at once: before the client library's own thread has said so, or
// while it says so. Closing must not wait for the dead server, in whichever
// order the two threads come, whether a stream is closed by its last user
// or because its device left the list. (The client library keeps a killed
// server's traces for the rest of the process, so one kill serves both.)
TEST_F(JackServerTest, StreamsWhoseServerDiedCloseAtOnce) {
  struct Stream {
    std::unique_ptr<audiodevice::SystemDeviceLayer> layer;
    std::shared_ptr<audiodevice::LayerDevice> device;
    Sine sine;
    int proc = 0;
  };
  Stream byUser, byList;
  for (Stream* s : {&byUser, &byList}) {
    s->layer = std::make_unique<audiodevice::SystemDeviceLayer>(
        SystemHostClock::shared(), audiodevice::SystemDeviceLayer::Options{true, false, false});
    const auto devices = s->layer->devices();
    for (const auto& d : *devices)
      if (d->uid() == "jack:system") s->device = d;
    ASSERT_NE(s->device, nullptr);
    ASSERT_EQ(s->device->createIOProc(s->sine.proc(), s->proc), 0);
    ASSERT_EQ(s->device->startIOProc(s->proc), 0);
  }
  EXPECT_TRUE(waitFor(3000ms, [&] {
    return byUser.sine.frame.load() >= 256 * 4 && byList.sine.frame.load() >= 256 * 4;
  }));

  server_->stopNow();
  EXPECT_EQ(byUser.device->stopIOProc(byUser.proc), 0);
  byList.layer->checkDeviceList();
  for (Stream* s : {&byUser, &byList}) {
    s->layer->checkDeviceList();
    const auto devices = s->layer->devices();
    for (const auto& d : *devices) EXPECT_NE(d->uid(), "jack:system");
    double rate = 0;
    EXPECT_EQ(s->device->sampleRate(rate), -ENODEV);
    s->device->stopIOProc(s->proc);
    EXPECT_EQ(s->device->destroyIOProc(s->proc), 0);
  }
}

TEST(SoundServersTest, NothingIsListedWhenNoServerRuns) {
  test::TempDir dir;
  ScopedEnv server("PULSE_SERVER", "unix:" + (dir.path() / "no-such-socket").string());
  ScopedEnv jack("JACK_DEFAULT_SERVER", "tavrin-no-such-server");
  ScopedEnv noStart("JACK_NO_START_SERVER", "1");
  EXPECT_TRUE(audiodevice::listServerPorts(audiodevice::Backend::pulse).empty());
  EXPECT_TRUE(audiodevice::listServerPorts(audiodevice::Backend::jack).empty());
}

}  // namespace
}  // namespace tavrin

#include "TavrinCore/platform/audiodevice/SoundServers.h"

#include <jack/jack.h>
#include <pulse/pulseaudio.h>
#include <rtaudio/RtAudio.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include "TavrinCore/platform/audiodevice/HardwareDevice.h"

namespace tavrin::audiodevice {

namespace {

// A PulseAudio server takes any IO buffer; these are the sizes a show can
// sensibly run at (the largest is what the device layer allocates for).
constexpr double kMinServerBuffer = 32;
constexpr double kMaxServerBuffer = 8192;

bool compiledIn(RtAudio::Api api) {
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  return std::find(apis.begin(), apis.end(), api) != apis.end();
}

// The JACK server's period in frames, which every client shares; RtAudio
// does not list it. 0 when it cannot be read.
uint32_t jackBufferFrames() {
  jack_status_t status{};
  jack_client_t* client = jack_client_open("TavrinProbe", JackNoStartServer, &status);
  if (!client) return 0;
  const uint32_t frames = jack_get_buffer_size(client);
  jack_client_close(client);
  return frames;
}

// The rates a PulseAudio stream may run at: the server resamples to its
// device, so any of these plays.
constexpr double kPulseRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
// A server that does not answer within this long counts as not running: the
// device list is read on the poll thread and must never hang on it.
constexpr auto kPulseDeadline = std::chrono::milliseconds(1000);

struct PulseDevice {
  std::string name;         // the server's own name: stable across restarts
  std::string description;  // shown to people
  uint32_t channels = 0;
  uint32_t rate = 0;
  bool sink = false;
};

struct PulseQuery {
  std::vector<PulseDevice> devices;
  std::string defaultSink;
  int pending = 0;
};

void onSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
  auto* query = static_cast<PulseQuery*>(data);
  if (eol != 0 || !info) {
    --query->pending;
    return;
  }
  query->devices.push_back({info->name ? info->name : "",
                            info->description ? info->description : "", info->sample_spec.channels,
                            info->sample_spec.rate, true});
}

void onSource(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* query = static_cast<PulseQuery*>(data);
  if (eol != 0 || !info) {
    --query->pending;
    return;
  }
  query->devices.push_back({info->name ? info->name : "",
                            info->description ? info->description : "", info->sample_spec.channels,
                            info->sample_spec.rate, false});
}

void onServer(pa_context*, const pa_server_info* info, void* data) {
  auto* query = static_cast<PulseQuery*>(data);
  if (info && info->default_sink_name) query->defaultSink = info->default_sink_name;
  --query->pending;
}

// Runs the loop until `done` or the deadline; false on the deadline or when
// the connection fails.
template <typename Done>
bool runUntil(pa_mainloop* loop, pa_context* context,
              std::chrono::steady_clock::time_point deadline, Done done) {
  while (!done()) {
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return false;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
        pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
      return false;
  }
  return true;
}

std::vector<RtPort> listPulsePorts() {
  std::vector<RtPort> ports;
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return ports;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Tavrin");
  PulseQuery query;
  const auto deadline = std::chrono::steady_clock::now() + kPulseDeadline;
  // Never start a server for the list: a missing one means nothing to list.
  const bool connected =
      context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
      runUntil(loop, context, deadline,
               [&] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
  bool listed = false;
  if (connected) {
    query.pending = 3;
    pa_operation* ops[] = {pa_context_get_server_info(context, &onServer, &query),
                           pa_context_get_sink_info_list(context, &onSink, &query),
                           pa_context_get_source_info_list(context, &onSource, &query)};
    bool started = true;
    for (pa_operation* op : ops) started &= op != nullptr;
    listed = started && runUntil(loop, context, deadline, [&] { return query.pending == 0; });
    for (pa_operation* op : ops) {
      if (!op) continue;
      if (!listed) pa_operation_cancel(op);
      pa_operation_unref(op);
    }
  }
  if (context) {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  if (!listed) return ports;

  std::set<std::string> uids;
  for (const PulseDevice& d : query.devices) {
    if (d.name.empty() || d.channels == 0 || d.rate == 0) continue;
    RtPort port;
    port.backend = Backend::pulse;
    port.uid = "pulse:" + d.name;
    // Sinks and sources have names of their own; the rare source named like
    // a sink is told apart.
    if (!uids.insert(port.uid).second) {
      port.uid += d.sink ? " (output)" : " (input)";
      if (!uids.insert(port.uid).second) continue;
    }
    port.name = d.description.empty() ? d.name : d.description;
    port.rtName = d.name;
    (d.sink ? port.outputChannels : port.inputChannels) = d.channels;
    std::set<double> rates(std::begin(kPulseRates), std::end(kPulseRates));
    rates.insert(d.rate);
    port.rates.assign(rates.begin(), rates.end());
    port.anyRateBetween = false;
    port.minRate = port.rates.front();
    port.maxRate = port.rates.back();
    // The device's own rate: a stream at it is never resampled.
    port.rate = d.rate;
    port.minBuffer = kMinServerBuffer;
    port.maxBuffer = kMaxServerBuffer;
    port.buffer = 512;
    port.isDefaultOutput = d.sink && d.name == query.defaultSink;
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace

void ignoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
      signal(SIGPIPE, SIG_IGN);
  });
}

std::vector<RtPort> listServerPorts(Backend backend) {
  if (backend == Backend::pulse) return listPulsePorts();
  std::vector<RtPort> ports;
  const RtAudio::Api api = RtAudio::UNIX_JACK;
  if (backend == Backend::alsa || !compiledIn(api)) return ports;
  ignoreBrokenPipes();
  std::lock_guard<std::mutex> probing(rtAudioProbeLock());
  try {
    RtAudio audio(api);
    audio.showWarnings(false);
    // Connecting to a server that is not running fails at once; neither
    // backend starts one.
    const unsigned int count = audio.getDeviceCount();
    if (count == 0) return ports;
    const uint32_t jackFrames = jackBufferFrames();
    if (jackFrames == 0) return ports;
    std::map<std::string, int> seen;
    for (unsigned int i = 0; i < count; ++i) {
      const RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
      if (!info.probed || info.name.empty()) continue;
      if (info.inputChannels + info.outputChannels == 0 || info.sampleRates.empty()) continue;
      RtPort port;
      port.backend = backend;
      port.rtName = info.name;
      port.rtOccurrence = seen[info.name]++;
      // A JACK client's name stays the same after a restart. Two devices of
      // one name are told apart by their order.
      port.uid = "jack:" + info.name;
      port.name = info.name;
      if (port.rtOccurrence > 0) {
        port.uid += " (" + std::to_string(port.rtOccurrence + 1) + ")";
        port.name += " (" + std::to_string(port.rtOccurrence + 1) + ")";
      }
      port.inputChannels = info.inputChannels;
      port.outputChannels = info.outputChannels;
      for (unsigned int r : info.sampleRates) port.rates.push_back(r);
      std::sort(port.rates.begin(), port.rates.end());
      port.anyRateBetween = false;
      port.minRate = port.rates.front();
      port.maxRate = port.rates.back();
      // The server's own rate: a stream at it is never resampled.
      port.rate = info.preferredSampleRate > 0 ? info.preferredSampleRate : port.rates.back();
      port.minBuffer = port.maxBuffer = jackFrames;
      port.buffer = jackFrames;
      port.isDefaultOutput = info.isDefaultOutput;
      ports.push_back(std::move(port));
    }
  } catch (const RtAudioError&) {
    // The server went away while it was being asked: nothing is listed.
    ports.clear();
  }
  return ports;
}

}  // namespace tavrin::audiodevice

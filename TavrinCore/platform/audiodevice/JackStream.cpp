#include "TavrinCore/platform/audiodevice/JackStream.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "TavrinCore/platform/audiodevice/HardwareDevice.h"

namespace tavrin::audiodevice {

namespace {

// The server's port names are matched as regular expressions: a device's
// name is taken literally.
std::string literalPattern(const std::string& text) {
  std::string pattern = "^";
  for (char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
    pattern += c;
  }
  return pattern + ":";
}

// The device's audio ports that take (`sinks`) or give sound, in the
// server's order.
std::vector<std::string> devicePorts(jack_client_t* client, const std::string& device, bool sinks) {
  std::vector<std::string> names;
  const char** ports =
      jack_get_ports(client, literalPattern(device).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                     sinks ? JackPortIsInput : JackPortIsOutput);
  if (!ports) return names;
  for (const char** p = ports; *p; ++p) names.emplace_back(*p);
  jack_free(ports);
  return names;
}

}  // namespace

std::unique_ptr<JackStream> JackStream::open(const std::string& device, uint32_t inputs,
                                             uint32_t outputs, uint32_t rate, uint32_t frames,
                                             Process process, void* user, std::atomic<bool>& gone,
                                             int32_t& status) {
  if (inputs + outputs == 0 || frames == 0 || !process) {
    status = -EINVAL;
    return nullptr;
  }
  std::lock_guard<std::mutex> clients(rtAudioProbeLock());
  jack_status_t jackStatus{};
  jack_client_t* client = jack_client_open("Tavrin", JackNoStartServer, &jackStatus);
  if (!client) {
    status = -ENODEV;
    return nullptr;
  }
  std::unique_ptr<JackStream> stream(new JackStream);
  stream->client_ = client;
  // A refused stream is closed here, under the lock already held.
  const auto refuse = [&](int32_t why) {
    jack_client_close(client);
    stream->client_ = nullptr;
    status = why;
    return nullptr;
  };
  stream->frames_ = frames;
  stream->process_ = process;
  stream->user_ = user;
  stream->gone_ = &gone;
  if (jack_get_sample_rate(client) != rate || jack_get_buffer_size(client) != frames) {
    return refuse(-EINVAL);
  }
  const std::vector<std::string> sinks = devicePorts(client, device, true);
  const std::vector<std::string> sources = devicePorts(client, device, false);
  if (sinks.size() < outputs || sources.size() < inputs) return refuse(-ENODEV);
  for (uint32_t i = 0; i < inputs; ++i) {
    const std::string name = "in_" + std::to_string(i + 1);
    jack_port_t* port =
        jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!port) return refuse(-1);
    stream->in_.push_back(port);
  }
  for (uint32_t i = 0; i < outputs; ++i) {
    const std::string name = "out_" + std::to_string(i + 1);
    jack_port_t* port =
        jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (!port) return refuse(-1);
    stream->out_.push_back(port);
  }
  stream->inBuffer_.assign(static_cast<size_t>(frames) * inputs, 0.0f);
  stream->outBuffer_.assign(static_cast<size_t>(frames) * outputs, 0.0f);
  JackStream* self = stream.get();
  if (jack_set_process_callback(client, &JackStream::onProcess, self) != 0) return refuse(-1);
  jack_on_info_shutdown(client, &JackStream::onShutdown, self);
  if (jack_activate(client) != 0) return refuse(-ENODEV);
  for (uint32_t i = 0; i < inputs; ++i)
    if (jack_connect(client, sources[i].c_str(), jack_port_name(self->in_[i])) != 0)
      return refuse(-ENODEV);
  for (uint32_t i = 0; i < outputs; ++i)
    if (jack_connect(client, jack_port_name(self->out_[i]), sinks[i].c_str()) != 0)
      return refuse(-ENODEV);
  status = 0;
  return stream;
}

JackStream::~JackStream() {
  if (!client_) return;
  std::lock_guard<std::mutex> clients(rtAudioProbeLock());
  // A client the server has shut down is only closed: asking a dead server
  // to deactivate it is pointless. Closing never waits for a period.
  if (!shutDown_.load()) jack_deactivate(client_);
  jack_client_close(client_);
}

uint32_t JackStream::latencyFrames() const {
  if (in_.empty()) return 0;
  jack_latency_range_t range{};
  jack_port_get_latency_range(in_.front(), JackCaptureLatency, &range);
  return range.max;
}

// The server's process thread: no allocation, no locks.
int JackStream::onProcess(uint32_t frames, void* opaque) {
  auto* self = static_cast<JackStream*>(opaque);
  const uint32_t inputs = static_cast<uint32_t>(self->in_.size());
  const uint32_t outputs = static_cast<uint32_t>(self->out_.size());
  frames = std::min(frames, self->frames_);
  if (!self->silenced_.load()) {
    float* in = self->inBuffer_.data();
    for (uint32_t c = 0; c < inputs; ++c) {
      const auto* source = static_cast<const float*>(jack_port_get_buffer(self->in_[c], frames));
      for (uint32_t f = 0; f < frames; ++f) in[f * inputs + c] = source[f];
    }
    float* out = self->outBuffer_.data();
    if (self->process_(self->user_, outputs ? out : nullptr, inputs ? in : nullptr, frames) != 0)
      self->silenced_ = true;
  }
  const bool silent = self->silenced_.load();
  for (uint32_t c = 0; c < outputs; ++c) {
    auto* sink = static_cast<float*>(jack_port_get_buffer(self->out_[c], frames));
    if (silent) {
      std::memset(sink, 0, frames * sizeof(float));
      continue;
    }
    const float* out = self->outBuffer_.data();
    for (uint32_t f = 0; f < frames; ++f) sink[f] = out[f * outputs + c];
  }
  return 0;
}

// The client library's own thread, as the server goes: only flags are set
// here, like in a signal handler.
void JackStream::onShutdown(JackStatus, const char*, void* opaque) {
  auto* self = static_cast<JackStream*>(opaque);
  self->shutDown_ = true;
  *self->gone_ = true;
}

}  // namespace tavrin::audiodevice

#pragma once

#include <jack/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::audiodevice {

// A client of the JACK server the environment names, its ports connected to
// one of the server's clients (a device). The server calls `process` once a
// period with interleaved 32-bit floats; a non-zero answer silences the
// stream for good.
//
// When the server goes away, the client library says so on a thread of its
// own: this class only records it there (and raises `gone`). Everything
// else, closing included, happens on the thread that owns the stream, under
// the lock that serialises every JACK client opened in this process; the
// library's client bookkeeping is not safe to use from two threads at once,
// and a closing that waited for the server's next period would wait forever
// on a server that has died.
class JackStream {
 public:
  using Process = int (*)(void* user, float* output, float* input, unsigned int frames);

  // Connects; absent with a negative status when the server, the device or
  // the settings are refused. The server's rate and period are every
  // client's: others are refused.
  static std::unique_ptr<JackStream> open(const std::string& device, uint32_t inputs,
                                          uint32_t outputs, uint32_t rate, uint32_t frames,
                                          Process process, void* user, std::atomic<bool>& gone,
                                          int32_t& status);
  ~JackStream();
  JackStream(const JackStream&) = delete;
  JackStream& operator=(const JackStream&) = delete;

  // The server shut this client down (it stopped, or dropped the client).
  bool shutDown() const { return shutDown_.load(); }
  // Frames between the device's capture and our input.
  uint32_t latencyFrames() const;

 private:
  JackStream() = default;
  static int onProcess(uint32_t frames, void* self);
  static void onShutdown(JackStatus code, const char* reason, void* self);

  jack_client_t* client_ = nullptr;
  std::vector<jack_port_t*> in_, out_;
  std::vector<float> inBuffer_, outBuffer_;  // interleaved, sized for the period
  uint32_t frames_ = 0;
  Process process_ = nullptr;
  void* user_ = nullptr;
  std::atomic<bool>* gone_ = nullptr;
  std::atomic<bool> shutDown_{false};
  std::atomic<bool> silenced_{false};
};

}  // namespace tavrin::audiodevice

#pragma once

#include <cstdint>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

#include "TavrinCore/engine/AudioGraph.h"
#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/transport/OutputRoute.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/transport/TransportRenderer.h"

namespace tavrin::test {

constexpr double kRate = 48000.0;

// Configuration fields with an id and everything else at its default.
inline TransportConfig::Fields configFields(int64_t id) {
  TransportConfig::Fields f;
  f.id = id;
  return f;
}

// A pulse stem: every sample tells its own song frame (exact in a float up to
// 2^24 frames), the right channel negated so a swapped pair shows.
inline float pulse(int64_t frame, int channel = 0) {
  const float v = static_cast<float>(frame + 1) * (1.0f / 1048576.0f);
  return channel == 0 ? v : -v;
}

// Fills the rings of the streamer's sets on a thread of its own, the way the
// stem reader does, but only when asked: the test renders a stretch, then asks
// for a top-up and waits until it is done, so nothing depends on how fast
// either thread runs.
class PulseProducer {
 public:
  explicit PulseProducer(StemStreamer& streamer)
      : streamer_(streamer), thread_([this] { body(); }) {}
  ~PulseProducer() {
    stop_ = true;
    go_.release();
    thread_.join();
  }
  void refill() {
    go_.release();
    done_.acquire();
  }

 private:
  void body() {
    std::vector<float> left(4096), right(4096);
    for (;;) {
      go_.acquire();
      if (stop_) return;
      for (int s = 0; s < StemStreamer::setCount; ++s) {
        StreamSet& set = streamer_.set(s);
        if (!set.program) continue;
        for (auto& ring : set.rings) {
          for (;;) {
            const int64_t room = std::min<int64_t>(ring->room(), 4096);
            if (room <= 0) break;
            const int64_t w = std::max(ring->writeFrame.load(), ring->readFrame.load());
            for (int64_t j = 0; j < room; ++j) {
              left[static_cast<size_t>(j)] = pulse(w + j, 0);
              right[static_cast<size_t>(j)] = pulse(w + j, 1);
            }
            if (ring->write(left.data(), ring->channels() >= 2 ? right.data() : nullptr, room) == 0)
              break;
          }
        }
      }
      done_.release();
    }
  }

  StemStreamer& streamer_;
  std::binary_semaphore go_{0};
  std::binary_semaphore done_{0};
  bool stop_ = false;
  std::thread thread_;
};

// A renderer on a 3-stem song: stem 0 mono on channels 1-2, stem 1 stereo on
// channels 3-4, stem 2 mono on channel 5 (of an 8-channel device).
struct ThreeStemRig {
  StemStreamer streamer{kRate};
  std::shared_ptr<StemProgram> program = streamer.addProgram(3);
  TransportRenderer renderer{kRate};
  AudioGraph graph{renderer};
  int64_t nextStage = 1;
  std::unique_ptr<PulseProducer> producer;

  ThreeStemRig() {
    program->routing[0]->store(OutputRoute::word(0, 2));
    program->routing[1]->store(OutputRoute::word(2, 2));
    program->routing[2]->store(OutputRoute::word(4, 1));
    renderer.attach(&streamer);
    producer = std::make_unique<PulseProducer>(streamer);
  }
  ~ThreeStemRig() { producer.reset(); }

  // Stages the program at a song frame in a set and offers it for a seek or
  // a chain; returns the stage id. Rings are filled before the offer.
  int64_t offer(int setIndex, int64_t songFrame, bool chain = false) {
    StreamSet& set = streamer.set(setIndex);
    set.ensureRings(3, streamer.ringCapacity);
    const int channels[] = {1, 2, 1};
    for (size_t i = 0; i < 3; ++i)
      set.rings[i]->reset(songFrame, std::numeric_limits<int64_t>::max(), channels[i]);
    set.program = program.get();
    producer->refill();
    const int64_t id = nextStage++;
    streamer.offer(chain, id, setIndex, songFrame, program.get(), nullptr);
    return id;
  }
};

// Planar output of a run, one vector per channel.
using Planar = std::vector<std::vector<float>>;

inline Planar deinterleave(const std::vector<float>& interleaved, size_t channels) {
  Planar out(channels, std::vector<float>(interleaved.size() / channels));
  for (size_t f = 0; f < out[0].size(); ++f)
    for (size_t c = 0; c < channels; ++c) out[c][f] = interleaved[f * channels + c];
  return out;
}

// Runs the graph's procedure for blocks of the given sizes, as a device
// would: interleaved buffers, zeroed, stamped with the running frame count.
class BlockRunner {
 public:
  BlockRunner(AudioGraph& graph, uint32_t channels) : graph_(graph), channels_(channels) {}

  void run(int64_t frames, std::vector<float>& out) {
    buffer_.assign(static_cast<size_t>(frames) * channels_, 0.0f);
    audiodevice::AudioBuffer buffer{channels_, static_cast<uint32_t>(buffer_.size() * 4),
                                    buffer_.data()};
    audiodevice::AudioBufferList list{1, &buffer};
    audiodevice::AudioTimeStamp time;
    time.sampleTime = static_cast<double>(sampleTime_);
    time.hostTime = static_cast<uint64_t>(static_cast<double>(sampleTime_) / kRate * 1e9);
    time.hostTimeValid = true;
    graph_.process(nullptr, &list, time, static_cast<uint32_t>(frames));
    out.insert(out.end(), buffer_.begin(), buffer_.end());
    sampleTime_ += frames;
  }
  int64_t sampleTime() const { return sampleTime_; }

 private:
  AudioGraph& graph_;
  uint32_t channels_;
  int64_t sampleTime_ = 0;
  std::vector<float> buffer_;
};

}  // namespace tavrin::test

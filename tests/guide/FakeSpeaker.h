#pragma once

#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "TavrinCore/guide/GuideSpeaker.h"

namespace tavrin::test {

// A speaker whose words are known in advance: every text gives the same tone
// burst each time (length and pitch follow the text), preceded by a little
// silence so trimming has something to cut. "<fail>" gives nothing and
// "<hush>" gives near-silence. Can be held so a test decides when a word
// comes back.
class FakeSpeaker : public GuideSpeaker {
 public:
  explicit FakeSpeaker(double rate = 48000.0) : rate_(rate) {}

  static std::vector<float> speech(const std::string& text, double rate) {
    const size_t lead = 200;
    const size_t body = static_cast<size_t>(rate * (0.05 + 0.01 * text.size()));
    double hz = 180.0;
    for (char c : text) hz += static_cast<unsigned char>(c) % 17;
    std::vector<float> s(lead + body, 0.0f);
    for (size_t i = 0; i < body; ++i)
      s[lead + i] = static_cast<float>(0.7 * std::sin(2 * M_PI * hz * double(i) / rate));
    return s;
  }

  std::optional<SpokenAudio> synthesize(const std::string& text,
                                        const std::optional<std::string>& voice) override {
    {
      std::unique_lock lock(mutex_);
      calls_.push_back(text);
      voices_.push_back(voice);
      released_.wait(lock, [this] { return !held_; });
    }
    if (text == "<fail>") return std::nullopt;
    if (text == "<hush>") return SpokenAudio{std::vector<float>(500, 0.000001f), rate_};
    return SpokenAudio{speech(text, rate_), rate_};
  }

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::optional<std::string>> voices() const {
    std::lock_guard lock(mutex_);
    return voices_;
  }

 private:
  double rate_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::vector<std::string> calls_;
  std::vector<std::optional<std::string>> voices_;
};

}  // namespace tavrin::test

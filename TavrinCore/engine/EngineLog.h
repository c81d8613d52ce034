#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tavrin {

class StemStreamer;

// The engine log: what the engine did and what went wrong, oldest line first,
// at most 400 lines after each append. Every line carries the time of day;
// lines the stem reader left for the engine follow the line that drained them.
// Main thread only.
class EngineLog {
 public:
  static constexpr size_t maxLines = 400;

  // `timeOfDay` gives the stamp of a line ("HH:mm:ss.SSS" in the application).
  explicit EngineLog(std::function<std::string()> timeOfDay);

  // Appends "[time] message", trims to the newest 400, then appends the stem
  // reader's pending errors (untrimmed until the next append).
  void append(const std::string& message, StemStreamer* streamer);

  const std::vector<std::string>& lines() const { return lines_; }
  void clear() {
    lines_.clear();
    if (onChange) onChange(lines_);
  }
  // Called after every change, for the published value.
  std::function<void(const std::vector<std::string>&)> onChange;

 private:
  std::function<std::string()> timeOfDay_;
  std::vector<std::string> lines_;
};

}  // namespace tavrin

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin {

// One report about the course of opening a show or a song.
struct OpenProgress {
  enum class Kind { begin, step, end };

  Kind kind = Kind::begin;
  std::string title;               // what is being opened
  std::string detail;              // the current step
  std::optional<double> fraction;  // 0 … 1; absent when the length is unknown
  bool isSlow = false;             // the reporter knows this step is slow

  bool operator==(const OpenProgress&) const = default;
};

// Decides whether the open-progress window appears at all: fast opens never
// flash a window. Progress shows once an open has lasted more than `delay`, or
// at once for a step known to be slow. A plain value owned by the panel on the
// main thread; it reads no clock: the caller passes the time, in host-clock
// nanoseconds so that "more than 0.4 s" is exact whatever the clock reads.
struct OpenProgressGate {
  static constexpr int64_t delayNanos = 400'000'000;

  struct Action {
    enum class Kind { show, update, none, close };
    Kind kind = Kind::none;
    std::optional<OpenProgress> progress;  // with show and update

    static Action show(OpenProgress p) { return {Kind::show, std::move(p)}; }
    static Action update(OpenProgress p) { return {Kind::update, std::move(p)}; }
    static Action none() { return {Kind::none, std::nullopt}; }
    static Action close() { return {Kind::close, std::nullopt}; }
    bool operator==(const Action&) const = default;
  };

  std::optional<int64_t> startedAt;  // when the current open began (nanoseconds)
  bool isShown = false;

  Action handle(const OpenProgress& progress, int64_t nowNanos);

  bool operator==(const OpenProgressGate&) const = default;
};

}  // namespace tavrin

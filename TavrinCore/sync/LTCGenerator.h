#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/sync/LTCFrame.h"
#include "TavrinCore/sync/TimecodeDomain.h"

namespace tavrin {

// The frame helpers of LTCFrame and the offline writers of LTC files. Every
// file is rendered by one LTCSynth, so it holds the live output's signal
// sample for sample. No state; writing runs on the caller's background
// thread.
struct LTCGenerator : LTCFrame {
  // Samples rendered and written at a time.
  static constexpr int64_t chunkFrames = 65536;

  // One stretch of a song's timecode in a file: `frames` song frames from
  // `startFrame` on (negative before the domain's origin).
  struct Span {
    TimecodeDomain domain;
    int64_t startFrame = 0;
    int64_t frames = 0;
    bool operator==(const Span&) const = default;
  };

  // Renders the spans one after another in chunks of at most chunkFrames,
  // each sample ±level; `consume` answers whether to go on. False when it
  // stopped. Throws "buffer alloc failed" when the chunk cannot be made.
  static bool renderSpans(std::span<const Span> spans, double sampleRate, float level,
                          const std::function<bool(const float*, int64_t)>& consume);

  // Writes the spans as 16-bit PCM into channel `channel` of `channels` (the
  // others silent) at `target`. The samples go to a temporary file beside
  // it, renamed over the target only when complete, so a failure or a stop
  // leaves an older file of that name as it was and no partial file behind.
  // `progress` gets the fraction written after each chunk and stops the
  // writing by answering false: then nothing is returned. Otherwise the
  // sample frames written. Throws the file system's or the writer's error.
  static std::optional<int64_t> writeSpans(const std::filesystem::path& target,
                                           AudioContainer container, std::span<const Span> spans,
                                           double sampleRate, float level, int64_t channels,
                                           int64_t channel,
                                           const std::function<bool(double)>& progress = {});

  // One LTC file of a domain: sampleRate × durationSeconds sample frames
  // (truncated), the domain's origin preRollSeconds into the file, LTC on
  // `channel` of `channels`, 16-bit PCM in the container the file name's
  // extension asks for. Gives the sample frames written. A channel outside
  // the channels is a programming error and stops the program.
  static int64_t render(const TimecodeDomain& domain, double sampleRate, double durationSeconds,
                        double preRollSeconds, float level, int64_t channels, int64_t channel,
                        const std::filesystem::path& to);
};

}  // namespace tavrin

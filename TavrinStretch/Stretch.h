#pragma once

// Plain function interface over the time-stretch library (Rubber Band 3, R3
// engine, realtime mode). Only scalar and pointer types cross it, so callers
// never see the library's classes.
//
// The contract callers rely on:
// - tv_warp_process consumes exactly the input frames given and writes
//   exactly the output frames asked for; the time ratio of each call is the
//   ratio of the two counts.
// - tv_warp_start(input, n) with n = tv_warp_seek_length(rate) primes the
//   stretcher so that the next output frame is the stretched form of input
//   frame 0: the stretcher's own latency has been fed in already.
// - tv_warp_seek_length(0) is the input latency; seek_length(1) minus
//   seek_length(0) is the output latency.
// Nothing allocates after creation.

#include <cstdint>

extern "C" {

typedef struct TvWarp TvWarp;

// Offline (0.12 s blocks, 0.03 s intervals) and live (0.1 s, 0.04 s, work
// split across calls) stretchers. The seed is accepted for compatibility; the
// library behind this interface is deterministic and has no use for it.
TvWarp* tv_warp_create(int32_t channels, uint32_t seed, double sampleRate, double semitones);
TvWarp* tv_warp_create_live(int32_t channels, uint32_t seed, double sampleRate, double semitones);
void tv_warp_destroy(TvWarp* warp);

void tv_warp_set_semitones(TvWarp* warp, double sampleRate, double semitones);
int32_t tv_warp_seek_length(TvWarp* warp, double rate);
void tv_warp_start(TvWarp* warp, const float* const* input, int32_t frames);
void tv_warp_process(TvWarp* warp, const float* const* input, int32_t inputFrames,
                     float* const* output, int32_t outputFrames);
void tv_warp_flush(TvWarp* warp, float* const* output, int32_t frames, double rate);

// Diagnostics of the adapter (not part of the library's own interface).
struct TvWarpInfo {
  int32_t blockSamples;
  int32_t intervalSamples;
  int32_t inputLatency;
  int32_t outputLatency;
  float frequencyMultiplier;
  float tonalityLimit;
  int32_t formantPreserved;  // 1 when the tonality limit asks for formant preservation
  int64_t underrunFrames;    // output frames the FIFO could not supply (written as silence)
  int64_t droppedFrames;     // output frames dropped because the FIFO was full
  int32_t fifoFrames;        // stretched frames waiting in the output FIFO
};
void tv_warp_info(TvWarp* warp, struct TvWarpInfo* info);
}

#pragma once

// Plain function interface for running a hosted plug-in effect in place on
// the audio thread: the host hands over the two channel buffers, the effect
// reads its input from them and writes its output over them. Only scalar and
// pointer types cross it.
//
// Contract:
// - tv_au_make_pull_block captures the plug-in's run entry and its four audio
//   ports once, when the unit is loaded; it allocates (input copies for
//   effects that cannot run in place) and must not be called on the audio
//   thread.
// - tv_au_render_in_place points the slot at the two buffers, runs the effect
//   over `frames` (at most the block's maximum), and answers 0, or
//   tv_au_status_not_finite when the effect wrote a sample that is not a
//   finite number (an effect's run has no status of its own, so this is the
//   only failure it can report). It neither allocates nor locks. The caller
//   sets the slot's buffers back to null afterwards.
// - tv_block_release frees a block; null does nothing.

#include <cstdint>

extern "C" {

// The buffers being rendered, or null outside a render call.
struct tv_pull_context {
  float* const* io;
};

typedef struct TvPullBlock TvPullBlock;

enum { tv_au_status_ok = 0, tv_au_status_no_input = -10876, tv_au_status_not_finite = -10877 };

// `descriptor` is the effect's LV2 descriptor, `handle` its instance.
TvPullBlock* tv_au_make_pull_block(struct tv_pull_context* slot, const void* descriptor,
                                   void* handle, uint32_t inLeft, uint32_t inRight,
                                   uint32_t outLeft, uint32_t outRight, int32_t inPlaceBroken,
                                   uint32_t maxFrames);
// `timeStamp` (sample time) is read only: effects of this interface take no
// time stamp, it is kept for the callers' chunk bookkeeping.
int32_t tv_au_render_in_place(TvPullBlock* block, struct tv_pull_context* slot,
                              const double* timeStamp, uint32_t frames, float* const* buffers);
void tv_block_release(TvPullBlock* block);
}

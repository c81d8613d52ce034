#include "TavrinStretch/PluginRun.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <cstring>
#include <new>

struct TvPullBlock {
  const LV2_Descriptor* descriptor = nullptr;
  LV2_Handle handle = nullptr;
  uint32_t inLeft = 0, inRight = 0, outLeft = 0, outRight = 0;
  bool inPlaceBroken = false;
  uint32_t maxFrames = 0;
  float* copyLeft = nullptr;
  float* copyRight = nullptr;
};

extern "C" {

TvPullBlock* tv_au_make_pull_block(struct tv_pull_context* slot, const void* descriptor,
                                   void* handle, uint32_t inLeft, uint32_t inRight,
                                   uint32_t outLeft, uint32_t outRight, int32_t inPlaceBroken,
                                   uint32_t maxFrames) {
  if (!slot || !descriptor || !handle) return nullptr;
  auto* block = new (std::nothrow) TvPullBlock;
  if (!block) return nullptr;
  block->descriptor = static_cast<const LV2_Descriptor*>(descriptor);
  block->handle = handle;
  block->inLeft = inLeft;
  block->inRight = inRight;
  block->outLeft = outLeft;
  block->outRight = outRight;
  block->inPlaceBroken = inPlaceBroken != 0;
  block->maxFrames = maxFrames;
  if (block->inPlaceBroken) {
    block->copyLeft = new (std::nothrow) float[maxFrames]();
    block->copyRight = new (std::nothrow) float[maxFrames]();
    if (!block->copyLeft || !block->copyRight) {
      tv_block_release(block);
      return nullptr;
    }
  }
  return block;
}

int32_t tv_au_render_in_place(TvPullBlock* block, struct tv_pull_context* slot,
                              const double* timeStamp, uint32_t frames, float* const* buffers) {
  (void)timeStamp;
  if (!block || !slot || !buffers || frames > block->maxFrames) return tv_au_status_no_input;
  slot->io = buffers;
  float* left = buffers[0];
  float* right = buffers[1];
  const LV2_Descriptor* d = block->descriptor;
  if (block->inPlaceBroken) {
    // The effect would read inputs it has already overwritten: it reads
    // copies instead.
    std::memcpy(block->copyLeft, left, frames * sizeof(float));
    std::memcpy(block->copyRight, right, frames * sizeof(float));
    d->connect_port(block->handle, block->inLeft, block->copyLeft);
    d->connect_port(block->handle, block->inRight, block->copyRight);
  } else {
    d->connect_port(block->handle, block->inLeft, left);
    d->connect_port(block->handle, block->inRight, right);
  }
  d->connect_port(block->handle, block->outLeft, left);
  d->connect_port(block->handle, block->outRight, right);
  d->run(block->handle, frames);
  // The largest magnitude as a bit pattern: an integer maximum vectorises,
  // and a sample is infinite or not a number exactly when its exponent bits
  // are all set, which no finite magnitude reaches.
  uint32_t largest = 0;
  for (uint32_t k = 0; k < frames; ++k) {
    uint32_t l, r;
    std::memcpy(&l, left + k, 4);
    std::memcpy(&r, right + k, 4);
    largest = std::max(largest, std::max(l & 0x7fffffffu, r & 0x7fffffffu));
  }
  return largest < 0x7f800000u ? tv_au_status_ok : tv_au_status_not_finite;
}

void tv_block_release(TvPullBlock* block) {
  if (!block) return;
  delete[] block->copyLeft;
  delete[] block->copyRight;
  delete block;
}
}

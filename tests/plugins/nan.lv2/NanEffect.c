/* A small stereo test effect: passes its input through, reports a fixed
 * latency, and writes not-a-number samples while its "broken" control is on. */
#include <lv2/core/lv2.h>
#include <math.h>
#include <stdlib.h>

enum { IN_L, IN_R, OUT_L, OUT_R, BROKEN, LATENCY };

typedef struct {
  const float* in[2];
  float* out[2];
  const float* broken;
  float* latency;
} Effect;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path,
                              const LV2_Feature* const* features) {
  (void)d;
  (void)rate;
  (void)path;
  (void)features;
  return calloc(1, sizeof(Effect));
}

static void connect(LV2_Handle h, uint32_t port, void* data) {
  Effect* e = (Effect*)h;
  switch (port) {
    case IN_L: e->in[0] = (const float*)data; break;
    case IN_R: e->in[1] = (const float*)data; break;
    case OUT_L: e->out[0] = (float*)data; break;
    case OUT_R: e->out[1] = (float*)data; break;
    case BROKEN: e->broken = (const float*)data; break;
    case LATENCY: e->latency = (float*)data; break;
    default: break;
  }
}

static void run(LV2_Handle h, uint32_t n) {
  Effect* e = (Effect*)h;
  const int broken = e->broken && *e->broken > 0.5f;
  if (e->latency) *e->latency = 64.0f;
  for (int c = 0; c < 2; ++c)
    for (uint32_t k = 0; k < n; ++k) e->out[c][k] = broken ? NAN : e->in[c][k];
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor descriptor = {"urn:tavrin:test:nan", instantiate, connect, NULL,
                                          run, NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &descriptor : NULL;
}

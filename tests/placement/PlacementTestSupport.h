#pragma once

#include <string>

#include "TavrinCore/song/AudioRegion.h"

namespace tavrin::test {

// A region in seconds, everything else at its default.
inline AudioRegion region(double start, double end, double offset = 0.0) {
  AudioRegion r;
  r.startSeconds = start;
  r.endSeconds = end;
  r.fileOffsetSeconds = offset;
  return r;
}

inline AudioRegion crossfading(AudioRegion r, double seconds, double shape = 0.0,
                               CrossfadeKind kind = CrossfadeKind::equalPower) {
  r.crossfadeSeconds = seconds;
  r.crossfadeShape = shape;
  r.crossfadeKind = kind;
  return r;
}

inline AudioRegion muted(AudioRegion r) {
  r.isMuted = true;
  return r;
}

inline AudioRegion onFile(AudioRegion r, const std::string& path) {
  AudioFileRef f;
  f.path = path;
  f.sampleRate = 48000;
  r.file = f;
  return r;
}

}  // namespace tavrin::test

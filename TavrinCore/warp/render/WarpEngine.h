#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "TavrinCore/timebase/WarpTime.h"

namespace tavrin {

// Thrown by a render whose cancel check answered yes; carries no message. The
// caller treats it as a cancel, never as a failure.
struct RenderCancelled : std::exception {
  const char* what() const noexcept override { return "render cancelled"; }
};

// Renders one audio file into a new one at another tempo and pitch, offline
// and as fast as the machine allows, through the offline stretcher. Keeps no
// state: every render owns its file handles, buffers and stretcher and frees
// them before it returns. The render queue's worker calls it; progress and
// the cancel check run on the calling thread.
//
// The destination is 32-bit float; its container follows its name (a
// ".partial" name takes the container of the name before it, else CAF).
// Throws the audio-file layer's errors, SongFile::LoadError for a source
// without channels or a stretcher that would not start, Error for a ratio
// that is not usable, and RenderCancelled.
namespace WarpEngine {

using Path = std::filesystem::path;
using Progress = std::function<void(double)>;
using Cancelled = std::function<bool()>;

// Fixed seed of every offline stretcher, so renders repeat exactly.
inline constexpr uint32_t seed = 22339;
// Ratios the renders accept: far beyond any musical warp, inside what the
// stretcher can hold without dropping audio.
inline constexpr double minRatio = 0.25;
inline constexpr double maxRatio = 4.0;

// The constant render when the warp time of the ratio and ramps keeps no
// ramp (with the ratio as given), else the ramped render.
void render(const Path& source, const Path& destination, double ratio, double semitones,
            const std::optional<WarpTime::Ramp>& ramp, const Progress& progress = {},
            const Cancelled& cancelled = {});
void render(const Path& source, const Path& destination, double ratio, double semitones,
            const std::vector<WarpTime::Ramp>& ramps, const Progress& progress = {},
            const Cancelled& cancelled = {});

// round(len / ratio) frames at one ratio.
void renderConstant(const Path& source, const Path& destination, double ratio, double semitones,
                    const Progress& progress = {}, const Cancelled& cancelled = {});
// time.conformedFrames(len) frames, the input following the warp time.
void renderRamped(const Path& source, const Path& destination, const WarpTime& time,
                  double semitones, const Progress& progress = {}, const Cancelled& cancelled = {});

}  // namespace WarpEngine

}  // namespace tavrin

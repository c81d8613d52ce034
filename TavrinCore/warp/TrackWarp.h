#pragma once

// A track's or region's own warp choices live with the song document.
#include "TavrinCore/song/TrackWarp.h"

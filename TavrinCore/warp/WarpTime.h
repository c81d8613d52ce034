#pragma once

// The mapping between recorded and played time lives with the time base, so
// that a tempo map can be played by it.
#include "TavrinCore/timebase/WarpTime.h"

#pragma once
// A millisecond clock for loops that look at it very often: on the time base
// of std::chrono::steady_clock, as fine only as the system's own tick (a few
// ms), and so cheap to read that a look per socket call costs nothing.
#include <cstdint>

// Milliseconds of the monotonic clock, wrapping as TickCount does.
uint32_t CoarseTickCount();

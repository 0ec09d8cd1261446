/*
 * Folds the seconds and nanoseconds of the kernel's coarse monotonic clock into 32-bit
 * milliseconds.
 */
#include "platform/coarse_clock.h"

#include <ctime>

uint32_t CoarseTickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

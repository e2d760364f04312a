/*
 * Reads the monotonic clock, converted to the program's own time unit, and sleeps only for
 * positive durations.
 */
#include "platform/linux/clock.h"

#include <thread>

namespace orbi {

TimePoint SteadyClock::now() {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

void SteadyClock::sleepFor(Duration d) {
    if (d > Duration::zero()) std::this_thread::sleep_for(d);
}

}  // namespace orbi

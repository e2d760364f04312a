#pragma once
// Time as the program sees it. The real clock (SteadyClock, platform/linux/clock.h) sleeps;
// the test clock (ManualClock, platform/fake/fakes.h) only moves when the test, or a test
// double that waits, moves it.

#include <chrono>

namespace orbi {

using Duration = std::chrono::microseconds;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    virtual void sleepFor(Duration d) = 0;
};

}  // namespace orbi

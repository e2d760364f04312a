#pragma once
// Time as the program sees it. The real clock sleeps; a test clock only moves when the test
// (or a test double that waits) moves it.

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

class SteadyClock final : public Clock {
public:
    TimePoint now() override;
    void sleepFor(Duration d) override;
};

class ManualClock final : public Clock {
public:
    TimePoint now() override { return now_; }
    void sleepFor(Duration d) override { now_ += d; }
    void advanceTo(TimePoint t) { if (t > now_) now_ = t; }
private:
    TimePoint now_{};
};

}  // namespace orbi

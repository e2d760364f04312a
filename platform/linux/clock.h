#pragma once
// The real clock: steady time, and sleeping in the calling thread.

#include "platform/clock.h"

namespace orbi {

class SteadyClock final : public Clock {
public:
    TimePoint now() override;
    void sleepFor(Duration d) override;
};

}  // namespace orbi

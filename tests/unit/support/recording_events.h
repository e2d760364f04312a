#pragma once
// The events of the exchange's waits as they were told, each passed on to the screen's
// drawing, so that a test sees both what the link reported and what the operator is shown.

#include <string>
#include <vector>

#include "ui/exchange_events.h"

namespace orbi::test {

class RecordingEvents final : public ExchangeEvents {
public:
    explicit RecordingEvents(ExchangeEvents& next) : next_(next) {}

    void aboutToWait(TimePoint now, Duration wait) override { next_.aboutToWait(now, wait); }
    void replyComplete(TimePoint now) override { next_.replyComplete(now); }
    void lineSent() override {
        ++lines;
        next_.lineSent();
    }
    void dotDue() override {
        ++dots;
        next_.dotDue();
    }
    void waitBrokenOff() override {
        notices.emplace_back("broken off");
        next_.waitBrokenOff();
    }
    void drainBegun(DrainOf what) override {
        notices.emplace_back(what == DrainOf::Block ? "block drain" : "reply drain");
        next_.drainBegun(what);
    }
    void drainEnded() override {
        notices.emplace_back("drain ended");
        next_.drainEnded();
    }
    void interrupted() override {
        notices.emplace_back("interrupted");
        next_.interrupted();
    }
    void interruptionEnded() override {
        notices.emplace_back("interruption ended");
        next_.interruptionEnded();
    }

    // Every event but the lines, the dots and the moments to present, in their order.
    std::vector<std::string> notices;
    int lines = 0;  // lineSent
    int dots = 0;   // dotDue

private:
    ExchangeEvents& next_;
};

}  // namespace orbi::test

#pragma once
// The events of the exchange's waits and of the progress over it as they were told, each
// passed on to the console's showing (the screen's drawing, and the progress meter when the
// test gives it one), so that a test sees both what the link reported and what the operator
// is shown.

#include <cstddef>
#include <cstdint>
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

    void charactersReceived(std::size_t count) override {
        characters += count;
        next_.charactersReceived(count);
    }
    void operationRuns(TimePoint asked_at) override {
        operation_asked_at.push_back(asked_at);
        next_.operationRuns(asked_at);
    }
    void collectionEnded() override {
        ++collections_ended;
        next_.collectionEnded();
    }
    void transferStarted(const std::string& what, std::uint64_t total) override {
        transfer.push_back(what + " " + std::to_string(total));
        next_.transferStarted(what, total);
    }
    void partExpected(std::uint64_t bytes, std::uint64_t characters_due) override {
        transfer.push_back("part " + std::to_string(bytes) + " in " +
                           std::to_string(characters_due));
        next_.partExpected(bytes, characters_due);
    }
    void transferMoved(std::uint64_t done) override {
        transfer.push_back("moved " + std::to_string(done));
        next_.transferMoved(done);
    }
    void transferEnded() override {
        transfer.emplace_back("ended");
        next_.transferEnded();
    }

    // Every event of the waits but the lines, the dots and the moments to present, in their
    // order.
    std::vector<std::string> notices;
    int lines = 0;                              // lineSent
    int dots = 0;                               // dotDue
    std::size_t characters = 0;                 // charactersReceived, added up
    std::vector<TimePoint> operation_asked_at;  // operationRuns, one per wait
    int collections_ended = 0;                  // collectionEnded
    // The transfer's events in their order: "RECEIVE 2304", "part 1024 in 2300",
    // "moved 1024", "ended".
    std::vector<std::string> transfer;

private:
    ExchangeEvents& next_;
};

}  // namespace orbi::test

#pragma once
// The exchange's events as the operator is shown them at the console: drawn on the 80 x 25
// screen (the dots on the row below the line that starts the wait, the notices of a wait on
// a line of their own, and the screen presented before the waits at the pace of
// ui/screen_pacing.h), and the progress of the long work passed on to the progress meter
// (the status row, or standard error in a run: platform/progress.h) once the program has one.

#include <optional>
#include <string_view>

#include "ui/exchange_events.h"

namespace orbi {

class TextScreen;
class ProgressMeter;

class ScreenExchangeEvents final : public ExchangeEvents {
public:
    explicit ScreenExchangeEvents(TextScreen& screen) : screen_(screen) {}
    // Presents the screen before a wait that may last, and at most every kPresentInterval
    // before the short waits of a reply that streams in or of the progress dots.
    void aboutToWait(TimePoint now, Duration wait) override;
    // Presents what the waits of the reply left unpresented.
    void replyComplete(TimePoint now) override;
    void lineSent() override;
    // "." at the cursor; the 79th dot of a row wipes the row and the count begins again at
    // its column 1, so a row shows at most 78 dots.
    void dotDue() override;
    // "*** WAIT BROKEN OFF ***" on a line of its own.
    void waitBrokenOff() override;
    // "*** WAITING FOR THE PROGRAMMER TO END ITS REPLY ***" (or "... THE BLOCK ***") on a
    // line of its own; the dots follow on the row below.
    void drainBegun(DrainOf what) override;
    // The row of dots ended.
    void drainEnded() override;
    // "*** INTERRUPTED ***" on a line of its own, shown at once.
    void interrupted() override;
    void interruptionEnded() override;

    // The progress events, each passed on to the meter as it stands (nothing without one).
    void charactersReceived(std::size_t count) override;
    void operationRuns(TimePoint asked_at) override;
    void collectionEnded() override;
    void transferStarted(const std::string& what, std::uint64_t total) override;
    void partExpected(std::uint64_t bytes, std::uint64_t characters) override;
    void transferMoved(std::uint64_t done) override;
    void transferEnded() override;

    // From now on the progress goes to `meter` (which outlives its use here); null: nowhere.
    void showProgressAt(ProgressMeter* meter) { meter_ = meter; }

    // The dots standing on the row of dots.
    int dotsOnRow() const { return dot_count_; }

private:
    // `text` on a line of its own in the normal colours.
    void lineOfItsOwn(std::string_view text);

    TextScreen& screen_;
    int dot_row_ = 1;
    int dot_count_ = 0;
    std::optional<TimePoint> presented_at_;  // when the screen was last presented
    ProgressMeter* meter_ = nullptr;
};

}  // namespace orbi

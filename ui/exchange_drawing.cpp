/*
 * Draws the events of an exchange on the screen and hands the progress events to the meter when
 * there is one. lineSent, also called by drainBegun, fixes the row of the dots, so it has to come
 * before dotDue. aboutToWait paces the flushes through presentDue, while replyComplete and
 * interrupted flush at once.
 */
#include "ui/exchange_drawing.h"

#include <string>

#include "platform/progress.h"
#include "platform/screen.h"
#include "ui/screen_pacing.h"

namespace orbi {

namespace {

constexpr int kDotLineWidth = 79;

}  // namespace

void ScreenExchangeEvents::aboutToWait(TimePoint now, Duration wait) {
    // A skipped flush leaves presented_at_ alone, so the pace is measured from the last flush made
    // here.
    if (!presentDue(presented_at_, now, wait)) return;
    presented_at_ = now;
    screen_.flush();
}

void ScreenExchangeEvents::replyComplete(TimePoint now) {
    presented_at_ = now;
    screen_.flush();
}

void ScreenExchangeEvents::lineSent() {
    dot_row_ = screen_.row();
    dot_count_ = 0;
}

void ScreenExchangeEvents::dotDue() {
    screen_.write(".");
    if (++dot_count_ < kDotLineWidth) return;
    dot_count_ = 0;
    // The blanks move the cursor too, so a second locate is needed to put the next dot at column
    // 1.
    screen_.locate(dot_row_, 1);
    screen_.write(std::string(kDotLineWidth, ' '));
    screen_.locate(dot_row_, 1);
}

void ScreenExchangeEvents::waitBrokenOff() { lineOfItsOwn("*** WAIT BROKEN OFF ***"); }

void ScreenExchangeEvents::drainBegun(DrainOf what) {
    lineOfItsOwn(what == DrainOf::Block ? "*** WAITING FOR THE PROGRAMMER TO END THE BLOCK ***"
                                        : "*** WAITING FOR THE PROGRAMMER TO END ITS REPLY ***");
    // Moves the row of dots below the notice; otherwise a full row would wipe the row of the
    // earlier wait.
    lineSent();
}

void ScreenExchangeEvents::drainEnded() {
    // At column 1 no dots stand on the row, so no blank line is added.
    if (screen_.column() != 1) screen_.endLine();
}

void ScreenExchangeEvents::interrupted() {
    screen_.endLine();
    screen_.write("*** INTERRUPTED ***");
    screen_.endLine();
    screen_.flush();
}

void ScreenExchangeEvents::interruptionEnded() { screen_.endLine(); }

void ScreenExchangeEvents::charactersReceived(std::size_t count) {
    if (meter_) meter_->received(count);
}

void ScreenExchangeEvents::operationRuns(TimePoint asked_at) {
    if (meter_) meter_->operationRuns(asked_at);
}

void ScreenExchangeEvents::collectionEnded() {
    if (meter_) meter_->operationEnded();
}

void ScreenExchangeEvents::transferStarted(const std::string& what, std::uint64_t total) {
    if (meter_) meter_->startTransfer(what, total);
}

void ScreenExchangeEvents::partExpected(std::uint64_t bytes, std::uint64_t characters) {
    if (meter_) meter_->expectPart(bytes, characters);
}

void ScreenExchangeEvents::transferMoved(std::uint64_t done) {
    if (meter_) meter_->moved(done);
}

void ScreenExchangeEvents::transferEnded() {
    if (meter_) meter_->finishTransfer();
}

void ScreenExchangeEvents::lineOfItsOwn(std::string_view text) {
    screen_.normalColours();
    if (screen_.column() != 1) screen_.endLine();
    screen_.write(text);
    screen_.endLine();
}

}  // namespace orbi

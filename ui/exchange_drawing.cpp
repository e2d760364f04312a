#include "ui/exchange_drawing.h"

#include <string>

#include "platform/screen.h"
#include "ui/screen_pacing.h"

namespace orbi {

namespace {

constexpr int kDotLineWidth = 79;

}  // namespace

void ScreenExchangeEvents::aboutToWait(TimePoint now, Duration wait) {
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
    screen_.locate(dot_row_, 1);
    screen_.write(std::string(kDotLineWidth, ' '));
    screen_.locate(dot_row_, 1);
}

void ScreenExchangeEvents::waitBrokenOff() { lineOfItsOwn("*** WAIT BROKEN OFF ***"); }

void ScreenExchangeEvents::drainBegun(DrainOf what) {
    lineOfItsOwn(what == DrainOf::Block ? "*** WAITING FOR THE PROGRAMMER TO END THE BLOCK ***"
                                        : "*** WAITING FOR THE PROGRAMMER TO END ITS REPLY ***");
    lineSent();
}

void ScreenExchangeEvents::drainEnded() {
    if (screen_.column() != 1) screen_.endLine();
}

void ScreenExchangeEvents::interrupted() {
    screen_.endLine();
    screen_.write("*** INTERRUPTED ***");
    screen_.endLine();
    screen_.flush();
}

void ScreenExchangeEvents::interruptionEnded() { screen_.endLine(); }

void ScreenExchangeEvents::lineOfItsOwn(std::string_view text) {
    screen_.normalColours();
    if (screen_.column() != 1) screen_.endLine();
    screen_.write(text);
    screen_.endLine();
}

}  // namespace orbi

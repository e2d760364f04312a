#pragma once
// How often the terminal is brought up to date while the exchange waits for the programmer
// (ScreenExchangeEvents, ui/exchange_drawing.h). Drawing compares the whole screen and writes
// to the terminal, and a reply that streams in, or a long operation with its progress dots,
// waits many times a second: the screen is presented before a wait that may last (one of
// kPresentInterval or longer), and before a shorter one only when the last present is that
// long ago. The end of a reply presents whatever it left.

#include <chrono>
#include <optional>

#include "platform/clock.h"

namespace orbi {

// The longest the screen lags behind the model while waits follow each other; a wait at
// least this long always presents first.
constexpr Duration kPresentInterval = std::chrono::milliseconds(50);

// Whether a wait of `wait` that starts at `now` presents the screen first; `last`: when the
// screen was last presented (nullopt: not yet).
bool presentDue(std::optional<TimePoint> last, TimePoint now, Duration wait);

}  // namespace orbi

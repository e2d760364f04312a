#pragma once
// How often the exchange brings the terminal up to date while it waits for the programmer.
// Drawing compares the whole screen and writes to the terminal, and a reply that streams in,
// or a long operation with its progress dots, waits many times a second: the screen is
// presented before a wait that may last (one of kPresentInterval or longer), and before a
// shorter one only when the last present is that long ago. The end of a reply presents
// whatever it left.

#include <chrono>
#include <optional>

#include "platform/clock.h"

namespace orbi {

// The longest the screen lags behind the model while waits follow each other; a wait at
// least this long always presents first.
constexpr Duration kPresentInterval = std::chrono::milliseconds(50);

// A long operation's waits each last this long when its dots are shorter: the dots that
// fall due meanwhile are shown together, so a wait of minutes wakes ten times a second (each
// wake-up of a sleeping process costs some 100 us of a core on a virtual machine); a byte
// still ends the wait at once, and a key typed is seen within it.
constexpr Duration kLongWaitInterval = std::chrono::milliseconds(100);

// Whether a wait of `wait` that starts at `now` presents the screen first; `last`: when the
// screen was last presented (nullopt: not yet).
bool presentDue(std::optional<TimePoint> last, TimePoint now, Duration wait);

}  // namespace orbi

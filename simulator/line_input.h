#pragma once
// The PC's bytes as a serial line carries them to the programmer: one after the other, one
// character time (10 bits at the programmer's rate) each, from when they were written. The
// pseudo-terminal hands them over at once; sim743 keeps them here and gives each to the
// programmer when it would have arrived, so a stream takes its wire time in both directions.
// The bytes of one stream (written while others were still on their way) arrive at the
// stream's start plus their number of character times, reckoned from that start.
// Without pacing every byte is due as soon as it is written.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace orbi {

class LineInput {
public:
    // Bytes the PC side wrote, read from the line at `now`.
    void add(std::string_view bytes, TimePoint now, int baud, bool paced);
    // The bytes that have arrived by `now`, taken out; `arrived` is when the last of them did.
    std::string take(TimePoint now, TimePoint& arrived);
    // When the next byte arrives; nullopt when none is on its way.
    std::optional<TimePoint> nextArrival() const;
    // Bytes on their way.
    std::size_t size() const { return bytes_.size() - pos_; }

private:
    // Arrival of the byte that is `n`-th of the stream (from 0).
    TimePoint arrivalOf(std::size_t n) const;

    std::string bytes_;
    std::size_t pos_ = 0;
    bool paced_ = false;
    int baud_ = 9600;
    TimePoint start_{};      // the stream's start: its first byte arrives a character later
    std::size_t taken_ = 0;  // bytes of the stream taken before pos_
    TimePoint free_at_{};    // arrival of the last byte taken
};

}  // namespace orbi

#pragma once
// The PC's bytes as a serial line carries them to the programmer: one after the other, one
// character time (10 bits at the programmer's rate) each, from when they were written. The
// pseudo-terminal hands them over at once; sim743 keeps them here and gives each to the
// programmer when it would have arrived, so a stream takes its wire time in both directions.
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
    std::string bytes_;
    std::size_t pos_ = 0;
    Duration per_char_{0};
    TimePoint next_{};   // arrival of the byte at pos_
};

}  // namespace orbi

#include "simulator/line_input.h"

#include <algorithm>

#include "platform/serial_port.h"

namespace orbi {

namespace {

// Bytes taken before the held text is shortened.
constexpr std::size_t kCompactAt = 4096;

}  // namespace

void LineInput::add(std::string_view bytes, TimePoint now, int baud, bool paced) {
    if (bytes.empty()) return;
    const int rate = std::max(baud, 1);
    if (size() == 0) {
        bytes_.clear();
        pos_ = 0;
        // The line is free again: a new stream starts now, or when the last byte has arrived.
        start_ = std::max(now, free_at_);
        taken_ = 0;
    } else if (rate != baud_ || paced != paced_) {
        // The rest goes at the new rate, from the arrival of the byte before it.
        start_ = taken_ == 0 ? start_ : free_at_;
        taken_ = 0;
    }
    baud_ = rate;
    paced_ = paced;
    bytes_.append(bytes);
}

TimePoint LineInput::arrivalOf(std::size_t n) const {
    return paced_ ? start_ + charactersTime(n + 1, baud_) : start_;
}

std::string LineInput::take(TimePoint now, TimePoint& arrived) {
    if (size() == 0 || now < arrivalOf(taken_)) return {};
    const std::size_t due =
        paced_ ? std::min(size(), charactersBy(now - start_, baud_) - taken_) : size();
    arrived = arrivalOf(taken_ + due - 1);
    free_at_ = arrived;
    std::string out = bytes_.substr(pos_, due);
    pos_ += due;
    taken_ += due;
    if (pos_ >= kCompactAt) {
        bytes_.erase(0, pos_);
        pos_ = 0;
    }
    return out;
}

std::optional<TimePoint> LineInput::nextArrival() const {
    if (size() == 0) return std::nullopt;
    return arrivalOf(taken_);
}

}  // namespace orbi

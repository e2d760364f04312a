#include "simulator/line_input.h"

#include <algorithm>

namespace orbi {

namespace {

// Bytes taken before the held text is shortened.
constexpr std::size_t kCompactAt = 4096;

}  // namespace

void LineInput::add(std::string_view bytes, TimePoint now, int baud, bool paced) {
    if (bytes.empty()) return;
    per_char_ = paced ? Duration{10'000'000 / std::max(baud, 1)} : Duration{0};
    if (size() == 0) {
        bytes_.clear();
        pos_ = 0;
        // The line is free again: the first byte starts now.
        next_ = std::max(now, next_) + per_char_;
        if (per_char_ == Duration{0}) next_ = now;
    }
    bytes_.append(bytes);
}

std::string LineInput::take(TimePoint now, TimePoint& arrived) {
    std::size_t due = 0;
    if (size() > 0 && next_ <= now) {
        due = per_char_ == Duration{0}
                  ? size()
                  : std::min(size(), static_cast<std::size_t>((now - next_) / per_char_) + 1);
    }
    if (due == 0) return {};
    arrived = next_ + per_char_ * static_cast<Duration::rep>(due - 1);
    std::string out = bytes_.substr(pos_, due);
    pos_ += due;
    if (pos_ >= kCompactAt) {
        bytes_.erase(0, pos_);
        pos_ = 0;
    }
    next_ = arrived + per_char_;
    if (size() == 0) next_ = arrived;   // the line is free from the last arrival on
    return out;
}

std::optional<TimePoint> LineInput::nextArrival() const {
    if (size() == 0) return std::nullopt;
    return next_;
}

}  // namespace orbi

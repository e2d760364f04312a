#include "link/reply_assembly.h"

#include <algorithm>
#include <array>
#include <utility>

namespace orbi {

namespace {

constexpr std::array<std::string_view, 3> kTerminators{">\r\n", "?\r\n", "F\r\n"};
constexpr std::size_t kTerminatorLength = 3;

}  // namespace

bool endsWithTerminator(std::string_view text) {
    if (text.size() < kTerminatorLength) return false;
    const std::string_view tail = text.substr(text.size() - kTerminatorLength);
    return std::find(kTerminators.begin(), kTerminators.end(), tail) != kTerminators.end();
}

ReplyAssembly::ReplyAssembly(ReplyMode mode, Duration quiet_window, std::string start)
    : mode_(mode), quiet_window_(quiet_window), text_(std::move(start)) {}

ReplyState ReplyAssembly::overflow() {
    std::string().swap(text_);
    std::vector<std::string>().swap(pieces_);
    list_bytes_ = 0;
    state_ = ReplyState::Overflow;
    return state_;
}

ReplyState ReplyAssembly::receive(std::string_view bytes, TimePoint now) {
    if (state_ != ReplyState::More) return state_;
    if (bytes.empty()) return look(now);
    if (text_.size() + bytes.size() > kReplyLimit) return overflow();
    text_.append(bytes);
    last_arrival_ = now;
    settle_next_ = false;
    if (text_.size() < kTerminatorLength) return state_;

    if (mode_ == ReplyMode::ListPieces) {
        list_bytes_ += text_.size();
        if (list_bytes_ > kListLimit) return overflow();
        pieces_.push_back(text_);
        text_.erase(0, text_.size() - kTerminatorLength);
        if (endsWithTerminator(text_)) state_ = ReplyState::Complete;
        return state_;
    }
    if (waitsForQuiet()) {
        quiet_pending_ = true;   // judged once the line has stayed quiet
        return state_;
    }
    if (endsWithTerminator(text_))
        state_ = ReplyState::Complete;
    else
        settle_next_ = true;
    return state_;
}

ReplyState ReplyAssembly::look(TimePoint now) {
    if (state_ != ReplyState::More || !quiet_pending_) return state_;
    if (now - *last_arrival_ < quiet_window_) return state_;
    quiet_pending_ = false;
    if (endsWithTerminator(text_))
        state_ = ReplyState::Complete;
    else
        settle_next_ = true;   // quiet, but not at its end: wait for the rest as for any reply
    return state_;
}

std::optional<TimePoint> ReplyAssembly::decisionTime() const {
    if (state_ != ReplyState::More || !quiet_pending_) return std::nullopt;
    return *last_arrival_ + quiet_window_;
}

ReplyKind ReplyAssembly::kind() const {
    if (state_ != ReplyState::Complete) return ReplyKind::Failure;
    if (mode_ == ReplyMode::RawStream && text_.size() > kTerminatorLength) return ReplyKind::Success;
    return text_[text_.size() - kTerminatorLength] == '>' ? ReplyKind::Success
                                                          : ReplyKind::Failure;
}

}  // namespace orbi

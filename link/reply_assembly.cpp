#include "link/reply_assembly.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace orbi {

namespace {

constexpr auto& kTerminators = protocol::kReplyEnds;
constexpr std::string_view kPrompt = protocol::kSuccessEnd;
constexpr std::string_view kRecordEnd = protocol::kRecordEnd;
constexpr std::string_view kIntelEndRecord = ":00000001FF";

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The value of two hex digits, or -1.
int hexPair(std::string_view two) {
    int v = 0;
    for (char c : two) {
        if (!isHexDigit(c)) return -1;
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        v = v * 16 + digit;
    }
    return v;
}

// True when `line` (without its CR LF) is a whole S7, S8 or S9 record: the type digit, a
// count of two hex digits and as many bytes of hex digits as it counts.
bool isMotorolaEndRecord(std::string_view line) {
    if (line.size() < 4 || line[0] != 'S' || line[1] < '7' || line[1] > '9') return false;
    const int count = hexPair(line.substr(2, 2));
    if (count < 0 || line.size() != 4 + 2 * static_cast<std::size_t>(count)) return false;
    return std::all_of(line.begin() + 4, line.end(), isHexDigit);
}

// The line that ends `text` just before its final CR LF: from after the LF before it (or the
// start of the text).
std::string_view lastLine(std::string_view text) {
    text.remove_suffix(2);
    const auto lf = text.rfind('\n');
    return lf == std::string_view::npos ? text : text.substr(lf + 1);
}

// The end of a text block as a pattern: 'x' stands for any hex digit, every other character
// for itself. The LF before the end record is the line end of the record before it (or of
// the two characters at the front of the block).
constexpr std::string_view kIntelEndPattern = "\n:00000001FF\r\n>\r\n";
constexpr std::array<std::string_view, 3> kMotorolaEndPatterns = {"\nS9xxxxxxxx\r\n>\r\n",
                                                                  "\nS8xxxxxxxxxx\r\n>\r\n",
                                                                  "\nS7xxxxxxxxxxxx\r\n>\r\n"};

bool matches(char c, char pattern) { return pattern == 'x' ? isHexDigit(c) : c == pattern; }

// What is missing of `pattern` after `text`: its length less the longest end of the text
// that is a start of it.
std::size_t missingOf(std::string_view pattern, std::string_view text) {
    for (std::size_t k = std::min(pattern.size(), text.size()); k > 0; --k) {
        const std::string_view tail = text.substr(text.size() - k);
        if (std::equal(tail.begin(), tail.end(), pattern.begin(), matches))
            return pattern.size() - k;
    }
    return pattern.size();
}

}  // namespace

std::size_t charactersStillDue(const KnownEnd& end, std::string_view text) {
    if (reachedKnownEnd(end, text)) return 0;
    switch (end.kind) {
    case KnownEnd::Kind::None: return 0;
    case KnownEnd::Kind::Length: return text.size() < end.length ? end.length - text.size() : 0;
    case KnownEnd::Kind::IntelHexEndRecord: return missingOf(kIntelEndPattern, text);
    case KnownEnd::Kind::MotorolaEndRecord: {
        std::size_t least = kReplyLimit;
        for (std::string_view p : kMotorolaEndPatterns) least = std::min(least, missingOf(p, text));
        return least;
    }
    }
    return 0;
}

KnownEnd outputBlockEnd(SerialFormat format, std::size_t bytes) {
    switch (format) {
    case SerialFormat::IntelHex: return KnownEnd{KnownEnd::Kind::IntelHexEndRecord, 0};
    case SerialFormat::Motorola: return KnownEnd{KnownEnd::Kind::MotorolaEndRecord, 0};
    case SerialFormat::Binary: return KnownEnd{KnownEnd::Kind::Length, bytes + kTerminatorLength};
    }
    return KnownEnd{};
}

bool reachedKnownEnd(const KnownEnd& end, std::string_view text) {
    switch (end.kind) {
    case KnownEnd::Kind::None: return false;
    case KnownEnd::Kind::Length: return text.size() == end.length && endsWith(text, kPrompt);
    case KnownEnd::Kind::IntelHexEndRecord:
    case KnownEnd::Kind::MotorolaEndRecord: {
        if (!endsWith(text, kPrompt)) return false;
        const std::string_view records = text.substr(0, text.size() - kPrompt.size());
        if (!endsWith(records, kRecordEnd)) return false;
        const std::string_view line = lastLine(records);
        return end.kind == KnownEnd::Kind::IntelHexEndRecord ? line == kIntelEndRecord
                                                             : isMotorolaEndRecord(line);
    }
    }
    return false;
}

bool endsWithTerminator(std::string_view text) {
    if (text.size() < kTerminatorLength) return false;
    const std::string_view tail = text.substr(text.size() - kTerminatorLength);
    return std::find(kTerminators.begin(), kTerminators.end(), tail) != kTerminators.end();
}

ReplyAssembly::ReplyAssembly(ReplyMode mode, Duration quiet_window, std::string start, KnownEnd end)
    : mode_(mode), quiet_window_(quiet_window), end_(end), text_(std::move(start)) {}

std::vector<std::string> ReplyAssembly::takePieces() {
    list_bytes_ = 0;
    return std::move(pieces_);
}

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
        if (reachedKnownEnd(end_, text_)) {
            quiet_pending_ = false;
            state_ = ReplyState::Complete;
            return state_;
        }
        quiet_pending_ = true;  // judged once the line has stayed quiet
        return state_;
    }
    if (endsWithTerminator(text_)) state_ = ReplyState::Complete;
    else settle_next_ = true;
    return state_;
}

ReplyState ReplyAssembly::look(TimePoint now) {
    if (state_ != ReplyState::More || !quiet_pending_) return state_;
    if (now - *last_arrival_ < quiet_window_) return state_;
    quiet_pending_ = false;
    if (endsWithTerminator(text_)) state_ = ReplyState::Complete;
    else settle_next_ = true;  // quiet, but not at its end: wait for the rest as for any reply
    return state_;
}

std::optional<TimePoint> ReplyAssembly::decisionTime() const {
    if (state_ != ReplyState::More || !quiet_pending_) return std::nullopt;
    return *last_arrival_ + quiet_window_;
}

ReplyKind ReplyAssembly::kind() const {
    if (state_ != ReplyState::Complete) return ReplyKind::Failure;
    if (mode_ == ReplyMode::RawStream && text_.size() > kTerminatorLength)
        return ReplyKind::Success;
    return text_[text_.size() - kTerminatorLength] == protocol::kSuccessMark ? ReplyKind::Success
                                                                             : ReplyKind::Failure;
}

}  // namespace orbi

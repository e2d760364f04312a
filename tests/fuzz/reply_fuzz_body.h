#pragma once
// One fuzz run of the reply assembly: arbitrary bytes, arriving in pieces at moving times in
// the mode (and with the known end) the first bytes pick, with floods past the limits and
// list pieces taken as they come, must keep the assembly to its rules
// (link/reply_assembly.h), checked against the whole text that arrived.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "link/reply_assembly.h"
#include "tests/fuzz/fuzz_input.h"

namespace orbi {

inline bool endsWithATerminator(const std::string& t) {
    if (t.size() < 3) return false;
    const std::string tail = t.substr(t.size() - 3);
    return tail == ">\r\n" || tail == "?\r\n" || tail == "F\r\n";
}

// False when a rule is broken.
inline bool runReplyFuzz(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    if (in.left() < 2) return true;
    const std::uint8_t head = in.byte();
    const auto mode = static_cast<ReplyMode>(head & 3);
    const std::uint8_t second = in.byte();
    const Duration window{1000 * (1 + (second & 0x3F))};
    std::string whole(in.bytes((head >> 2) & 7));  // the text the reply continues
    const bool list = mode == ReplyMode::ListPieces;
    const bool quiet = mode == ReplyMode::QuietWindow || mode == ReplyMode::RawStream;
    // The known end of an output block: none, a length, or an end record.
    const std::optional<SerialFormat> format = formatOfNumber(second >> 6);  // 0: none
    const KnownEnd end = quiet && format ? outputBlockEnd(*format, (head >> 5) * 3u) : KnownEnd{};

    ReplyAssembly a(mode, window, whole, end);
    std::string taken;  // list mode: the pieces a listener took, each less what it repeats
    TimePoint now{};
    std::optional<TimePoint> last_arrival;
    ReplyState before = ReplyState::More;

    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        ReplyState state;
        bool arrival = false;
        std::string piece;
        switch (op >> 6) {
        case 0:
        case 1:
            piece = std::string(in.bytes(op & 0x3F));
            arrival = true;
            break;
        case 2:
            now += Duration{250 * (op & 0x3F)};
            // A listener takes the pieces that arrived (list mode).
            if (op & 1) {
                for (const std::string& p : a.takePieces()) {
                    if (!taken.empty() && p.size() < 3) return false;
                    taken += taken.empty() ? p : p.substr(3);
                }
            }
            break;
        default:  // a flood: one byte many times, towards the limits
            piece = std::string(static_cast<std::size_t>((op & 0x3F) + 1) * 4096,
                                static_cast<char>(in.byte()));
            arrival = true;
            break;
        }
        if (piece.empty()) arrival = false;  // an empty arrival is a look
        if (arrival) {
            state = a.receive(piece, now);
            if (before == ReplyState::More && !piece.empty()) {
                whole += piece;
                last_arrival = now;
            }
        } else {
            state = a.look(now);
        }
        // Once ended, it stays as it ended.
        if (before != ReplyState::More && state != before) return false;
        if (state != a.state()) return false;
        if (before != ReplyState::More) continue;
        before = state;

        // Outside list mode, exactly a text past the limit overflows; in list mode an arrival
        // past it or pieces past the list limit do. What was held is let go.
        if (!list && (whole.size() > kReplyLimit) != (state == ReplyState::Overflow)) return false;
        if (state == ReplyState::Overflow) {
            if (!a.text().empty() || !a.pieces().empty()) return false;
            continue;
        }
        if (state == ReplyState::Complete && !endsWithATerminator(a.text())) return false;
        if (list) {
            // An arrival leaves the last three characters in the working text once there are
            // three; until the first, it is the text the reply continues.
            if (arrival && whole.size() >= 3 && a.text() != whole.substr(whole.size() - 3))
                return false;
            if ((whole.size() < 3 || (a.pieces().empty() && taken.empty())) && a.text() != whole)
                return false;
            // The pieces taken and held, each less the three characters it repeats, are the
            // whole text.
            std::string joined = taken;
            for (const std::string& p : a.pieces()) {
                if (!joined.empty() && p.size() < 3) return false;
                joined += joined.empty() ? p : p.substr(3);
            }
            if (!joined.empty() && joined != whole) return false;
            if (arrival && whole.size() >= 3 &&
                (state == ReplyState::Complete) != endsWithATerminator(whole))
                return false;
        } else {
            if (a.text() != whole) return false;
            if (mode == ReplyMode::Terminated && arrival &&
                (state == ReplyState::Complete) != endsWithATerminator(whole))
                return false;
            if (mode == ReplyMode::Terminated && !arrival && state == ReplyState::Complete)
                return false;
        }
        if (quiet) {
            // Complete on the arrival that reaches the known end, else only after a quiet
            // window since the last arrival.
            if (arrival && (state == ReplyState::Complete) != reachedKnownEnd(end, whole))
                return false;
            if (state == ReplyState::Complete && !arrival &&
                (!last_arrival || now - *last_arrival < window))
                return false;
            if (state == ReplyState::Complete && end.kind == KnownEnd::Kind::Length && arrival &&
                whole.size() != end.length)
                return false;
            if (const auto d = a.decisionTime();
                d && (!last_arrival || *d != *last_arrival + window))
                return false;
            if (state == ReplyState::Complete && a.decisionTime()) return false;
        } else if (a.decisionTime()) {
            return false;
        }
        if (state == ReplyState::Complete) {
            const std::string& t = a.text();
            const bool ready = t[t.size() - 3] == '>';
            const bool success = mode == ReplyMode::RawStream ? (t.size() > 3 || ready) : ready;
            if ((a.kind() == ReplyKind::Success) != success) return false;
        } else if (a.kind() != ReplyKind::Failure) {
            return false;
        }
    }

    return true;
}

}  // namespace orbi

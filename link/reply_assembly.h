#pragma once
// The assembly and judgement of one reply of the programmer, without I/O: the exchange feeds
// it what the port delivered and the time of each look, and it says whether the reply is
// complete and how it ended. The waiting, the progress dots and the screen stay in the
// exchange around it.
//
// A reply is complete when its last three characters are a terminator: ">" CR LF (success),
// "?" CR LF or "F" CR LF (failure). The caller says how the reply is collected:
// - Terminated: complete at the first terminator that ends the text.
// - ListPieces: as Terminated, but every arrival is kept as a piece and only the last three
//   characters stay in the working text, so a list of any length passes through. The first
//   piece holds everything up to the first arrival of three characters or more; every later
//   piece starts with the last three characters of the piece before it.
// - QuietWindow: complete when a terminator ends the text and no character has arrived for
//   one quiet window since the last one (the text may hold terminator-like sequences).
// - RawStream: as QuietWindow; a reply that holds more than its terminator succeeded,
//   whichever terminator ended it (raw RAM bytes may end in "F" CR LF).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace orbi {

enum class ReplyMode { Terminated, ListPieces, QuietWindow, RawStream };

enum class ReplyState {
    More,       // not complete yet
    Complete,   // complete; kind() tells how it ended
    Overflow,   // more than the limit of its mode arrived; nothing more is taken
};

enum class ReplyKind { Success, Failure };

// Most that one reply may hold (ListPieces: the pieces together).
constexpr std::size_t kReplyLimit = 64 * 1024;
constexpr std::size_t kListLimit = 1024 * 1024;

// True when `text` ends with one of the three terminators.
bool endsWithTerminator(std::string_view text);

class ReplyAssembly {
public:
    // `start` is text the reply continues (a reply read after raw data goes on from the
    // working text the last command left); `quiet_window` serves QuietWindow and RawStream.
    ReplyAssembly(ReplyMode mode, Duration quiet_window, std::string start = {});

    // Characters that arrived, looked at `now`.
    ReplyState receive(std::string_view bytes, TimePoint now);
    // A look at `now` with nothing new: a quiet window may have passed.
    ReplyState look(TimePoint now);
    // When look() can change its answer with no new characters (the end of a running quiet
    // window); nullopt when only new characters can.
    std::optional<TimePoint> decisionTime() const;
    // True when the wait for the next characters starts with a settle wait: after an
    // arrival (or a quiet window) that left three characters or more without a terminator,
    // outside list mode.
    bool settleBeforeNextWait() const { return settle_next_; }

    ReplyState state() const { return state_; }
    // How the complete reply ended (Failure before it is complete).
    ReplyKind kind() const;
    // The working text: the whole reply, or in list mode its last three characters.
    const std::string& text() const { return text_; }
    // List mode: the pieces in arrival order.
    const std::vector<std::string>& pieces() const { return pieces_; }
    std::vector<std::string> takePieces() { return std::move(pieces_); }

private:
    bool waitsForQuiet() const { return mode_ == ReplyMode::QuietWindow || mode_ == ReplyMode::RawStream; }
    ReplyState overflow();

    ReplyMode mode_;
    Duration quiet_window_;
    std::string text_;
    std::vector<std::string> pieces_;
    std::size_t list_bytes_ = 0;
    std::optional<TimePoint> last_arrival_;
    bool quiet_pending_ = false;   // a quiet window runs from last_arrival_
    bool settle_next_ = false;
    ReplyState state_ = ReplyState::More;
};

}  // namespace orbi

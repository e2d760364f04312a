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
// A QuietWindow or RawStream reply may have a known end (KnownEnd): a reply that has arrived
// exactly up to it is complete at once; any other waits out the quiet window as before.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/protocol.h"
#include "platform/clock.h"
#include "records/serial_formats.h"

namespace orbi {

enum class ReplyMode { Terminated, ListPieces, QuietWindow, RawStream };

enum class ReplyState {
    More,      // not complete yet
    Complete,  // complete; kind() tells how it ended
    Overflow,  // more than the limit of its mode arrived; nothing more is taken
};

enum class ReplyKind { Success, Failure };

// Most that one reply may hold (ListPieces: the pieces together).
constexpr std::size_t kReplyLimit = 64 * 1024;
constexpr std::size_t kListLimit = 1024 * 1024;

// Characters of each terminator.
constexpr std::size_t kTerminatorLength = protocol::kSuccessEnd.size();
// True when `text` ends with one of the three terminators.
bool endsWithTerminator(std::string_view text);

// How a reply of the output command "O" is known to end, so that it need not wait out the
// quiet window: a BINARY block is its length in bytes followed by the ready prompt; an
// INTEL-HEX or MOTOROLA block ends with its end record (":00000001FF", or an S7, S8 or S9
// record), CR LF and the ready prompt.
struct KnownEnd {
    enum class Kind { None, Length, IntelHexEndRecord, MotorolaEndRecord };
    Kind kind = Kind::None;
    std::size_t length = 0;  // Length: the whole reply, prompt included
};
// The known end of the reply to "O" for a block of `bytes` bytes in serial format `format`
// (1 INTEL-HEX, 2 MOTOROLA, 3 BINARY); None for any other number.
KnownEnd outputBlockEnd(SerialFormat format, std::size_t bytes);
// True when `text` ends exactly as `end` says. The text formats are told apart from data by
// their line structure: a record starts a line, and its record mark (":" or "S") appears
// nowhere else.
bool reachedKnownEnd(const KnownEnd& end, std::string_view text);

// The fewest characters that must still arrive after `text` before the reply can reach
// `end` (0 when it has no known end, or has reached it). For a length, what is missing of
// it; for the text formats, what is missing of the end record (":00000001FF" or an S9, S8
// or S7 record with its 2-, 3- or 4-byte address) on a line of its own, its CR LF and the
// prompt, counting what the text already ends with. It paces the waits of a long reply, so
// that a stream is read in slices instead of a wake-up per character; it judges nothing.
std::size_t charactersStillDue(const KnownEnd& end, std::string_view text);

class ReplyAssembly {
public:
    // `start` is text the reply continues (a reply read after raw data goes on from the
    // working text the last command left); `quiet_window` serves QuietWindow and RawStream,
    // and so does `end`.
    ReplyAssembly(ReplyMode mode, Duration quiet_window, std::string start = {}, KnownEnd end = {});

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
    // The fewest characters still due before the reply can be complete by its known end
    // (charactersStillDue); 0 without one, or once it is complete.
    std::size_t leastStillDue() const {
        return state_ == ReplyState::More ? charactersStillDue(end_, text_) : 0;
    }

    ReplyState state() const { return state_; }
    // How the complete reply ended (Failure before it is complete).
    ReplyKind kind() const;
    // The working text: the whole reply, or in list mode its last three characters.
    const std::string& text() const { return text_; }
    // List mode: the pieces in arrival order, as far as they have not been taken. The
    // limit of a list (kListLimit) counts the pieces held, so a reader that takes them as
    // they arrive can pass a list of any length.
    const std::vector<std::string>& pieces() const { return pieces_; }
    std::vector<std::string> takePieces();

private:
    bool waitsForQuiet() const {
        return mode_ == ReplyMode::QuietWindow || mode_ == ReplyMode::RawStream;
    }
    ReplyState overflow();

    ReplyMode mode_;
    Duration quiet_window_;
    KnownEnd end_;
    std::string text_;
    std::vector<std::string> pieces_;
    std::size_t list_bytes_ = 0;  // in the pieces held
    std::optional<TimePoint> last_arrival_;
    bool quiet_pending_ = false;  // a quiet window runs from last_arrival_
    bool settle_next_ = false;
    ReplyState state_ = ReplyState::More;
};

}  // namespace orbi

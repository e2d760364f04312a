#pragma once
// Progress of the long work of a command, as the operator is shown it beside the 80 x 25
// screen: a transfer (RECEIVE, TRANSMIT) in bytes of its block, or a device operation that
// runs for a long time. The code that moves the bytes reports to a ProgressMeter, which
// passes at most two reports a second on to a ProgressSink (the status row or title of the
// terminal, platform/linux/status_row.h; standard error in an unattended run,
// StderrProgress): reporting costs nothing between them. The text shown is one pure function
// of the figures, progressText.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace orbi {

// What is in progress, and how far it is.
struct ProgressFigures {
    enum class Kind { None, Transfer, Operation };
    Kind kind = Kind::None;
    std::string what;         // "RECEIVE", "TRANSMIT"; an operation's name, if it has one
    std::uint64_t done = 0;   // bytes of the block moved so far
    std::uint64_t total = 0;  // bytes of the block
    Duration elapsed{0};      // since the transfer or the operation began
};

// The text of the figures in at most `width` characters; empty for Kind::None.
//   RECEIVE  12288/32768 B [#######.............]  448 B/s  0:45 left
//   OPERATION RUNNING 1:05              (an operation without a name)
//   set 3  PROGRAM  0:06                (one named so)
// The rate is the bytes moved over the time taken; the time left is what the rest of the
// block takes at that rate. Both are "--" until a second has passed and something has moved.
std::string progressText(const ProgressFigures& figures, std::size_t width = 80);

// A duration as m:ss, or h:mm:ss from an hour on (rounded down to the second).
std::string clockText(Duration d);

// What the status row says when nothing is in progress: the port and its device, the rate,
// the line's frame, the transfer format, and the trace and result log when they are on.
struct LineFacts {
    std::string port;    // "COM1:"
    std::string device;  // "/dev/ttyS0"; empty when not known
    int baud = 9600;
    std::string format;      // "INTEL-HEX"
    std::string trace_path;  // empty: no trace
    std::string log_path;    // empty: no result log
};
//   COM1: /dev/ttyS0  9600 8N1  INTEL-HEX  TRACE trace.txt  LOG run.log
// A device path too long for the room the rest leaves is shown by its end ("...").
std::string lineFactsText(const LineFacts& facts, std::size_t width = 80);

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // The figures as they now stand; Kind::None when the work has ended.
    virtual void show(const ProgressFigures& figures) = 0;
};

// Takes the reports of the code that moves the bytes and passes them on to its sink at most
// once per kInterval (the first of a transfer or an operation at once, and the end).
// Reports in between are only noted: the next one passed on carries the latest figures.
class ProgressMeter {
public:
    // Two updates a second: a status row update costs its terminal some 70 bytes (the moves
    // to the row and back, its colours, the figures), and the terminal is sent less than
    // 200 bytes a second of transfer so.
    static constexpr Duration kInterval = std::chrono::milliseconds(500);
    static constexpr Duration kOperationShown = std::chrono::seconds(1);

    ProgressMeter(ProgressSink& sink, Clock& clock) : sink_(sink), clock_(clock) {}

    // A transfer of `total` bytes begins (an operation in progress gives way to it).
    void startTransfer(std::string what, std::uint64_t total);
    // The next part of the block, `bytes` of it, comes as about `characters` characters on
    // the line (a RECEIVE chunk in a text format is longer than its bytes): until moved() is
    // next called, received() counts them towards it.
    void expectPart(std::uint64_t bytes, std::uint64_t characters);
    // Characters taken from the line (the exchange reports every reply's bytes).
    void received(std::size_t characters);
    // `done` bytes of the block have moved; ends the part expected.
    void moved(std::uint64_t done);
    // A long device operation runs, since `started`: its time is shown once it has run for
    // kOperationShown (a short one leaves the sink alone). Ignored during a transfer (whose
    // replies are long operations too).
    void operationRuns(TimePoint started);
    // The operation's reply is complete.
    void operationEnded();
    // The transfer has ended (done, failed or left).
    void finishTransfer();

    bool inTransfer() const { return figures_.kind == ProgressFigures::Kind::Transfer; }
    // Names each long operation as it begins to be shown (an unattended run: its set and
    // the command's row); none: "OPERATION RUNNING".
    void nameOperations(std::function<std::string()> name) { operation_name_ = std::move(name); }

private:
    void pass(bool now);
    // Nothing is in progress any more: the sink is told at once.
    void endShown();

    ProgressSink& sink_;
    Clock& clock_;
    std::function<std::string()> operation_name_;
    ProgressFigures figures_;
    TimePoint started_{};
    std::optional<TimePoint> passed_at_;
    bool end_passed_ = false;  // the whole block has been passed on
    std::uint64_t part_base_ = 0;
    std::uint64_t part_bytes_ = 0;
    std::uint64_t part_characters_ = 0;  // 0: no part expected
    std::uint64_t part_received_ = 0;
};

// Progress on standard error, for a run without a terminal screen. On a terminal the line is
// rewritten in place (CR, the text, blanks over the rest of the longer text before it) and
// ended with a line end when the work ends; elsewhere (a file, a pipe) a transfer gives one
// line at its start and one each time it passes a further tenth of its block, and an
// operation, which has no tenths, none. `write` takes the bytes for standard error.
class StderrProgress final : public ProgressSink {
public:
    StderrProgress(bool is_terminal, std::function<void(std::string_view)> write)
        : terminal_(is_terminal), write_(std::move(write)) {}
    void show(const ProgressFigures& figures) override;

private:
    bool terminal_;
    std::function<void(std::string_view)> write_;
    std::string last_;  // the text shown last (on a terminal: the line standing)
    int tenths_ = -1;   // tenths of the block last written (not a terminal)
};

}  // namespace orbi

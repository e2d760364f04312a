#pragma once
// The result log (--log FILE, ORBI_LOG): the records of results/result_record.h appended to a
// file, one line each, each in one write as the command ends, so that a reader of the file
// (tail -f, a line's database) has every record of a command that has ended.
//
// Writing never disturbs the console: a failure to write ends the log (failure() tells why)
// and the console runs on; it says so when it ends.

#include <functional>
#include <optional>
#include <string>

#include "records/command_listener.h"
#include "results/result_record.h"

namespace orbi {

class OutputFile;
struct MessageTable;

class ResultLog final : public CommandListener {
public:
    using WallClock = std::function<WallTime()>;
    // `messages` gives the text of a console message an outcome names without its text.
    ResultLog(OutputFile& file, const MessageTable& messages, WallClock wall = currentWallTime);
    ResultLog(const ResultLog&) = delete;
    ResultLog& operator=(const ResultLog&) = delete;

    // Appends the command's record.
    void commandEnded(const CommandEnd& end) noexcept override;

    // The set of the production loop that the records from now on belong to; nullopt
    // outside the loop (the lines of a job before its repeated part).
    void beginSet(std::optional<int> set) { set_ = set; }

    // The first record of an unattended run, and the last one with the totals of the
    // commands recorded since the first; `taken` is the run's time.
    void startRun(const std::string& job, const std::string& port, const std::string& programmer);
    void endRun(Duration taken);
    RunTotals totals() const { return tally_.totals(); }

    // Empty while the log is written; otherwise why it stopped.
    const std::string& failure() const { return failure_; }

private:
    // Appends the line `make` returns, in one write, flushed; the first failure, to make a
    // line or to write one, ends the log.
    template <typename MakeLine>
    void append(MakeLine make) noexcept;

    OutputFile& file_;
    const MessageTable& messages_;
    WallClock wall_;
    std::optional<int> set_;
    RunTally tally_;
    std::string failure_;
};

}  // namespace orbi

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
#include <utility>
#include <vector>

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

    // The records from now on belong to the run `run_id` (results/run_id.h).
    void setRunId(std::string run_id) { run_id_ = std::move(run_id); }

    // The first record of an unattended run, with the files its job transfers.
    void startRun(const std::string& job, const std::string& port, const std::string& programmer,
                  const std::vector<FileFingerprint>& files = {});
    // A set has ended: a record for each of its parts, in socket order, then its own.
    void setEnded(const SetRecord& set);
    // The last record: the totals of the run's parts and of the commands recorded since the
    // first record, the exit status, and `taken`, the run's time.
    void endRun(const RunParts& parts, std::optional<int> status, Duration taken);
    const CommandCounts& commands() const { return commands_; }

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
    std::string run_id_;
    std::optional<int> set_;
    CommandCounts commands_;
    std::string failure_;
};

}  // namespace orbi

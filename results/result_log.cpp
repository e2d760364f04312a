/*
 * Builds log records from the console's events and appends them to the output file. Records are
 * stamped with the current run id and with the clock read as the line is made. Command records
 * also pass through a counter, which endRun reads together with the run's parts for the closing
 * totals.
 */
#include "results/result_log.h"

#include <exception>
#include <utility>

#include "platform/files.h"
#include "records/messages.h"

namespace orbi {

ResultLog::ResultLog(OutputFile& file, const MessageTable& messages, WallClock wall)
    : file_(file), messages_(messages), wall_(std::move(wall)) {}

// The line is made even when the log has stopped: a command's record counts in the totals.
template <typename MakeLine>
void ResultLog::append(MakeLine make) noexcept {
    // Making the line is inside the try too: an exception leaving this noexcept function would
    // terminate the program.
    try {
        const std::string line = make();
        if (!failure_.empty()) return;
        file_.write(line);
        file_.flush();
    } catch (const std::exception& e) {
        if (failure_.empty()) failure_ = e.what();
    }
}

void ResultLog::commandEnded(const CommandEnd& end) noexcept {
    append([&] {
        CommandRecord r;
        r.time = wall_();
        r.run_id = run_id_;
        r.set = set_;
        r.command = std::string(end.command);
        r.outcome = end.outcome;
        r.message_text = end.outcome.message_text;
        // The outcome's own text wins; the table is asked only for a positive message number.
        if (r.message_text.empty() && end.outcome.message > 0)
            r.message_text = messages_.text(end.outcome.message);
        r.device = std::string(end.device);
        r.taken = end.taken;
        // Counted before the line is built, so a command whose line cannot be made is still in the
        // totals.
        commands_.add(r);
        return commandRecordLine(r);
    });
}

void ResultLog::startRun(const std::string& job, const std::string& port,
                         const std::string& programmer, const std::vector<FileFingerprint>& files) {
    append([&] { return runStartLine(RunStart{wall_(), run_id_, job, port, programmer, files}); });
}

void ResultLog::setEnded(const SetRecord& set) {
    // One append per part: if one fails, the parts after it and the set's record are not written.
    for (const PartRecord& part : set.parts)
        append([&] { return partRecordLine(wall_(), run_id_, part); });
    append([&] { return setRecordLine(wall_(), run_id_, set); });
}

void ResultLog::endRun(const RunParts& parts, std::optional<int> status, Duration taken) {
    append(
        [&] { return runEndLine(wall_(), run_id_, runTotals(commands_, parts, status), taken); });
}

}  // namespace orbi

#include "results/result_log.h"

#include <exception>
#include <utility>

#include "platform/failure.h"
#include "platform/files.h"
#include "records/messages.h"

namespace orbi {

ResultLog::ResultLog(OutputFile& file, const MessageTable& messages, WallClock wall)
    : file_(file), messages_(messages), wall_(std::move(wall)) {}

void ResultLog::commandEnded(const CommandEnd& end) noexcept {
    try {
        CommandRecord r;
        r.time = wall_();
        r.set = set_;
        r.command = std::string(end.command);
        r.outcome = end.outcome;
        r.message_text = end.outcome.message_text;
        if (r.message_text.empty() && end.outcome.message > 0)
            r.message_text = messages_.text(end.outcome.message);
        r.device = std::string(end.device);
        r.taken = end.taken;
        tally_.add(r);
        put(commandRecordLine(r));
    } catch (const std::exception& e) {
        if (failure_.empty()) failure_ = e.what();
    }
}

void ResultLog::startRun(const std::string& job, const std::string& port,
                         const std::string& programmer) {
    try {
        put(runStartLine(RunStart{wall_(), job, port, programmer}));
    } catch (const std::exception& e) {
        if (failure_.empty()) failure_ = e.what();
    }
}

void ResultLog::endRun(Duration taken) {
    try {
        put(runEndLine(wall_(), tally_.totals(), taken));
    } catch (const std::exception& e) {
        if (failure_.empty()) failure_ = e.what();
    }
}

void ResultLog::put(const std::string& text) noexcept {
    if (!failure_.empty()) return;
    try {
        file_.write(text);
        file_.flush();
    } catch (const PlatformError& e) {
        failure_ = e.what();
    } catch (const std::exception& e) {
        failure_ = e.what();
    }
}

}  // namespace orbi

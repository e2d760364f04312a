/*
 * Turns the structures of a run into JSON lines, and a run's parts and command counts into its
 * totals. The record functions start from the same head, add their fields in a fixed order and
 * finish in one helper that dumps the object and ends the line. Optional fields are left out
 * rather than written as null, so a reader must test for their presence.
 */
#include "results/result_record.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

namespace orbi {

namespace {

using Json = nlohmann::ordered_json;

// An indent of -1 keeps the object on one line, and line ends inside texts are escaped, so the one
// added here is the only one in a record.
std::string line(const Json& j) {
    // Bytes that are no UTF-8 (a file name of a job file, say) must not cost the record.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Seconds to the millisecond: 4.213.
double seconds(Duration d) { return std::round(static_cast<double>(d.count()) / 1000.0) / 1000.0; }

}  // namespace

WallTime currentWallTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    WallTime t;
    t.epoch_seconds = static_cast<std::int64_t>(now);
    // If the local time cannot be had, the offset stays 0 and the moment is written as UTC.
    if (::localtime_r(&now, &local)) t.utc_offset_seconds = static_cast<int>(local.tm_gmtoff);
    return t;
}

std::string isoTime(const WallTime& time) {
    // The offset is added first and the sum split as if it were UTC, so the result does not depend
    // on the process's time zone: epoch 0 with offset 3600 gives 1970-01-01T01:00:00+01:00.
    const auto shifted = static_cast<std::time_t>(time.epoch_seconds + time.utc_offset_seconds);
    std::tm civil{};
    // A year that does not fit the calendar structure gives an empty text, which then stands as
    // the record's time.
    if (!::gmtime_r(&shifted, &civil)) return "";
    char when[32] = "";
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &civil);
    const int offset = time.utc_offset_seconds;
    // The sign is written separately, so hours and minutes are taken from the absolute value:
    // -12600 seconds is 210 minutes, hence "-03:30". The remainder by 100 below holds the hours to
    // two digits, so the text fits the buffer.
    const int minutes = std::abs(offset) / 60;
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60 % 100,
                  minutes % 60);
    return std::string(when) + zone;
}

namespace {

// The first fields of every record: its time and, in a run, the run's id.
Json headed(const WallTime& time, const std::string& run_id) {
    // The ordered JSON type keeps fields as inserted, so what is set here leads the line.
    Json j;
    j["time"] = isoTime(time);
    if (!run_id.empty()) j["run_id"] = run_id;
    return j;
}

Json countsJson(const PartCounts& c) {
    return Json{{"passed", c.passed}, {"failed", c.failed}, {"unfinished", c.unfinished}};
}

}  // namespace

std::string commandRecordLine(const CommandRecord& r) {
    const CommandOutcome& o = r.outcome;
    Json j = headed(r.time, r.run_id);
    if (r.set) j["set"] = *r.set;
    j["command"] = r.command;
    // The same test decides what CommandCounts::add counts as done, so the totals agree with the
    // lines.
    j["outcome"] = commandPassed(o) ? "done" : "failed";
    if (!r.message_text.empty()) j["message"] = r.message_text;
    if (o.message > 0) j["message_number"] = o.message;
    j["device"] = r.device;
    if (!o.socket_results.empty()) {
        Json sockets = Json::array();
        for (const SocketResult& s : o.socket_results) {
            Json one;
            one["socket"] = s.socket;
            one["passed"] = s.passed;
            if (s.checksum) one["checksum"] = *s.checksum;
            sockets.push_back(std::move(one));
        }
        j["sockets"] = std::move(sockets);
    }
    if (o.checksum) j["checksum"] = *o.checksum;
    if (!o.file.empty()) j["file"] = o.file;
    if (o.bytes) j["bytes"] = *o.bytes;
    if (!o.kept.empty()) j["kept"] = o.kept;
    // Rounded to whole thousandths before the last division: a count of 4213400 becomes 4213, then
    // 4.213.
    j["seconds"] = seconds(r.taken);
    return line(j);
}

std::string runStartLine(const RunStart& start) {
    Json j = headed(start.time, start.run_id);
    j["run"] = "start";
    j["job"] = start.job;
    j["port"] = start.port;
    if (!start.programmer.empty()) j["programmer"] = start.programmer;
    // Written even when the job has no files, as an empty array.
    Json files = Json::array();
    for (const FileFingerprint& f : start.files)
        files.push_back(Json{{"file", f.file}, {"bytes", f.bytes}, {"sha256", f.sha256}});
    j["files"] = std::move(files);
    return line(j);
}

std::string partRecordLine(const WallTime& time, const std::string& run_id, const PartRecord& p) {
    Json j = headed(time, run_id);
    j["record"] = "part";
    j["set"] = p.set;
    j["socket"] = p.socket;
    j["device"] = p.device;
    j["verdict"] = verdictName(p.verdict);
    Json steps = Json::array();
    for (const PartStep& s : p.steps) {
        Json one{{"step", s.step}, {"command", s.command}, {"outcome", stepOutcomeName(s.outcome)}};
        if (s.checksum) one["checksum"] = *s.checksum;
        if (!s.message.empty()) one["message"] = s.message;
        steps.push_back(std::move(one));
    }
    j["steps"] = std::move(steps);
    // A part that did not pass always carries a reason, even an empty one, but a failed step only
    // when one is named.
    if (p.verdict != Verdict::Passed) {
        if (!p.failed_step.empty()) j["failed_step"] = p.failed_step;
        j["reason"] = p.reason;
    }
    // Independent of the verdict: a failed part's number is logged too, with whether it was spent.
    if (p.serial)
        j["serial"] = Json{{"number", p.serial->number},
                           {"bytes", p.serial->bytes},
                           {"spent", p.serial->spent}};
    j["seconds"] = seconds(p.taken);
    return line(j);
}

std::string setRecordLine(const WallTime& time, const std::string& run_id, const SetRecord& set) {
    Json j = headed(time, run_id);
    j["record"] = "set";
    j["set"] = set.set;
    j["verdict"] = verdictName(set.verdict());
    j["parts"] = countsJson(set.counts());
    j["seconds"] = seconds(set.taken);
    return line(j);
}

std::string runEndLine(const WallTime& time, const std::string& run_id, const RunTotals& totals,
                       Duration taken) {
    Json j = headed(time, run_id);
    j["run"] = "end";
    j["commands"] = totals.commands.commands;
    j["done"] = totals.commands.done;
    // Derived, not counted: 7 commands of which 6 are done give 1 failed.
    j["failed"] = totals.commands.commands - totals.commands.done;
    j["sets"] = totals.sets;
    j["sets_failed"] = totals.sets_failed;
    j["parts"] = countsJson(totals.parts);
    Json sockets = Json::array();
    for (const SocketCounts& s : totals.sockets) {
        sockets.push_back(Json{{"socket", s.socket},
                               {"passed", s.parts.passed},
                               {"failed", s.parts.failed},
                               {"unfinished", s.parts.unfinished}});
    }
    j["sockets"] = std::move(sockets);
    // Tests whether a status is known, not its value, so an exit status of 0 is written.
    if (totals.status) j["status"] = *totals.status;
    j["seconds"] = seconds(taken);
    return line(j);
}

void CommandCounts::add(const CommandRecord& record) {
    ++commands;
    if (commandPassed(record.outcome)) ++done;
}

// Only the command counts come from the log's running tally; sets, parts and sockets are read off
// the parts, so they do not depend on which records reached the file.
RunTotals runTotals(const CommandCounts& commands, const RunParts& parts,
                    std::optional<int> status) {
    RunTotals t;
    t.commands = commands;
    t.sets = static_cast<int>(parts.sets().size());
    t.sets_failed = parts.setsNotPassed();
    t.parts = parts.counts();
    t.sockets = parts.sockets();
    t.status = status;
    return t;
}

}  // namespace orbi

#include "results/result_record.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

namespace orbi {

namespace {

using Json = nlohmann::ordered_json;

std::string line(const Json& j) {
    // Bytes that are no UTF-8 (a file name of a job file, say) must not cost the record.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Seconds to the millisecond: 4.213.
double seconds(Duration d) {
    return std::round(static_cast<double>(d.count()) / 1000.0) / 1000.0;
}

}  // namespace

WallTime currentWallTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    WallTime t;
    t.epoch_seconds = static_cast<std::int64_t>(now);
    if (::localtime_r(&now, &local)) t.utc_offset_seconds = static_cast<int>(local.tm_gmtoff);
    return t;
}

std::string isoTime(const WallTime& time) {
    const auto shifted = static_cast<std::time_t>(time.epoch_seconds + time.utc_offset_seconds);
    std::tm civil{};
    if (!::gmtime_r(&shifted, &civil)) return "";
    char when[32] = "";
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &civil);
    const int offset = time.utc_offset_seconds;
    const int minutes = std::abs(offset) / 60;
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60 % 100,
                  minutes % 60);
    return std::string(when) + zone;
}

std::string commandRecordLine(const CommandRecord& r) {
    const CommandOutcome& o = r.outcome;
    Json j;
    j["time"] = isoTime(r.time);
    if (r.set) j["set"] = *r.set;
    j["command"] = r.command;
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
    j["seconds"] = seconds(r.taken);
    return line(j);
}

std::string runStartLine(const RunStart& start) {
    Json j;
    j["time"] = isoTime(start.time);
    j["run"] = "start";
    j["job"] = start.job;
    j["port"] = start.port;
    if (!start.programmer.empty()) j["programmer"] = start.programmer;
    return line(j);
}

std::string runEndLine(const WallTime& time, const RunTotals& totals, Duration taken) {
    Json j;
    j["time"] = isoTime(time);
    j["run"] = "end";
    j["commands"] = totals.commands;
    j["done"] = totals.done;
    j["failed"] = totals.failed;
    if (totals.sets) {
        j["sets"] = *totals.sets;
        j["sets_failed"] = totals.sets_failed;
    }
    Json sockets = Json::array();
    for (const SocketTotals& s : totals.sockets)
        sockets.push_back(Json{{"socket", s.socket}, {"passed", s.passed}, {"failed", s.failed}});
    j["sockets"] = std::move(sockets);
    j["seconds"] = seconds(taken);
    return line(j);
}

void RunTally::add(const CommandRecord& record) {
    ++commands_;
    if (commandPassed(record.outcome)) ++done_;
    if (open_ && open_->set != record.set) {
        fold(*open_, open_->set ? in_sets_ : outside_);
        open_.reset();
    }
    if (!open_) open_ = Part{record.set, false, {}};
    if (!commandPassed(record.outcome)) open_->failed = true;
    for (const SocketResult& s : record.outcome.socket_results)
        open_->socket_failed[s.socket] = open_->socket_failed[s.socket] || !s.passed;
}

void RunTally::fold(const Part& part, Sums& sums) {
    ++sums.parts;
    if (part.failed) ++sums.parts_failed;
    for (const auto& [socket, failed] : part.socket_failed) {
        SocketTotals& t = sums.sockets[socket];
        t.socket = socket;
        ++(failed ? t.failed : t.passed);
    }
}

RunTotals RunTally::totals() const {
    Sums in_sets = in_sets_;
    Sums outside = outside_;
    if (open_) fold(*open_, open_->set ? in_sets : outside);
    RunTotals t;
    t.commands = commands_;
    t.done = done_;
    t.failed = commands_ - done_;
    const Sums& counted = in_sets.parts > 0 ? in_sets : outside;
    if (in_sets.parts > 0) {
        t.sets = in_sets.parts;
        t.sets_failed = in_sets.parts_failed;
    }
    for (const auto& [socket, sums] : counted.sockets) t.sockets.push_back(sums);
    return t;
}

}  // namespace orbi

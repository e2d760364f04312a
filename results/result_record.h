#pragma once
// The records of the result log (JSON Lines: one JSON object a line), as pure functions of
// what they hold. A command's record:
//
//   {"time":"2026-12-25T05:04:03+01:00","set":2,"command":"P 0 8000 0","outcome":"failed",
//    "message":"DEVICE ERROR","message_number":34,"device":"110C",
//    "sockets":[{"socket":1,"passed":true,"checksum":"3F2A"},{"socket":2,"passed":false}],
//    "seconds":4.213}
//
// `set` only in the production loop, `message` only when the command reported one
// (`message_number` besides when it is one of the console's numbered messages), `sockets`
// only for an operation on the sockets' devices, `checksum` only where the command shows
// one (a socket's, or beside `device` the RAM's of CHECKSUM RAM), `file` and `bytes` only
// for a transfer, `kept` only for a RECEIVE that failed and
// kept what it had received (the partial file's name). A run adds a first record and a last
// one:
//
//   {"time":"...","run":"start","job":"job.txt","port":"/dev/ttyUSB0","programmer":"V2.10"}
//   {"time":"...","run":"end","commands":7,"done":6,"failed":1,"sets":3,"sets_failed":1,
//    "sockets":[{"socket":1,"passed":3,"failed":0},...],"seconds":61.5}
//
// Texts are escaped by the JSON library; each byte that is no part of UTF-8 stands as U+FFFD.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "records/command_outcome.h"

namespace orbi {

// A moment of the wall clock and the offset from UTC of the local time then.
struct WallTime {
    std::int64_t epoch_seconds = 0;   // since 1970-01-01 00:00 UTC
    int utc_offset_seconds = 0;       // east of Greenwich positive
};

// The local time of this moment, with its offset (the TZ of the process).
WallTime currentWallTime();

// ISO 8601 with the offset: "2026-12-25T05:04:03+01:00".
std::string isoTime(const WallTime& time);

struct CommandRecord {
    WallTime time;            // when the command ended
    std::optional<int> set;   // the set of the production loop, counted from 1
    std::string command;      // the line as typed, after tidying
    CommandOutcome outcome;
    std::string message_text; // the outcome's text, or the console's message when it has none
    std::string device;       // the device code in force
    Duration taken{};
};

struct RunStart {
    WallTime time;
    std::string job;          // the job file as named on the command line
    std::string port;         // the device of the line
    std::string programmer;   // the version the programmer reported
};

struct SocketTotals {
    int socket = 0;
    int passed = 0;   // sets (the whole run outside the loop) in which every result passed
    int failed = 0;   // sets in which one failed
};

struct RunTotals {
    int commands = 0;
    int done = 0;
    int failed = 0;
    std::optional<int> sets;   // only when the commands were numbered in sets
    int sets_failed = 0;       // sets with a failed command
    std::vector<SocketTotals> sockets;   // in socket order; sockets that had results only
};

// Each record, its line end included.
std::string commandRecordLine(const CommandRecord& record);
std::string runStartLine(const RunStart& start);
std::string runEndLine(const WallTime& time, const RunTotals& totals, Duration taken);

// The totals of a run, from its command records in order. Per socket, a set counts as
// passed when every result of the socket in it passed; outside the loop the whole run is one
// such part. When the loop ran, only its sets count for the sockets.
class RunTally {
public:
    void add(const CommandRecord& record);
    RunTotals totals() const;

private:
    struct Part {   // a set, or the commands outside the loop
        std::optional<int> set;
        bool failed = false;
        std::map<int, bool> socket_failed;   // socket -> one of its results failed
    };
    struct Sums {
        int parts = 0;
        int parts_failed = 0;
        std::map<int, SocketTotals> sockets;
    };
    static void fold(const Part& part, Sums& sums);

    int commands_ = 0;
    int done_ = 0;
    Sums in_sets_;
    Sums outside_;
    std::optional<Part> open_;
};

}  // namespace orbi

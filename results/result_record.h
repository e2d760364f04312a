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
// for a transfer, `kept` only for a RECEIVE that failed and kept what it had received (the
// partial file's name). Every record of a run carries its `run_id` (32 lower-case
// hexadecimal digits). A run adds a first record, a record for each part and each set at
// the set's end, and a last one:
//
//   {"time":"...","run_id":"9f...","run":"start","job":"job.txt","port":"/dev/ttyUSB0",
//    "programmer":"V2.10","files":[{"file":"FW.HEX","bytes":32768,"sha256":"..."}]}
//   {"time":"...","run_id":"...","record":"part","set":3,"socket":2,"device":"110C",
//    "verdict":"failed","steps":[{"step":"BLANK CHECK","command":"B","outcome":"failed",
//    "message":"DEVICE ERROR"}],"failed_step":"BLANK CHECK","reason":"DEVICE ERROR",
//    "seconds":12.5}
//   {"time":"...","run_id":"...","record":"set","set":3,"verdict":"failed",
//    "parts":{"passed":3,"failed":1,"unfinished":0},"seconds":14.2}
//   {"time":"...","run_id":"...","run":"end","commands":7,"done":6,"failed":1,"sets":3,
//    "sets_failed":1,"parts":{"passed":11,"failed":1,"unfinished":0},
//    "sockets":[{"socket":1,"passed":3,"failed":0,"unfinished":0},...],"status":1,
//    "seconds":61.5}
//
// The totals of the last record are those of the run's parts (results/run_parts.h), the
// commands' counts those of the command records. Texts are escaped by the JSON library;
// each byte that is no part of UTF-8 stands as U+FFFD.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "records/command_outcome.h"
#include "results/run_parts.h"

namespace orbi {

// A moment of the wall clock and the offset from UTC of the local time then.
struct WallTime {
    std::int64_t epoch_seconds = 0;  // since 1970-01-01 00:00 UTC
    int utc_offset_seconds = 0;      // east of Greenwich positive
};

// The local time of this moment, with its offset (the TZ of the process).
WallTime currentWallTime();

// ISO 8601 with the offset: "2026-12-25T05:04:03+01:00".
std::string isoTime(const WallTime& time);

struct CommandRecord {
    WallTime time;           // when the command ended
    std::string run_id;      // the run's; empty at the keyboard
    std::optional<int> set;  // the set of the production loop, counted from 1
    std::string command;     // the line as typed, after tidying
    CommandOutcome outcome;
    std::string message_text;  // the outcome's text, or the console's message when it has none
    std::string device;        // the device code in force
    Duration taken{};
};

// A file the job transfers, as it was before anything was sent.
struct FileFingerprint {
    std::string file;  // as the job names it
    long long bytes = 0;
    std::string sha256;  // 64 lower-case hexadecimal digits
};

struct RunStart {
    WallTime time;
    std::string run_id;
    std::string job;         // the job file as named on the command line
    std::string port;        // the device of the line
    std::string programmer;  // the version the programmer reported
    std::vector<FileFingerprint> files;
};

// The commands a log has recorded: all of them, and those done.
struct CommandCounts {
    int commands = 0;
    int done = 0;
    void add(const CommandRecord& record);
};

struct RunTotals {
    CommandCounts commands;
    int sets = 0;
    int sets_failed = 0;  // sets whose verdict is not "passed"
    PartCounts parts;
    std::vector<SocketCounts> sockets;  // in socket order; sockets that had parts only
    std::optional<int> status;          // the run's exit status, when it is known
};

// The totals of a run, read off its parts.
RunTotals runTotals(const CommandCounts& commands, const RunParts& parts,
                    std::optional<int> status);

// Each record, its line end included.
std::string commandRecordLine(const CommandRecord& record);
std::string runStartLine(const RunStart& start);
std::string partRecordLine(const WallTime& time, const std::string& run_id, const PartRecord& part);
std::string setRecordLine(const WallTime& time, const std::string& run_id, const SetRecord& set);
std::string runEndLine(const WallTime& time, const std::string& run_id, const RunTotals& totals,
                       Duration taken);

}  // namespace orbi

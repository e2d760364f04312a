#pragma once
// orbi743 --run JOB on Linux: the job file read, the screen to standard output as text lines,
// the production loop's questions on standard error and its answers from standard input.

#include <optional>
#include <string>

#include "console/unattended.h"

namespace orbi {

class OutputFile;
struct SerialDevices;

// The text of the job file at `path` ("-": standard input, read to its end), or nullopt with
// the reason in `why` (it is no regular file, or it cannot be read).
std::optional<std::string> readJobFile(const std::string& path, std::string& why);

// With --serial (`settings.serial`): whether the run of `job` can give serial numbers, judged
// before any file is made or anything is sent: its repeated part holds a device operation
// (else a usage error), and the serial file holds a next number that fits the field (else
// the job cannot run). 0 when it can, else the exit status, its reason told on standard
// error.
int checkSerialNumbers(const RunSettings& settings, const std::string& job);

// The exit status (console/unattended.h) of the run of `job`, the text of the job file
// `job_path`, or 128 + n after termination signal n. `trace_file`, if any, takes the
// line's traffic under `trace_heading`; `log_file`, if any, the result log of the run
// (results/result_log.h).
int runUnattendedProgram(const std::string& job_path, const std::string& job,
                         RunSettings settings, OutputFile* trace_file,
                         const std::string& trace_heading, OutputFile* log_file,
                         const SerialDevices& devices);

}  // namespace orbi

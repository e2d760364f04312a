#pragma once
// orbi743 --run JOB on Linux: the job file read, the screen to standard output as text lines,
// the production loop's questions on standard error and its answers from standard input.

#include <string>
#include <variant>

#include "console/unattended.h"

namespace orbi {

struct OutputFiles;
struct SerialDevices;

// Why a job file cannot be run: it is no regular file, or it cannot be read.
struct JobFileRefusal {
    std::string why;  // "No such file or directory", "not a regular file"
};
using JobFileText = std::variant<std::string, JobFileRefusal>;

// The text of the job file at `path` ("-": standard input, read to its end), or the reason
// it cannot be had.
JobFileText readJobFile(const std::string& path);

// What a run writes besides the verdicts, the summary and the errors on standard error.
struct RunOutput {
    bool quiet = false;    // no screen text on standard output (the summary on stderr)
    bool verbose = false;  // the line's traffic on standard error too, as the trace has it
};

// With --serial (`settings.serial`): whether the run of `job` can give serial numbers, judged
// before any file is made or anything is sent: its repeated part holds a device operation
// (else a usage error), and the serial file holds a next number that fits the field (else
// the job cannot run). 0 when it can, else the exit status, its reason told on standard
// error.
int checkSerialNumbers(const RunSettings& settings, const std::string& job);

// The exit status (console/unattended.h) of the run of `job`, the text of the job file
// `job_path`, or 128 + n after termination signal n. `out.trace`, if any, takes the line's
// traffic; `out.log`, if any, the result log of the run (results/result_log.h).
int runUnattendedProgram(const std::string& job_path, const std::string& job, RunSettings settings,
                         RunOutput output, OutputFiles out, const SerialDevices& devices);

}  // namespace orbi

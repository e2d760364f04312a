#pragma once
// The files a run's job transfers, read once before anything is sent: the size and SHA-256
// of each TRANSMIT source (the run's first record names them, so that a part can be traced
// to the exact image), and the records of each one in INTEL-HEX or MOTOROLA form read
// through, so that a wrong record ends the run before the programmer's RAM is half loaded.

#include <optional>
#include <string>
#include <vector>

#include "results/result_record.h"

namespace orbi {

struct CommandTable;
class FileSystem;
struct JobFile;

// A job line as a command line at the "*" prompt: the row its first word names and its
// words (split at blanks and commas, as the parser splits them). A line that names no row
// (an answer to a dialog, say) gives nullopt.
struct JobCommand {
    int index = -1;
    std::vector<std::string> words;
};
std::optional<JobCommand> jobCommandOf(const std::string& line, const CommandTable& commands);

struct JobFiles {
    std::vector<FileFingerprint> files;  // in the job's order, each file once
    // The first wrong record: "FW.HEX line 12: checksum 56, the record's bytes want 55".
    std::optional<std::string> fault;
};

// The TRANSMIT lines of `job` (a line whose first word is TX, its file the second word) and
// their files as `files` finds them. A file that cannot be read is left out: the TRANSMIT
// meets the failure in its own time, as it would without this look.
JobFiles readJobFiles(const JobFile& job, const CommandTable& commands, FileSystem& files);

}  // namespace orbi

#pragma once
// One line of a result log read back (results/result_record.h writes them): the fields of a
// run's first and last record, a part record and a set record that the shift report uses.
// Other records (a command's) and fields (a part's steps) are passed over.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/run_parts.h"  // Verdict, the log's verdicts

namespace orbi {

enum class RecordKind {
    RunStart,  // {"run":"start",...}
    RunEnd,    // {"run":"end",...}
    Part,      // {"record":"part",...}
    Set,       // {"record":"set",...}
    Other,     // an object of another kind: a command's record, a kind of a later version
};

// The highest socket number a part may have: a socket mask is two hexadecimal digits.
constexpr int kMaxSocket = 8;
// The longest run id a record may have (the console's are 32 hexadecimal digits).
constexpr std::size_t kLongestRunId = 64;

struct ImageFile {
    std::string file;
    std::string sha256;
};

// The fields of one record; empty (or nullopt) where the record has none. Kept between lines
// by the reader, so its texts keep their room.
struct LogRecord {
    RecordKind kind = RecordKind::Other;
    std::string run_id;
    std::string time;
    // the run's first record
    std::string job;
    std::string port;
    std::string programmer;
    std::vector<ImageFile> files;
    // a part, or a set (set, verdict, seconds)
    std::int64_t set = 0;
    int socket = 0;
    std::string device;
    Verdict verdict = Verdict::Passed;
    std::string failed_step;
    std::string reason;
    std::optional<double> seconds;       // also the run's last record
    std::optional<std::int64_t> serial;  // the serial number stamped on a part
    bool serial_spent = false;           // taken for the part, which did not get it
    // the run's last record
    std::optional<int> status;
};

// Reads `line` (without its line end) into `record`. False when the line is no record: no
// JSON, a torn object, a JSON value that is no object, or a record of a known kind whose
// fields are not what that kind has (a part without its socket, say); `fault` then says which
// in a few words. An object of another kind is a record of kind Other.
bool readLogRecord(std::string_view line, LogRecord& record, std::string& fault);

}  // namespace orbi

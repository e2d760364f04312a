#pragma once
// The records of an INTEL-HEX or MOTOROLA file read through before a run sends anything: a
// TRANSMIT sends the lines as they are and the programmer decodes them, so a record whose
// syntax or checksum is wrong would otherwise be found mid-stream, with the RAM half loaded.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orbi {

struct RecordFault {
    std::size_t line = 0;  // counted from 1
    std::string fault;     // "checksum 79, the record's bytes want 78"
};

// The form a text of records is in, by its first line that is not empty: ':' INTEL-HEX,
// 'S' and a digit MOTOROLA. A file with bytes no text of records holds (a BINARY image) is
// neither and is not read through.
enum class RecordForm { IntelHex, Motorola, Neither };
RecordForm recordFormOf(std::string_view text);

// The first record of `text` (lines ended by CR LF, LF or CR; a Ctrl-Z ends the text, as a
// TRANSMIT ends it there; empty lines are skipped) whose syntax, byte count, type or
// checksum is wrong; nullopt when every record is right or the text is in neither form.
std::optional<RecordFault> checkRecords(std::string_view text);

}  // namespace orbi

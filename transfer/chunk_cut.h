#pragma once
// One chunk of a RECEIVE as the programmer sends it in reply to "O", cut into the data that
// goes into the file and the end record (text formats). The framing: INTEL-HEX and MOTOROLA
// drop 2 characters at the front; the end record is 13 characters for INTEL-HEX and 2d + 10
// for MOTOROLA, d being the record-type digit at character 4 of the reply (S1 12, S2 14,
// S3 16; a block without data starts with its end record, S9 12, S8 14, S7 16); BINARY has
// neither. Every reply ends with the 3 characters of the prompt, which go nowhere.

#include <cstddef>
#include <string_view>

#include "records/serial_formats.h"

namespace orbi {

struct ChunkCut {
    bool ok = false;              // the reply has the framing of its format
    std::string_view data;        // the data records with their line ends, or the raw bytes
    std::string_view end_record;  // with its CR LF; empty for BINARY
};
// `expected_bytes`: the chunk's length; a BINARY reply whose data is not exactly that long
// is not a whole chunk (ok false), as its bytes would shift the rest of the file.
ChunkCut cutChunk(SerialFormat format, std::string_view reply, std::size_t expected_bytes);

}  // namespace orbi

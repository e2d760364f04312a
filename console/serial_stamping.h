#pragma once
// The serial numbers of a production run (--serial): before the first set, the field placed
// on the device and the image's bytes there found erased; after each set, every part that
// passed it stamped in socket order with the next number of the serial file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/serial_number.h"

namespace orbi {

struct ProgramState;
class SerialNumberSource;

// What one part's stamping came to. A number taken is never given again: when the part did
// not get it, it is spent.
struct PartSerial {
    int socket = 0;                       // 1 to 4
    std::optional<std::uint64_t> number;  // none when no number could be taken
    std::string bytes;                    // the field's bytes as written, upper-case hex
    bool passed = false;                  // the field programmed and verified
    std::string failed_step;              // when not passed: the step that failed
    std::string reason;                   // ... and why
    bool spent() const { return number && !passed; }
};

// The step name of the stamping in a part's record.
inline constexpr const char* kSerialStep = "SERIAL NUMBER";

class SerialStamping {
public:
    SerialStamping(SerialField field, SerialNumberSource& numbers)
        : field_(field), numbers_(numbers) {}

    // Before the first set, with the image in the user RAM: nullopt when the field lies in the
    // device and the RAM and the image holds the device's erased value there; else why the
    // run cannot stamp (a sentence). The RAM is read through the line.
    std::optional<std::string> check(ProgramState& s);

    // After a set: stamps the parts of the sockets in `passed` (bit 0 socket 1), in socket
    // order, each selected alone, and puts the RAM and the selection back as the set had
    // them. One entry a part. `run_over` is set when the RAM or the selection could not be put
    // back, so that no further set may run on a RAM that holds a number.
    std::vector<PartSerial> stampSet(ProgramState& s, int passed, bool& run_over);

private:
    // One part; false when what it left in the programmer (the RAM, the selection) could not
    // be put back.
    bool stampPart(ProgramState& s, PartSerial& part);

    SerialField field_;
    SerialNumberSource& numbers_;
    std::optional<SerialPlacement> placement_;
    std::string image_;  // the image's bytes at the field (erased), which are put back
};

}  // namespace orbi

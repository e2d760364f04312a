#include "records/parameter_memory.h"

#include <algorithm>

#include "records/hex.h"
#include "records/programmer_config.h"

namespace orbi {

int bytesPerWord(const ProgrammerConfig& c) { return c.word_shift != 0 ? 2 : 1; }

RamBlock computeRamBlock(const ParameterMemory& m, const ProgrammerConfig& c) {
    // 64-bit arithmetic: the remembered texts are five digits, so nothing here comes near
    // the limits, but a longer text must not overflow.
    const std::int64_t start = parseHex(m.ram_init).value;
    const std::int64_t words = parseHex(m.length).value;
    const std::int64_t bytes = words * bytesPerWord(c);
    const std::int64_t ram_size = c.ram_size;

    std::int64_t end = start + bytes;
    std::int64_t count = bytes;
    // Before the configuration has been read the RAM size is unknown (0): the block is then
    // taken as it stands, neither wrapped nor clipped.
    if (ram_size > 0) {
        // The end wraps once past the top of the RAM.
        if (end >= ram_size) end -= ram_size;
        // The count is clipped to the room above the start, and never below 0 (a start at
        // or above the RAM size leaves no room).
        if (start + count > ram_size) count = std::max<std::int64_t>(0, ram_size - start);
    }

    RamBlock b;
    b.start_address = static_cast<std::int32_t>(start);
    b.word_count = static_cast<std::int32_t>(words);
    b.end_address = static_cast<std::int32_t>(end);
    b.byte_count = static_cast<std::int32_t>(count);
    b.byte_count_hex = formatHex5(static_cast<std::uint32_t>(count));
    return b;
}

}  // namespace orbi

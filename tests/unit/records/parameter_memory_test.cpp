/*
 * Checks how the hexadecimal start and length texts of a parameter memory, together with a
 * programmer configuration, become a block of RAM. Each row of a table is turned into both inputs,
 * passed once through computeRamBlock and compared field by field. A second, smaller test ties the
 * bytes per word to the configuration's word shift.
 */
#include <gtest/gtest.h>

#include <vector>

#include "records/parameter_memory.h"
#include "records/programmer_config.h"

namespace orbi {
namespace {

TEST(ConsoleRamBlock, Arithmetic) {
    struct Case {
        const char* what;
        const char* ram_init;
        const char* length;
        int word_shift;
        std::int32_t ram_size;
        std::int32_t start, words, end, bytes;
        const char* bytes_hex;
    };
    // The end is taken from the unclipped length and wrapped at the RAM size, while the bytes are
    // clipped to the room above the start. In the first row F000 + 2 * 1000 = 11000 hex wraps to
    // 1000, and 1000 of the 2000 bytes fit.
    const std::vector<Case> cases = {
        {"16-bit wrap and clip", "0F000", "01000", 1, 65536, 0xF000, 0x1000, 4096, 4096, "01000"},
        {"8-bit inside the RAM", "00100", "00100", 0, 32768, 0x100, 0x100, 0x200, 0x100, "00100"},
        {"ending exactly at the top wraps to 0", "07000", "01000", 0, 32768, 0x7000, 0x1000, 0,
         0x1000, "01000"},
        {"one byte past the top is clipped", "07000", "01001", 0, 32768, 0x7000, 0x1001, 1, 0x1000,
         "01000"},
        {"a whole 64 K block", "00000", "10000", 0, 131072, 0, 0x10000, 0x10000, 65536, "10000"},
        {"16-bit word count doubles the bytes", "00000", "08000", 1, 131072, 0, 0x8000, 0x10000,
         65536, "10000"},
        {"empty length", "01234", "00000", 0, 32768, 0x1234, 0, 0x1234, 0, "00000"},
        {"a 1 MB RAM", "F0000", "20000", 0, 0x100000, 0xF0000, 0x20000, 0x10000, 0x10000, "10000"},
        {"start beyond the RAM has no room", "09000", "00010", 0, 32768, 0x9000, 0x10,
         0x9010 - 32768, 0, "00000"},
        {"no configuration read yet: taken as it stands", "00100", "00200", 1, 0, 0x100, 0x200,
         0x500, 0x400, "00400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParameterMemory m;
        m.ram_init = c.ram_init;
        m.length = c.length;
        ProgrammerConfig cfg;
        cfg.word_shift = c.word_shift;
        cfg.ram_size = c.ram_size;
        RamBlock b = computeRamBlock(m, cfg);
        EXPECT_EQ(b.start_address, c.start);
        EXPECT_EQ(b.word_count, c.words);
        EXPECT_EQ(b.end_address, c.end);
        EXPECT_EQ(b.byte_count, c.bytes);
        EXPECT_EQ(b.byte_count_hex, c.bytes_hex);
        // A start of 9000 in a RAM of 8000 hex bytes leaves a negative room, which must come out
        // as 0.
        EXPECT_GE(b.byte_count, 0);
    }
}

TEST(ConsoleRamBlock, BytesPerWord) {
    ProgrammerConfig cfg;
    EXPECT_EQ(bytesPerWord(cfg), 1);
    cfg.word_shift = 1;
    EXPECT_EQ(bytesPerWord(cfg), 2);
}

}  // namespace
}  // namespace orbi

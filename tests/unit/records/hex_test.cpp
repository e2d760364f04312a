/*
 * Pins down the hexadecimal conversions with tables of worked cases: text to number in parseHex,
 * and number to text in three widths of formatting. Parsing accepts digits and capitals only and
 * reports failure through a flag, keeping the value read so far. The formatters differ in whether
 * they pad and whether they cut.
 */
#include <gtest/gtest.h>

#include <vector>

#include "records/hex.h"

namespace orbi {
namespace {

TEST(ConsoleHex, ParseHex) {
    struct Case {
        const char* text;
        std::uint32_t value;
        // Carries the value only when the parse succeeded and it is below 32000; otherwise 0. So
        // 7CFF gives 31999, but 7D00 and 5X both give 0.
        std::int16_t small;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"0A1", 161, 161, true},
        {"7D00", 32000, 0, true},  // 32000 is not below 32000
        {"7CFF", 31999, 31999, true},
        {"00000", 0, 0, true},
        {"", 0, 0, true},
        {"FFFFF", 0xFFFFF, 0, true},
        {"100000", 0x100000, 0, true},
        {"5X", 5, 0, false},  // the digits before the bad character stand
        {"X5", 0, 0, false},
        {"0a", 0, 0, false},  // lower case is not a digit
        {"1f", 1, 0, false},
        {"12G", 0x12, 0, false},
        {" 1", 0, 0, false},
        {"G", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HexValue h = parseHex(c.text);
        EXPECT_EQ(h.value, c.value);
        EXPECT_EQ(h.small, c.small);
        EXPECT_EQ(h.ok, c.ok);
    }
}

TEST(ConsoleHex, FormatHex5) {
    struct Case {
        std::uint32_t value;
        const char* text;
    };
    // Five digits is a minimum width: 0x800 is padded to 00800, while 0x100000 keeps all six
    // digits.
    const std::vector<Case> cases = {
        {0x800, "00800"},  {0x1F000, "1F000"},     {0, "00000"},    {0x100000, "100000"},
        {65536, "10000"},  {256, "00100"},         {4096, "01000"}, {0xFFFFF, "FFFFF"},
        {0xFFFF, "0FFFF"}, {0x1234567, "1234567"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatHex5(c.value), c.text) << c.value;
}

TEST(ConsoleHex, PlainHex) {
    struct Case {
        std::uint32_t value;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, "0"},       {0xF, "F"},           {0x10, "10"},
        {0x800, "800"}, {0x100000, "100000"}, {0xFFFFFFFF, "FFFFFFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(plainHex(c.value), c.text) << c.value;
}

TEST(ConsoleHex, HexDigits) {
    struct Case {
        std::uint32_t value;
        int width;
        const char* text;
    };
    // Here the width is exact: 5 is padded to 05, and 0x1ABC at width 2 loses its upper digits and
    // leaves BC.
    const std::vector<Case> cases = {
        {0xAB, 2, "AB"}, {0x5, 2, "05"},       {0x1ABC, 2, "BC"},
        {0, 4, "0000"},  {0xF000, 5, "0F000"}, {255, 1, "F"},
    };
    for (const Case& c : cases) EXPECT_EQ(hexDigits(c.value, c.width), c.text) << c.value;
}

}  // namespace
}  // namespace orbi

// The three serial formats: the number OBFORMAT.TXT and its question hold, the code of
// positions 3-4 of the setup record, the name shown and the code letter that selects it.

#include "records/serial_formats.h"

#include <gtest/gtest.h>

namespace orbi {
namespace {

TEST(SerialFormats, NumberRecordCodeNameAndLetter) {
    struct Case {
        SerialFormat format;
        int number;
        int record_code;
        const char* name;
        char letter;
    };
    const Case cases[] = {
        {SerialFormat::IntelHex, 1, 0, "INTEL-HEX ", 'D'},
        {SerialFormat::Motorola, 2, 1, "MOTOROLA ", 'C'},
        {SerialFormat::Binary, 3, 3, "BINARY ", '1'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatNumber(c.format), c.number);
        EXPECT_EQ(formatOfNumber(c.number), c.format);
        EXPECT_EQ(formatRecordCode(c.format), c.record_code);
        EXPECT_EQ(formatName(c.format), c.name);
        EXPECT_EQ(formatCodeLetter(c.format), c.letter);
    }
    for (int number : {0, 4, -1, 10}) EXPECT_FALSE(formatOfNumber(number)) << number;
}

}  // namespace
}  // namespace orbi

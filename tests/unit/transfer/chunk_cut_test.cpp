// The framing of a RECEIVE chunk: data and end record cut out of the reply to "O".

#include "transfer/chunk_cut.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace orbi {
namespace {

struct CutCase {
    const char* name;
    int format;
    std::string reply;
    std::size_t expected_bytes;
    bool ok;
    std::string data;
    std::string end_record;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class ChunkCutFraming : public ::testing::TestWithParam<CutCase> {};

TEST_P(ChunkCutFraming, DataAndEndRecord) {
    const CutCase& c = GetParam();
    const ChunkCut cut = cutChunk(formatOfNumber(c.format).value(), c.reply, c.expected_bytes);
    EXPECT_EQ(cut.ok, c.ok);
    if (c.ok) {
        EXPECT_EQ(cut.data, c.data);
        EXPECT_EQ(cut.end_record, c.end_record);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ChunkCutFraming,
    ::testing::Values(
        // INTEL-HEX: 2 characters at the front, 13 of end record, 3 of prompt.
        CutCase{"Intel", 1, "\r\n:0100000041BE\r\n:00000001FF\r\n>\r\n", 1, true,
                ":0100000041BE\r\n", ":00000001FF\r\n"},
        CutCase{"IntelNoData", 1, "\r\n:00000001FF\r\n>\r\n", 0, true, "", ":00000001FF\r\n"},
        CutCase{"IntelRefused", 1, "?\r\n", 1, false, "", ""},
        CutCase{"IntelNoEndRecord", 1, "\r\n:0100000041BE\r\n>\r\n", 1, false, "", ""},
        // MOTOROLA: the end record is 2d + 10 long, d the type digit of the first record.
        CutCase{"MotorolaS1", 2, "\r\nS1041000AA41\r\nS9031000EC\r\n>\r\n", 1, true,
                "S1041000AA41\r\n", "S9031000EC\r\n"},
        CutCase{"MotorolaS2", 2, "\r\nS2051000005595\r\nS804010000FA\r\n>\r\n", 1, true,
                "S2051000005595\r\n", "S804010000FA\r\n"},
        CutCase{"MotorolaS3", 2, "\r\nS3060100000055A3\r\nS70501000000F9\r\n>\r\n", 1, true,
                "S3060100000055A3\r\n", "S70501000000F9\r\n"},
        CutCase{"MotorolaOnlyAnEndRecord", 2, "\r\nS9030000FC\r\n>\r\n", 0, true, "",
                "S9030000FC\r\n"},
        CutCase{"MotorolaNotARecordType", 2, "\r\nSX030000FC\r\n>\r\n", 0, false, "", ""},
        CutCase{"MotorolaTooShort", 2, "\r\nS1>\r\n", 0, false, "", ""},
        // BINARY: the data is everything but the prompt, and must be the whole chunk.
        CutCase{"Binary", 3, std::string("AB\0D>\r\n", 7), 4, true, std::string("AB\0D", 4), ""},
        CutCase{"BinaryEndingInFailLetter", 3, "ABF\r\n", 2, true, "AB", ""},
        CutCase{"BinaryShortChunk", 3, "AB>\r\n", 4, false, "", ""},
        CutCase{"BinaryEmpty", 3, ">\r\n", 0, true, "", ""},
        CutCase{"BinaryEmptyRefused", 3, "?\r\n", 0, false, "", ""},
        CutCase{"NoTerminator", 3, "ABCD", 4, false, "", ""}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orbi

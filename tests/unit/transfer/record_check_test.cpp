// The read-through of INTEL-HEX and MOTOROLA files before a run: the good texts are those of
// srec_cat (srecord) for the bytes 00 to 11; each bad one spoils one record of them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "transfer/record_check.h"

namespace orbi {
namespace {

const std::string kIntel =
    ":020000040000FA\r\n:12000000000102030405060708090A0B0C0D0E0F101155\r\n:00000001FF\r\n";
const std::string kMotorola =
    "S0220000687474703A2F2F737265636F72642E736F75726365666F7267652E6E65742F1D\n"
    "S1150000000102030405060708090A0B0C0D0E0F101151\nS5030001FB\n";

TEST(RecordCheck, FaultsByLine) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::size_t> line;  // nullopt: no fault
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"IntelGood", kIntel, std::nullopt, ""},
        {"MotorolaGood", kMotorola, std::nullopt, ""},
        {"LineEndsOfEveryKind", ":020000040000FA\n\r\n:00000001FF\r:00000001FF", std::nullopt, ""},
        {"IntelChecksum", ":020000040000FA\n:12000000000102030405060708090A0B0C0D0E0F101156\n", 2,
         "checksum 56, the record's bytes want 55"},
        {"IntelCount", ":13000000000102030405060708090A0B0C0D0E0F101155\n", 1,
         "byte count 13, the record holds 18 data bytes"},
        {"IntelOddDigits", ":020000040000F\n", 1,
         "not an even number of hexadecimal digits after ':'"},
        {"IntelNotHex", ":0200000400G0FA\n", 1,
         "not an even number of hexadecimal digits after ':'"},
        {"IntelUnknownType", ":00000006FA\n", 1, "record type 06 is unknown"},
        {"IntelNoColon", ":00000001FF\n00000001FF\n", 2, "no ':' at the start of the record"},
        {"MotorolaChecksum", "S1150000000102030405060708090A0B0C0D0E0F101150\n", 1,
         "checksum 50, the record's bytes want 51"},
        {"MotorolaCount", "S5040001FB\n", 1, "byte count 04, the record holds 3 bytes after it"},
        {"MotorolaS4", "S5030001FB\nS4030001FB\n", 2, "record type S4 is unknown"},
        // What follows a Ctrl-Z is not sent, so not read.
        {"CtrlZEndsTheText", ":00000001FF\r\n\x1A:garbage\r\n", std::nullopt, ""},
        // A BINARY image is no text of records.
        {"BinaryIsNotRead", std::string(":\x01\x02\xFF", 4), std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RecordFault> fault = checkRecords(c.text);
        ASSERT_EQ(fault.has_value(), c.line.has_value()) << (fault ? fault->fault : "");
        if (!fault) continue;
        EXPECT_EQ(fault->line, *c.line);
        EXPECT_EQ(fault->fault, c.fault);
    }
}

TEST(RecordCheck, FormByTheFirstRecord) {
    EXPECT_EQ(recordFormOf("\r\n" + kIntel), RecordForm::IntelHex);
    EXPECT_EQ(recordFormOf(kMotorola), RecordForm::Motorola);
    EXPECT_EQ(recordFormOf("hello\r\n"), RecordForm::Neither);
    EXPECT_EQ(recordFormOf(""), RecordForm::Neither);
}

}  // namespace
}  // namespace orbi

// The command forms and reply forms of the simulated programmer, one exchange at a time.

#include <gtest/gtest.h>

#include "tests/sim/sim_rig.h"

namespace orbi::test {
namespace {

// Sends command lines to a simulated programmer and compares what comes back, character for
// character. Single exchanges are rows of a table run by one parameterised test; sequences, the
// 64-digit setup record, the traffic log and calls made directly on the simulator have tests of
// their own. Each test, and each pass of a loop over cases, builds a new rig, so no register,
// status or record carries over. A line given to exchange has no carriage return, while text given
// to send brings its own.
struct ReplyCase {
    const char* what;
    std::uint32_t ram_size;
    const char* device;
    std::vector<std::string> before;  // lines sent first (their replies are not checked)
    std::string line;
    std::string reply;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReplyCase; without it a failing row is shown as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.what; }

// The rows run under the suite name Forms/SimReplies, which keeps them apart from the plain tests
// below that also use SimReplies.
class SimReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(SimReplies, AnswersTheLine) {
    const ReplyCase& c = GetParam();
    SimulatorConfig cfg;
    cfg.ram_size = c.ram_size;
    cfg.device_code = c.device;
    // Fixed so that the row sending "G" can expect these four characters.
    cfg.version = "1234";
    SimRig rig(cfg);
    for (const auto& l : c.before) rig.exchange(l);
    EXPECT_EQ(rig.exchange(c.line), c.reply) << c.what;
}

// "M" gives the last RAM address, so 0x8000 bytes answer 7FFF and 0x20000 answer 1FFFF. "R" gives
// the last device address, the word width and the erased bit: 7FF/8/0 is 2048 words of 8 bits,
// erased to 0. Status is 8 hex digits, so bit 27 reads 08000000 and bit 3 reads 00000008. In the
// checksum row the length 0010 is hex, and sixteen bytes of FF add up to 0FF0.
INSTANTIATE_TEST_SUITE_P(
    Forms, SimReplies,
    ::testing::Values(
        ReplyCase{"probe", 0x20000, "110C", {}, "H", ">\r\n"},
        ReplyCase{"version, characters 1-4", 0x20000, "110C", {}, "G", "1234>\r\n"},
        ReplyCase{"device code at characters 2-5", 0x20000, "110C", {}, "[", " 110C>\r\n"},
        ReplyCase{"device code after a selection", 0x20000, "110C", {"210D@"}, "[", " 210D>\r\n"},
        ReplyCase{
            "device code after a refused selection", 0x20000, "110C", {"9F9F@"}, "[", " 110C>\r\n"},
        ReplyCase{
            "device size after a selection", 0x20000, "110C", {"210D@"}, "R", "FFFF/16/1>\r\n"},
        ReplyCase{
            "erased state after a selection", 0x20000, "110C", {"4105@"}, "R", "1FF/8/0>\r\n"},
        ReplyCase{"socket mask, 2 hex digits", 0x20000, "110C", {}, "u", "0F>\r\n"},
        ReplyCase{"socket mask after 5=", 0x20000, "110C", {"5="}, "u", "05>\r\n"},
        ReplyCase{"RAM of 32K: 4 digits", 0x8000, "110C", {}, "M", "7FFF>\r\n"},
        ReplyCase{"RAM of 128K: 5 digits", 0x20000, "110C", {}, "M", "1FFFF>\r\n"},
        ReplyCase{"RAM of 1M", 0x100000, "110C", {}, "M", "FFFFF>\r\n"},
        ReplyCase{"32K x 8 erased FF", 0x20000, "110C", {}, "R", "7FFF/8/1>\r\n"},
        ReplyCase{"64K x 16", 0x20000, "210D", {}, "R", "FFFF/16/1>\r\n"},
        ReplyCase{"fuse PROM erased 00", 0x20000, "4107", {}, "R", "7FF/8/0>\r\n"},
        ReplyCase{"1M words", 0x20000, "1111", {}, "R", "FFFFF/8/1>\r\n"},
        ReplyCase{"no device selected", 0x20000, "", {}, "R", "?\r\n"},
        ReplyCase{"mode commands", 0x20000, "110C", {}, "5]", ">\r\n"},
        ReplyCase{"no mode 9", 0x20000, "110C", {}, "9]", "?\r\n"},
        ReplyCase{"format Intel-HEX", 0x20000, "110C", {}, "DA", ">\r\n"},
        ReplyCase{"format Motorola", 0x20000, "110C", {}, "CA", ">\r\n"},
        ReplyCase{"format binary", 0x20000, "110C", {}, "1A", ">\r\n"},
        ReplyCase{"no format 2A", 0x20000, "110C", {}, "2A", "?\r\n"},
        ReplyCase{"RAM start, 5 digits", 0x20000, "110C", {}, "1FFFF<", ">\r\n"},
        ReplyCase{"RAM start, 1 digit", 0x20000, "110C", {}, "1<", ">\r\n"},
        ReplyCase{"RAM start beyond the RAM", 0x20000, "110C", {}, "20000<", "?\r\n"},
        ReplyCase{"length", 0x20000, "110C", {}, "0080;", ">\r\n"},
        ReplyCase{"device start", 0x20000, "110C", {}, "00000:", ">\r\n"},
        ReplyCase{"file start, 8 digits", 0x20000, "110C", {}, "12345678W", ">\r\n"},
        ReplyCase{"file start, 9 digits", 0x20000, "110C", {}, "123456789W", "?\r\n"},
        ReplyCase{"register value not hex", 0x20000, "110C", {}, "00G00<", "?\r\n"},
        ReplyCase{"register without digits", 0x20000, "110C", {}, ";", "?\r\n"},
        ReplyCase{"mask F", 0x20000, "110C", {}, "F=", ">\r\n"},
        ReplyCase{"mask 0 refused", 0x20000, "110C", {}, "0=", "?\r\n"},
        ReplyCase{"mask 10 refused", 0x20000, "110C", {}, "10=", "?\r\n"},
        ReplyCase{"known device", 0x20000, "110C", {}, "3108@", ">\r\n"},
        ReplyCase{"unknown device", 0x20000, "110C", {}, "9F9F@", "?\r\n"},
        ReplyCase{"device code in lower case", 0x20000, "110C", {}, "110c@", "?\r\n"},
        ReplyCase{"unknown command", 0x20000, "110C", {}, "Z", "?\r\n"},
        ReplyCase{"save, recall, factory", 0x20000, "110C", {"h", "g"}, "i", ">\r\n"},
        ReplyCase{"status after a refusal: bit 27", 0x20000, "110C", {"Z"}, "F", "08000000>\r\n"},
        ReplyCase{"status after an unknown device: bit 23",
                  0x20000,
                  "110C",
                  {"9F9F@"},
                  "F",
                  "00800000>\r\n"},
        ReplyCase{"status read twice", 0x20000, "110C", {"Z", "F"}, "F", "08000000>\r\n"},
        ReplyCase{
            "status cleared by a good command", 0x20000, "110C", {"Z", "H"}, "F", "00000000>\r\n"},
        ReplyCase{
            "status when no device is selected: bit 3", 0x20000, "", {"R"}, "F", "00000008>\r\n"},
        ReplyCase{"line feed before a line is skipped", 0x20000, "110C", {}, "\nH", ">\r\n"},
        ReplyCase{"RAM checksum at characters 2-5",
                  0x8000,
                  "110C",
                  {"00000<", "0010;"},
                  "S",
                  " 0FF0>\r\n"}));

TEST(SimReplies, EmptyLineHasNoReply) {
    SimRig rig;
    EXPECT_EQ(rig.send("\r"), "");
    // The next reply holds nothing left over from the empty line.
    EXPECT_EQ(rig.exchange("H"), ">\r\n");
}

TEST(SimReplies, OverlongLineIsRefusedWhole) {
    SimRig rig;
    // Exactly one "?" may come back; a tail run as a second command would add another reply.
    EXPECT_EQ(rig.send(std::string(5000, '1') + "<\r"), "?\r\n");
    // Status has to be read before "H", because a good command clears it.
    EXPECT_EQ(rig.exchange("F"), "08000000>\r\n");
    EXPECT_EQ(rig.exchange("H"), ">\r\n");
}

TEST(SimReplies, SetupRecordHas64DigitsAndTheOwnRate) {
    SimulatorConfig cfg;
    cfg.baud = 2400;
    SimRig rig(cfg);
    rig.reopen(2400);
    const std::string r = rig.exchange("j");
    // Stops the test here, as substr(64) throws on a reply shorter than 64 characters.
    ASSERT_EQ(r.size(), 67u) << r;
    EXPECT_EQ(r.substr(64), ">\r\n");
    EXPECT_EQ(r.substr(4, 2), "09");  // the record code of 2400 baud
    // The first character that is no upper-case hex digit is the ">" at 64, so all 64 before it
    // are digits.
    EXPECT_EQ(r.find_first_not_of("0123456789ABCDEF"), 64u);
}

TEST(SimReplies, RecordAfterKIsKeptAndSetsTheFormat) {
    SimRig rig;
    std::string rec = rig.exchange("j").substr(0, 64);
    rec.replace(2, 2, "03");         // binary
    rec.replace(30, 2, "03");        // item 12 at choice 3
    // After "k" the next line is taken as the record and not as a command.
    EXPECT_EQ(rig.send("k\r"), "");  // no reply to "k"
    EXPECT_EQ(rig.exchange(rec), ">\r\n");
    // The whole record must read back unchanged, not just the two fields replaced above.
    EXPECT_EQ(rig.exchange("j"), rec + ">\r\n");
    EXPECT_EQ(rig.sim.format(), StreamFormat::Binary);
}

// Characters 2-3 of the record choose how "O" sends the RAM: 00 gives Intel-HEX lines starting
// with ":", 01 Motorola lines starting with "S", and 03 the bytes themselves.
TEST(SimReplies, FormatFieldOfARecordDecidesTheRamOutput) {
    struct Case {
        const char* field;
        std::string begins;
    };
    for (const Case& c : {Case{"00", "\r\n:"}, Case{"01", "\r\nS"}, Case{"03", "\xA5\x5A"}}) {
        SimRig rig;
        rig.sim.ram()[0] = 0xA5;
        rig.sim.ram()[1] = 0x5A;
        std::string rec = rig.exchange("j").substr(0, 64);
        rec.replace(2, 2, c.field);
        rig.send("k\r");
        ASSERT_EQ(rig.exchange(rec), ">\r\n");
        // Start 0 and length 2 make the output cover just the two bytes set above, so the binary
        // case begins with A5 5A.
        rig.exchange("00000<");
        rig.exchange("0002;");
        EXPECT_EQ(rig.exchange("O").substr(0, c.begins.size()), c.begins) << c.field;
    }
}

TEST(SimReplies, RecordOfWrongLengthIsRefused) {
    SimRig rig;
    rig.send("k\r");
    // One digit short of a record; the refusal sets bit 27, as an unknown command does.
    EXPECT_EQ(rig.exchange(std::string(63, '0')), "?\r\n");
    EXPECT_EQ(rig.exchange("F"), "08000000>\r\n");
}

TEST(SimReplies, SaveRecallAndFactory) {
    SimRig rig;
    const std::string factory = rig.exchange("j").substr(0, 64);
    std::string rec = factory;
    rec.replace(60, 2, "01");
    rig.send("k\r");
    rig.exchange(rec);
    rig.exchange("h");  // save the changed record
    // A third record, loaded after the save, makes the recall visible: if "g" did nothing, "j"
    // would still return this one and not the saved record.
    std::string other = rec;
    other.replace(62, 2, "02");
    rig.send("k\r");
    rig.exchange(other);
    rig.exchange("g");  // recall
    EXPECT_EQ(rig.exchange("j").substr(0, 64), rec);
    rig.exchange("i");  // factory
    EXPECT_EQ(rig.exchange("j").substr(0, 64), factory);
}

// Modes 1 and 2 come from "4]" and "5]"; after "3]" or "8]" the mode is 0.
TEST(SimReplies, DisplayModeFollowsTheModeCommands) {
    struct Case {
        const char* line;
        int mode;
    };
    for (const Case& c : {Case{"4]", 1}, Case{"5]", 2}, Case{"3]", 0}, Case{"8]", 0}}) {
        SimRig rig;
        rig.exchange(c.line);
        EXPECT_EQ(rig.sim.displayMode(), c.mode) << c.line;
    }
}

TEST(SimLog, RecordsLinesAndRepliesInOrderWithEscapes) {
    SimRig rig;
    rig.exchange("H");
    rig.exchange("Z");
    // A control character and a backslash, logged as \x01 and a doubled backslash.
    rig.send(std::string("\x01\\") + "\r");
    const std::string text = rig.sim.logText();
    const std::string expected = "> H\n< >\\r\\n\n> Z\n< ?\\r\\n\n> \\x01\\\\\n< ?\\r\\n\n";
    // The six lines must stand next to each other in this order, but other text may come before or
    // after them.
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    std::vector<TrafficEntry::Kind> kinds;
    for (const auto& e : rig.sim.log())
        if (e.kind != TrafficEntry::Kind::Note) kinds.push_back(e.kind);
    // Three lines and their three replies, with notes left out; the assertion also guards the
    // indexing below.
    ASSERT_EQ(kinds.size(), 6u);
    EXPECT_EQ(kinds[0], TrafficEntry::Kind::Received);
    EXPECT_EQ(kinds[1], TrafficEntry::Kind::Sent);
}

TEST(SimLog, KeepsAtMostItsLimit) {
    SimulatorConfig cfg;
    cfg.log_limit = 10;
    SimRig rig(cfg);
    // Each exchange logs a line and a reply, so 20 of them make 40 entries against a limit of 10.
    for (int i = 0; i < 20; ++i) rig.exchange("H");
    EXPECT_LE(rig.sim.log().size(), 10u);
    EXPECT_EQ(formatEntry(rig.sim.log().back()), "< >\\r\\n");
}

// A device type chosen at the programmer itself is what "[" and "R" report next; a code
// the device table does not know changes nothing.
TEST(SimControl, DeviceSelectedAtTheProgrammer) {
    SimRig rig;
    // The refusal is reported by the return value, and "[" must still give the earlier code.
    EXPECT_FALSE(rig.sim.selectDevice("9F9F"));
    EXPECT_EQ(rig.exchange("["), " 110C>\r\n");
    EXPECT_TRUE(rig.sim.selectDevice("1108"));
    EXPECT_EQ(rig.exchange("["), " 1108>\r\n");
    // The size follows the new type as well: last address 7FF, 8 bits, erased to 1.
    EXPECT_EQ(rig.exchange("R"), "7FF/8/1>\r\n");
}

}  // namespace
}  // namespace orbi::test

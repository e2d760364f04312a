// Result steps of the device and RAM commands, BLANK CHECK and SELECT SOCKETS.

#include "link/device_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/parameter_memory.h"
#include "link/sockets.h"
#include "tests/unit/support/doubles.h"
#include "records/programmer_config.h"

namespace orbi {
namespace {

// Covers what follows a device or RAM command: reading checksums and socket masks out of the last
// reply, running the blank check, choosing sockets and moving the RAM start on. The result steps
// are fed by writing a reply straight into the link, while the blank check and socket selection
// exchange real lines with the scripted peer. Sockets are a bit mask throughout, socket 1 being
// bit 0, and the selected mask is what a reply's mask is judged against. The last group needs no
// link and tests plain address arithmetic.
constexpr const char* kPrompt = "Enter newly selected sockets, separated by commas:";

// Rows of the screen that are not empty, in order.
std::vector<std::string> writtenRows(const test::LinkRig& rig) {
    // Leaves out empty rows, so the expected lists fix the text and order of the lines but not
    // their row numbers.
    std::vector<std::string> out;
    for (int r = 1; r <= TextScreen::kRows; ++r)
        if (!rig.row(r).empty()) out.push_back(rig.row(r));
    return out;
}

// One prompt is written for each answer asked for, so the count shows how many answers were
// refused.
int countPrompts(const test::LinkRig& rig) {
    int n = 0;
    for (int r = 1; r <= TextScreen::kRows; ++r)
        if (rig.row(r).rfind(kPrompt, 0) == 0) ++n;
    return n;
}

struct ChecksumCase {
    const char* name;
    // Two hexadecimal digits of mask, a separator, then fields of four characters with one
    // separator between them. Fields exist only for succeeded sockets, lowest first: mask 05 is
    // binary 0101, so the first field belongs to socket 1 and the second to socket 3.
    const char* reply;
    int selected;
    // The line of succeeded devices appears only if the mask differs from the selection: 05 of F
    // adds it, 02 of 2 does not. Failed sockets leave their place empty between the commas.
    std::vector<std::string> rows;
};

class DeviceOpChecksums : public ::testing::TestWithParam<ChecksumCase> {};

// PROGRAM and VERIFY: the checksum lines, then the success line.
TEST_P(DeviceOpChecksums, LinesPerSucceededSocket) {
    const ChecksumCase& c = GetParam();
    test::LinkRig rig;
    rig.x.config.selected_sockets = c.selected;
    // Set directly because both steps below read the last reply and no command is sent.
    rig.x.link.last_reply = c.reply;
    showDeviceChecksums(rig.x);
    showSocketResult(rig.x);
    EXPECT_EQ(writtenRows(rig), c.rows) << rig.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DeviceOpChecksums,
    ::testing::Values(
        ChecksumCase{"all_four",
                     "0F 1111 2222 3333 4444 >\r\n",
                     0xF,
                     {"** CHECKSUM DUT 1       - 1111", "** CHECKSUM DUT 2       - 2222",
                      "** CHECKSUM DUT 3       - 3333", "** CHECKSUM DUT 4       - 4444"}},
        ChecksumCase{"mask_5_of_F",
                     "05 1A2B 3C4D >\r\n",
                     0xF,
                     {"** CHECKSUM DUT 1       - 1A2B", "** CHECKSUM DUT 3       - 3C4D",
                      "SUCCEDED DEVICES IN SOCKETS :  1, , 3,"}},
        ChecksumCase{"socket_2_alone", "02/BEEF/>\r\n", 0x2, {"** CHECKSUM DUT 2       - BEEF"}},
        ChecksumCase{"mask_B_of_F",
                     "0B 1111 2222 4444 >\r\n",
                     0xF,
                     {"** CHECKSUM DUT 1       - 1111", "** CHECKSUM DUT 2       - 2222",
                      "** CHECKSUM DUT 4       - 4444",
                      "SUCCEDED DEVICES IN SOCKETS :  1, 2, , 4"}},
        // Shorter than the mask says: short and empty fields, no terminator on the screen.
        ChecksumCase{"short_reply",
                     "0F 12>\r\n",
                     0xF,
                     {"** CHECKSUM DUT 1       - 12", "** CHECKSUM DUT 2       -",
                      "** CHECKSUM DUT 3       -", "** CHECKSUM DUT 4       -"}},
        ChecksumCase{"nothing_succeeded", "00>\r\n", 0xF, {"SUCCEDED DEVICES IN SOCKETS :  , , ,"}},
        // Control characters inside a field show as blanks, as on the configuration screen.
        ChecksumCase{"line_end_inside",
                     "03 1\r\n2 3\x07"
                     "4 >\r\n",
                     0x3,
                     {"** CHECKSUM DUT 1       - 1  2", "** CHECKSUM DUT 2       - 3 4"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DeviceOpChecksums, LastLineIsLeftOpen) {
    test::LinkRig rig;
    rig.x.config.selected_sockets = 1;
    rig.x.link.last_reply = "01 ABCD >\r\n";
    showDeviceChecksums(rig.x);
    // A line break comes before the text, so the first checksum is on row 2. The text is 30
    // characters long and nothing ends the line, which leaves the cursor in column 31.
    EXPECT_EQ(rig.screen.row(), 2);
    EXPECT_EQ(rig.screen.column(), 31);
}

// The first character is dropped whatever it is, and at most four are taken: " 12345" gives
// "1234". The terminator ends the text early, so a bare prompt gives an empty checksum.
TEST(DeviceOpChecksums, RamChecksumFromCharactersTwoToFive) {
    struct Case {
        const char* reply;
        const char* row;
        const char* checksum;  // as returned for the command's record
    };
    const std::vector<Case> cases{{"=9A0F>\r\n", "** CHECKSUM RAM           - 9A0F", "9A0F"},
                                  {" 12345>\r\n", "** CHECKSUM RAM           - 1234", "1234"},
                                  {"=9A>\r\n", "** CHECKSUM RAM           - 9A", "9A"},
                                  {">\r\n", "** CHECKSUM RAM           -", ""}};
    for (const auto& c : cases) {
        test::LinkRig rig;
        rig.x.link.last_reply = c.reply;
        EXPECT_EQ(showRamChecksum(rig.x), c.checksum) << c.reply;
        EXPECT_EQ(rig.row(2), c.row) << rig.dump();
        // Unlike the device checksum lines, this one ends its line.
        EXPECT_EQ(rig.screen.row(), 3);
        EXPECT_EQ(rig.screen.column(), 1);
    }
}

struct BlankCase {
    const char* name;
    const char* failing;  // line answered with a failure, or "" for none
    // A mask of the sockets found blank. 07 is binary 0111, so with all four selected socket 4 is
    // missing and the line of succeeded devices is written.
    const char* b_reply;
    std::vector<std::string> sent;
    std::vector<std::string> rows;
};

class DeviceOpBlankCheck : public ::testing::TestWithParam<BlankCase> {};

TEST_P(DeviceOpBlankCheck, WholeDeviceWhateverIsRemembered) {
    const BlankCase& c = GetParam();
    test::LinkRig rig;
    rig.peer.on("F", "00000000>\r\n");
    rig.peer.on("B", c.b_reply);
    // Must come after the normal entries: when "B" itself is to fail, this replaces the reply
    // registered just above.
    if (*c.failing) rig.peer.on(c.failing, "?\r\n");
    // Sent as the length, giving "08000;" after the start "00000:".
    rig.x.config.default_length = "08000";
    rig.x.config.selected_sockets = 0xF;

    const BlankCheckEnd end = blankCheck(rig.x);

    EXPECT_EQ(rig.sent(), c.sent);
    EXPECT_EQ(writtenRows(rig), c.rows) << rig.dump();
    // Judged means that the programmer gave a verdict. A mask with a socket missing still counts,
    // and only a refused command leads to another kind.
    EXPECT_EQ(end.kind == BlankCheckEnd::Kind::Judged, !*c.failing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceOpBlankCheck,
    ::testing::Values(
        BlankCase{"all_blank", "", "0F>\r\n", {"00000:", "08000;", "B"}, {}},
        BlankCase{"socket_4_not_blank",
                  "",
                  "07>\r\n",
                  {"00000:", "08000;", "B"},
                  {"SUCCEDED DEVICES IN SOCKETS :  1, 2, 3,"}},
        BlankCase{"start_refused", "00000:", "0F>\r\n", {"00000:", "F"}, {}},
        BlankCase{"length_refused", "08000;", "0F>\r\n", {"00000:", "08000;", "F"}, {}},
        BlankCase{"blank_check_failed", "B", "0F>\r\n", {"00000:", "08000;", "B", "F"}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

struct SocketCase {
    const char* name;
    // Answers to successive prompts, typed ahead. Nine characters fill the field and end the entry
    // without Enter, which is why "1,2,3,4,1" is refused before the Esc is read.
    std::string keys;
    // The digits are joined into one mask: "1,3" is 1 + 4 and sends "5=", and a repeated "2,2"
    // still sends "2=". Answers refused locally, such as "1,2," with its trailing comma, send
    // nothing.
    std::vector<std::string> sent;
    // Changes only when the programmer accepts the mask. Escape, an empty answer and a refusal by
    // the programmer all leave F.
    int selected_after;  // selected before: F
    int prompts;
    const char* shown;  // the SELECTED SOCKETS line, or "" for none
};

class DeviceOpSelectSockets : public ::testing::TestWithParam<SocketCase> {};

TEST_P(DeviceOpSelectSockets, Answers) {
    const SocketCase& c = GetParam();
    test::LinkRig rig;
    rig.peer.on("F", "00000000>\r\n");
    rig.peer.on("6=", "?\r\n");  // the programmer refuses sockets 2 and 3
    rig.x.config.selected_sockets = 0xF;
    rig.keys.type(c.keys);

    selectSockets(rig.x);

    EXPECT_EQ(rig.sent(), c.sent);
    EXPECT_EQ(rig.x.config.selected_sockets, c.selected_after);
    EXPECT_EQ(countPrompts(rig), c.prompts) << rig.dump();
    if (*c.shown) {
        EXPECT_TRUE(rig.showsRow(c.shown)) << rig.dump();
    } else {
        // After a refusal by the programmer the old selection is kept but not written out, unlike
        // after Esc.
        EXPECT_FALSE(rig.showsRow("SELECTED SOCKETS :  1, 2, 3, 4")) << rig.dump();
    }
    EXPECT_TRUE(rig.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DeviceOpSelectSockets,
    ::testing::Values(
        SocketCase{"one_and_three", "1,3\r", {"5="}, 0x5, 1, "SELECTED SOCKETS :  1,-, 3,-"},
        SocketCase{"one_and_two", "1,2\r", {"3="}, 0x3, 1, "SELECTED SOCKETS :  1, 2,-,-"},
        SocketCase{"all_four", "4,3,2,1\r", {"F="}, 0xF, 1, "SELECTED SOCKETS :  1, 2, 3, 4"},
        SocketCase{"socket_four", "4\r", {"8="}, 0x8, 1, "SELECTED SOCKETS : -,-,-, 4"},
        SocketCase{"repeated_digit", "2,2\r", {"2="}, 0x2, 1, "SELECTED SOCKETS : -, 2,-,-"},
        SocketCase{"escape", "\x1b", {}, 0xF, 1, "SELECTED SOCKETS :  1, 2, 3, 4"},
        SocketCase{"escape_after_typing", "1,\x1b", {}, 0xF, 1, "SELECTED SOCKETS :  1, 2, 3, 4"},
        SocketCase{"empty_enter", "\r", {}, 0xF, 1, "SELECTED SOCKETS :  1, 2, 3, 4"},
        SocketCase{"refused_answers_then_escape",
                   "1;3\r1,5\r12\r1,2,\r\x1b",
                   {},
                   0xF,
                   5,
                   "SELECTED SOCKETS :  1, 2, 3, 4"},
        SocketCase{"refused_then_accepted",
                   "0\r5\r1,3,\r3\r",
                   {"4="},
                   0x4,
                   4,
                   "SELECTED SOCKETS : -,-, 3,-"},
        // Nine characters fill the field; too long for a list of sockets.
        SocketCase{"field_full",
                   "1,2,3,4,1"
                   "\x1b",
                   {},
                   0xF,
                   2,
                   "SELECTED SOCKETS :  1, 2, 3, 4"},
        SocketCase{"programmer_refuses", "2,3\r", {"6=", "F"}, 0xF, 1, ""}),
    [](const auto& p) { return std::string(p.param.name); });

struct AdvanceCase {
    const char* name;
    bool to_block_end;  // CHECKSUM RAM, CLEAR RAM, COMPLEMENT; else a device operation
    const char* ram_init;
    const char* length;
    // With 1 the block takes twice the length in RAM: length 00100 covers 00200 bytes.
    int word_shift;
    // With 0 a device operation moves on by four blocks, so length 00100 leads to 00400, or 00800
    // for 16 bits. The other values tested move on by one block.
    int item15;
    // The advance to the block end wraps at this size: FFF80 + 100 is 100080, which leaves 00080
    // in a RAM of 100000. The advance past a device block does not wrap, so FFF00 + 100 stays
    // 100000.
    std::int32_t ram_size;
    const char* next;
};

class DeviceOpAdvance : public ::testing::TestWithParam<AdvanceCase> {};

TEST_P(DeviceOpAdvance, NextRamStart) {
    const AdvanceCase& c = GetParam();
    ParameterMemory memory;
    ProgrammerConfig config;
    SetupState setup;
    memory.ram_init = c.ram_init;
    memory.length = c.length;
    config.word_shift = c.word_shift;
    config.ram_size = c.ram_size;
    setup.setup_choices[15] = c.item15;
    // Computed from the start, the length and the word shift, so those must be filled in first.
    const RamBlock block = computeRamBlock(memory, config);
    if (c.to_block_end) advanceToBlockEnd(memory, block);
    else advancePastDeviceBlock(memory, block, config, setup);
    EXPECT_EQ(memory.ram_init, c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceOpAdvance,
    ::testing::Values(
        AdvanceCase{"program_8bit_item15_first", false, "00000", "00100", 0, 0, 65536, "00400"},
        AdvanceCase{"program_8bit_item15_other", false, "00000", "00100", 0, 1, 65536, "00100"},
        AdvanceCase{"program_16bit_item15_other", false, "00000", "00100", 1, 2, 65536, "00200"},
        AdvanceCase{"program_16bit_item15_first", false, "00000", "00100", 1, 0, 65536, "00800"},
        AdvanceCase{"device_block_not_wrapped", false, "FFF00", "00100", 0, 1, 1048576, "100000"},
        AdvanceCase{"checksum_ram_64k", true, "00000", "00100", 0, 0, 65536, "00100"},
        AdvanceCase{"checksum_ram_wraps_1mb", true, "FFF80", "00100", 0, 0, 1048576, "00080"},
        AdvanceCase{"clear_ram_16bit_wraps", true, "0F000", "01000", 1, 0, 65536, "01000"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orbi

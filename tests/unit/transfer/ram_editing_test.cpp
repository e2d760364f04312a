// DISPLAY RAM, EDIT RAM and FILL: the listing as it arrives, the editor's window and its
// write-back, the fill pattern and the bytes on the line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/exchange.h"
#include "records/abandon.h"
#include "transfer/ram_editing.h"
#include "tests/unit/transfer/transfer_rig.h"

namespace orbi {
namespace {

using std::chrono::milliseconds;
using test::TransferRig;

// ---------------------------------------------------------------------------------------------
// DISPLAY RAM

struct ListingRig : test::LinkRig {
    ListingRig() {
        // The hook of `traffic` runs on each event of the line, which is how the tests below look
        // at the screen, or type a key, in the middle of a listing.
        link.trace = &traffic;
        // The prompt comes as a piece of its own, 30 ms after the last row, so the display has to
        // hold it back although it has already shown what came before it.
        peer.onPieces("l", {"00100  01 02 \r\n", "00108  03 04 \r\n", ">\r\n"}, milliseconds(30));
        memory.ram_init = "00100";
    }
    test::Traffic traffic;
    ParameterMemory memory;
};

TEST(DisplayRam, ShowsEachPieceAsItArrivesWithoutThePrompt) {
    // The hook notes row 1 at each arrival, before the arriving piece is drawn. Three pieces make
    // three notes, and the second note already holds the first row; a display that waited for the
    // whole listing would leave it empty.
    ListingRig rig;
    std::vector<std::string> first_row_at_arrival;
    rig.traffic.hook = [&](TraceEvent e, std::string_view) {
        if (e == TraceEvent::Received) first_row_at_arrival.push_back(rig.row(1));
    };
    EXPECT_EQ(displayRam(rig.x, rig.memory).end, ListingEnd::Shown);
    EXPECT_EQ(rig.row(1), "00100  01 02");
    EXPECT_EQ(rig.row(2), "00108  03 04");
    EXPECT_EQ(rig.row(3), "");
    // The two rows end with a line end each, which puts the cursor on row 3; one more line end
    // from the command puts it on row 4.
    EXPECT_EQ(rig.screen.row(), 4) << "a line end after the listing's own";
    ASSERT_EQ(first_row_at_arrival.size(), 3u);
    EXPECT_EQ(first_row_at_arrival[1], "00100  01 02")
        << "the first piece was shown before the next came";
    EXPECT_TRUE(rig.link.list_pieces.empty());
}

TEST(DisplayRam, TheAddressMovesOnByTheStepOfSetupItem18) {
    // Choices 0 and 1 move the address on by 0xA0 (00100 to 001A0), choice 2 by 0x28 (00100 to
    // 00128).
    const std::pair<int, const char*> cases[] = {{0, "001A0"}, {1, "001A0"}, {2, "00128"}};
    for (const auto& [choice, after] : cases) {
        // A new rig for each choice, so that the address starts at 00100 again.
        ListingRig rig;
        rig.setup.setup_choices[18] = choice;
        displayRam(rig.x, rig.memory);
        EXPECT_EQ(rig.memory.ram_init, after) << "choice " << choice;
        displayRam(rig.x, rig.memory);
        // The second listing must add the same step once more: start + 2 * step equals 2 * after -
        // start. For choice 0 that is 2 * 0x1A0 - 0x100 = 0x240.
        EXPECT_EQ(rig.memory.ram_init, formatHex5(parseHex(after).value * 2 - 0x100))
            << "choice " << choice;
    }
}

TEST(DisplayRam, EscapeStopsTheDisplayAndKeepsTheAddress) {
    ListingRig rig;
    bool typed = false;
    rig.traffic.hook = [&](TraceEvent e, std::string_view) {
        // One Escape only, typed as the first piece arrives. That piece is still shown and the
        // next is not; a second Escape would also give up reading the rest, which this test
        // expects to be read to its end.
        if (e != TraceEvent::Received || typed) return;
        rig.keys.type("\x1b");
        typed = true;
    };
    EXPECT_EQ(displayRam(rig.x, rig.memory).end, ListingEnd::Left);
    EXPECT_EQ(rig.row(1), "00100  01 02");
    EXPECT_EQ(rig.row(2), "");
    EXPECT_EQ(rig.memory.ram_init, "00100");
    EXPECT_EQ(rig.port.available(), 0u) << "the rest of the listing was read";
}

// A listing that never ends (here: for an hour) is left with Escape: the display stops,
// a further Escape stops the wait for its rest, and the address stays.
TEST(DisplayRam, EscapeLeavesAListingThatNeverEnds) {
    ListingRig rig;
    // 360,000 pieces at 10 ms each make the hour, measured on the rig's clock. This reply takes
    // the place of the short listing the rig's constructor set up.
    std::vector<std::string> endless(360'000, "00100  01 02 \r\n");
    endless.push_back(">\r\n");
    rig.peer.onPieces("l", endless, milliseconds(10));
    int arrivals = 0;
    rig.traffic.hook = [&](TraceEvent e, std::string_view) {
        // The first Escape stops the display. The next is typed only once the rest is being
        // dropped and the first has been taken from the queue, so the two cannot be read together
        // as one key sequence.
        if (e == TraceEvent::Received && ++arrivals == 1) rig.keys.type("\x1b");
        if (e == TraceEvent::Dropped && rig.keys.empty()) rig.keys.type("\x1b");
    };
    const TimePoint start = rig.clock.now();
    EXPECT_EQ(displayRam(rig.x, rig.memory).end, ListingEnd::Left);
    EXPECT_LT(rig.clock.now() - start, std::chrono::seconds(2));
    EXPECT_EQ(rig.row(1), "00100  01 02");
    EXPECT_EQ(rig.row(2), "");
    EXPECT_EQ(rig.memory.ram_init, "00100");
    // The rest was given up and not read to its end, so the link has to remember that late bytes
    // may still come in.
    EXPECT_TRUE(rig.link.line_unquiet) << "the next line waits for the rest";
}

TEST(DisplayRam, ARefusedListingEndsTheCommand) {
    ListingRig rig;
    // The refusal itself says nothing of its cause: the console asks for the status with "F", and
    // the message comes from that answer. The address stays, as no listing was shown.
    rig.peer.on("l", "?\r\n");
    rig.peer.on("F", "08000000>\r\n");
    const Listing listing = displayRam(rig.x, rig.memory);
    EXPECT_EQ(listing.end, ListingEnd::Refused);
    EXPECT_EQ(listing.shown.number, msg::kParametersError);
    EXPECT_TRUE(listing.shown.from_status);
    EXPECT_EQ(rig.memory.ram_init, "00100");
    EXPECT_TRUE(rig.showsRow(" PARAMETERS ERROR")) << rig.dump();
}

// ---------------------------------------------------------------------------------------------
// EDIT RAM

struct EditCase {
    const char* name;
    const char* ram_init;
    // Typed before the command starts, so the keys have to end the edit by themselves, with a dot,
    // an Escape or the last byte of the window.
    std::string keys;
    std::string lines;                             // what went on the line
    std::vector<std::pair<std::size_t, int>> ram;  // bytes of the RAM afterwards
    // The address of the byte being asked for when the edit ended, even where its changes were
    // discarded.
    const char* ram_init_after;
};

// GoogleTest finds this by the argument's namespace and prints the name of a failing case instead
// of its raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditRam : public ::testing::TestWithParam<EditCase> {};

// The window as the programmer holds it before the edit: the RAM pattern 1 from `at`.
std::string window(std::size_t at, std::size_t n) {
    std::string w;
    for (std::size_t i = 0; i < n; ++i)
        w.push_back(static_cast<char>(ramPatternByte(static_cast<std::uint32_t>(at + i), 1)));
    return w;
}

std::string changed(std::string w, std::vector<std::pair<std::size_t, int>> bytes) {
    // The positions count from the start of the window, not from address 0 of the RAM: {2, 0x34}
    // in a window from 0x40 changes RAM address 0x42.
    for (auto [i, v] : bytes) w[i] = static_cast<char>(v);
    return w;
}

TEST_P(EditRam, WindowLinesAndWriteBack) {
    const EditCase& c = GetParam();
    TransferRig rig;
    rig.sim.loadRamPattern(1);
    rig.at(c.ram_init, "08000");
    rig.parameterStage();
    rig.keys.type(c.keys);
    const StepEnd end = editRam(rig.x, rig.memory, rig.block);
    const bool done = end.done;
    EXPECT_FALSE(end.shown);
    // The whole traffic is compared, so a line too many fails the case as surely as a missing one.
    EXPECT_EQ(rig.port.written, c.lines) << rig.dump();
    for (auto [at, value] : c.ram) EXPECT_EQ(rig.sim.ram()[at], value) << "at " << at;
    EXPECT_EQ(rig.memory.ram_init, c.ram_init_after);
    EXPECT_TRUE(done);
    EXPECT_EQ(rig.sim.format(), StreamFormat::IntelHex) << "the format in force is back";
}

// One past the last address of the RAM, 1FFFF.
const std::size_t kTop = 0x20000;

// The lines run: window length in hex, "1A" for binary, "O" to fetch the window, "I" with the
// window to write it back, "DA" for the format in force. Without a change, or after Escape, the
// "I" part is missing. From 00040, "12", Enter, "34" and a dot change 0x40 and 0x42, keep 0x41 and
// stop at 00043, but all 128 bytes go back. At the end of the RAM, 31 Enters lead to the last
// byte, and the address stays at 1FFFF instead of moving past it.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditRam,
    ::testing::Values(
        EditCase{
            "DotAtTheFirstByteSendsNothingMore", "00000", ".", "0080;\r1A\rO\rDA\r", {}, "00000"},
        EditCase{"EscapeDiscardsAChange",
                 "00000",
                 "12\r\x1b",
                 "0080;\r1A\rO\rDA\r",
                 {{0, ramPatternByte(0, 1)}},
                 "00001"},
        EditCase{"DotAfterAChangeWritesTheWholeWindowBack",
                 "00040",
                 "12\r\r34\r.",
                 "0080;\r1A\rO\rI\r" + changed(window(0x40, 128), {{0, 0x12}, {2, 0x34}}) +
                     "\rDA\r",
                 {{0x40, 0x12}, {0x41, ramPatternByte(0x41, 1)}, {0x42, 0x34}},
                 "00043"},
        EditCase{"OnlyTheLastTwoCharactersCount",
                 "00000",
                 "123\r5\r.",
                 "0080;\r1A\rO\rI\r" + changed(window(0, 128), {{0, 0x23}, {1, 0x05}}) + "\rDA\r",
                 {{0, 0x23}, {1, 0x05}},
                 "00002"},
        // 0x20 below the end of the RAM: a window of 32 bytes; it ends after its last byte.
        EditCase{"NearTheEndOfTheRam",
                 "1FFE0",
                 std::string(31, '\r') + "7\r",
                 "0020;\r1A\rO\rI\r" + changed(window(kTop - 32, 32), {{31, 0x07}}) + "\rDA\r",
                 {{kTop - 1, 0x07}},
                 "1FFFF"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(EditRamScreen, HeadingByteLinesAndASyntaxErrorAsksTheSameByteAgain) {
    TransferRig rig;
    // One value throughout makes the DATA column A5 on each line, whichever byte is asked for.
    std::fill(rig.sim.ram().begin(), rig.sim.ram().end(), 0xA5);
    rig.at("00010", "08000");
    rig.parameterStage();
    rig.keys.type("G\r7\r.");
    editRam(rig.x, rig.memory, rig.block);
    EXPECT_EQ(rig.row(2), "ADDRESS DATA  NEW-DATA") << rig.dump();
    EXPECT_EQ(rig.screen.cell(2, 1).bg, 7) << "the heading is in reverse video";
    EXPECT_EQ(rig.row(3), " 00010    A5    G");
    EXPECT_EQ(rig.row(4), " SYNTAX ERROR");
    // Row 5 stays blank after the error. The address is still 00010, so the refused entry neither
    // changed the byte nor moved on; only the 7 leads to 00011.
    EXPECT_EQ(rig.row(6), " 00010    A5    7");
    EXPECT_EQ(rig.row(7), " 00011    A5    .");
    EXPECT_EQ(rig.sim.ram()[0x10], 0x07);
}

// "SYNTAX ERROR" is what EDIT RAM or FILL ends with, unless a value is typed after it.
TEST(EditRamScreen, ASyntaxErrorStandsUntilAValueIsTyped) {
    struct Case {
        bool fill;
        const char* keys;
        int message;
    };
    // The order matters: in the third case 12 is typed before the error and so does not clear it,
    // while in the first the 7 comes after and does.
    const Case cases[] = {
        {false, "G\r7\r.", 0},
        {false, "G\r.", msg::kSyntaxError},
        {false, "12\rG\r\x1b", msg::kSyntaxError},
        {true, "G\r1\r.", 0},
        {true, "\rG\r.", msg::kSyntaxError},  // Enter takes the erased value: no value typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TransferRig rig;
        // FILL gets a block of 4 bytes, longer than the patterns typed here, so the entry ends
        // with the dot and not by itself.
        rig.at("00010", c.fill ? "00004" : "08000");
        rig.parameterStage(c.fill);
        rig.keys.type(c.keys);
        const ShownMessage shown = c.fill ? fillRam(rig.x, rig.memory, rig.block).shown
                                          : editRam(rig.x, rig.memory, rig.block).shown;
        EXPECT_EQ(shown.number, c.message) << rig.dump();
        // The console found this error in what was typed; the programmer's status had no part in
        // it.
        EXPECT_FALSE(shown.from_status);
    }
}

TEST(EditRamScreen, ARefusedLengthSwitchesNothing) {
    TransferRig rig;
    rig.at("00000", "08000");
    rig.parameterStage();
    // Hits the first line the command sends, the length. After it only the status is asked for:
    // "1A" was never sent, so no "DA" is needed to undo it.
    rig.sim.failNext(0x08000000);
    editRam(rig.x, rig.memory, rig.block);
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"0080;", "F"}));
}

// ---------------------------------------------------------------------------------------------
// FILL

struct FillCase {
    const char* name;
    const char* length;
    std::string keys;
    std::vector<std::size_t> writes;  // sizes of the writes between "I" CR and the final CR
    std::string ram;                  // the block afterwards
    // The number of the pattern byte being asked for when the entry ended, counted from 1: one
    // more than the bytes entered, so 4 after a pattern of three.
    int byte_number;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class FillRam : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillRam, SendsExactlyTheBlockOfThePatternRepeated) {
    const FillCase& c = GetParam();
    TransferRig rig;
    // Cleared first, so that a byte written past the block shows up as something other than 00.
    std::fill(rig.sim.ram().begin(), rig.sim.ram().end(), 0x00);
    rig.at("00100", c.length);
    rig.parameterStage(true);
    rig.keys.type(c.keys);
    const FillEnd fill = fillRam(rig.x, rig.memory, rig.block);
    EXPECT_EQ(fill.byte_number, c.byte_number);

    EXPECT_EQ(rig.writeSizesAfter("I\r", 2), c.writes) << "the last two: CR, the format";
    EXPECT_EQ(rig.ram(0x100, c.ram.size()), c.ram);
    EXPECT_EQ(rig.sim.ram()[0x100 + c.ram.size()], 0x00) << "nothing past the block";
    EXPECT_EQ(rig.lines().back(), "DA") << "the format in force is back";
    EXPECT_TRUE(fill.done);
    // The address moves on by the length of the block, whatever the pattern: 0x100 with a block of
    // 0x10 gives 00110.
    EXPECT_EQ(rig.memory.ram_init, formatHex5(0x100 + static_cast<std::uint32_t>(c.ram.size())));
}

std::string repeated(const std::string& pattern, std::size_t n) {
    std::string out;
    while (out.size() < n) out += pattern;
    // The loop may overshoot, and the cut takes off the excess: 3 bytes into 16 make six copies,
    // 18 bytes, of which 16 are kept. The pattern must not be empty, or the loop would not end.
    return out.substr(0, n);
}

// The write sizes of a case add up to its block: 5 * 3 + 1 = 16, and 32 * 128 = 0x1000. The single
// byte into a block of 4 is not lengthened and goes out as four writes of 1.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FillRam,
    ::testing::Values(
        // 0x10 bytes of a 3-byte pattern: five patterns and one byte more.
        FillCase{"ThreeBytesIntoSixteen",
                 "00010",
                 "1\r2\r3\r.",
                 {3, 3, 3, 3, 3, 1},
                 repeated("\x01\x02\x03", 16),
                 4},
        // A single byte over 0x1000: lengthened to 128 bytes, 32 writes, no remainder.
        FillCase{"OneByteLengthened", "01000", "5A\r.", std::vector<std::size_t>(32, 128),
                 std::string(0x1000, '\x5A'), 2},
        // Enter takes the erased value of the device.
        FillCase{"EnterIsTheErasedValue", "00004", "\r.", {1, 1, 1, 1}, std::string(4, '\xFF'), 2},
        // The entry ends by itself when the pattern is as long as the block.
        FillCase{"PatternAsLongAsTheBlock", "00002", "1\r2\r", {2}, "\x01\x02", 3}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FillRamDialog, DotOrEscapeBeforeAPatternSendsNothingButTheFormats) {
    // The last case leaves with two bytes already entered: Escape drops them, and the byte number
    // 3 shows how far the entry had come.
    const std::pair<const char*, int> cases[] = {{".", 1}, {"\x1b", 1}, {"1\r2\r\x1b", 3}};
    for (const auto& [keys, byte_number] : cases) {
        TransferRig rig;
        rig.at("00100", "00010");
        rig.parameterStage(true);
        rig.keys.type(keys);
        EXPECT_EQ(fillRam(rig.x, rig.memory, rig.block).byte_number, byte_number) << keys;
        // Binary is selected before the first pattern byte is asked for, so even an entry left at
        // once has to select the format in force again.
        EXPECT_EQ(rig.lines(), (std::vector<std::string>{"1A", "DA"})) << keys;
        EXPECT_EQ(rig.memory.ram_init, "00100");
    }
}

TEST(FillRamDialog, ScreenLinesDotsAndTheErasedText) {
    TransferRig rig;
    rig.at("00000", "01000");
    rig.parameterStage(true);
    // Enter takes FF as byte 1, G is refused as byte 2, and the dot ends the pattern at one byte.
    // Lengthened to 128 bytes, it fills 0x1000 in 32 writes.
    rig.keys.type("\rG\r.");
    fillRam(rig.x, rig.memory, rig.block);
    EXPECT_EQ(rig.row(1), "BYTE NO. DATA") << rig.dump();
    EXPECT_EQ(rig.row(2), " 00001   :FF");
    EXPECT_EQ(rig.row(3), " 00002   : G");
    EXPECT_EQ(rig.row(4), " SYNTAX ERROR");
    EXPECT_EQ(rig.row(6), " 00002   : .");
    EXPECT_EQ(rig.row(7), "*** Wait ***");
    // 32 / 10 gives three full tenths, hence three dots; the two writes left over add none.
    EXPECT_EQ(rig.row(8), "...") << "a dot after every tenth of 32 writes";
}

// ---------------------------------------------------------------------------------------------
// Ctrl-C in EDIT RAM and FILL

struct BreakOffCase {
    const char* name;
    bool fill;
    const char* keys;          // typed before the command
    const char* broken_after;  // Ctrl-C is typed as this write goes out
    bool line_answers;         // after Ctrl-C; otherwise silent until the next command
};

void PrintTo(const BreakOffCase& c, std::ostream* os) { *os << c.name; }

class RamBreakOff : public ::testing::TestWithParam<BreakOffCase> {};

// Ctrl-C breaks off a reply that never ends: the format in force is selected again on the
// way out when the line answers, and otherwise before the next command.
TEST_P(RamBreakOff, TheFormatInForceIsSelectedAgain) {
    const BreakOffCase& c = GetParam();
    TransferRig rig;
    rig.at("00100", "00010");
    rig.parameterStage(c.fill);
    rig.keys.type(c.keys);
    // The lambda keeps its own `done`, so the fault and the Ctrl-C come once, even if the same
    // line is sent again on the way out.
    rig.traffic.hook = [&, done = false](TraceEvent e, std::string_view bytes) mutable {
        if (done || e != TraceEvent::Sent || bytes != c.broken_after) return;
        done = true;
        // The reply that follows never completes: cut short, or never sent at all.
        if (c.line_answers) rig.sim.faultNext(ReplyFault::Short);
        else rig.sim.setSilent(true);
        // Typed after the fault is set, so the Ctrl-C finds the command waiting for a reply that
        // cannot complete.
        rig.keys.type("\x03");
    };
    if (c.fill) EXPECT_THROW(fillRam(rig.x, rig.memory, rig.block), CommandAbandoned);
    else EXPECT_THROW(editRam(rig.x, rig.memory, rig.block), CommandAbandoned);
    EXPECT_TRUE(rig.showsRow("*** WAIT BROKEN OFF ***")) << rig.dump();

    if (c.line_answers) {
        EXPECT_EQ(rig.lines().back(), "DA") << "selected on the way out";
        EXPECT_EQ(rig.sim.format(), StreamFormat::IntelHex);
    } else {
        EXPECT_EQ(rig.sim.format(), StreamFormat::Binary) << "the line gave no answer";
        // The line answers again from here on, as it must for the switch back below to succeed.
        rig.sim.setSilent(false);
    }
    EXPECT_FALSE(rig.link.timeout_armed) << "the way out leaves the time-out as it was";
    // Marks where the traffic of the broken command ends, so that `next` holds just what the call
    // after it sends.
    const std::size_t before = rig.traffic.writes.size();
    restoreFormatIfDue(rig.x);
    const std::vector<std::string> next(rig.traffic.writes.begin() +
                                            static_cast<std::ptrdiff_t>(before),
                                        rig.traffic.writes.end());
    EXPECT_EQ(next, c.line_answers ? std::vector<std::string>{} : std::vector<std::string>{"DA\r"});
    EXPECT_EQ(rig.sim.format(), StreamFormat::IntelHex);
    // A second call must find nothing due: once "DA" has been accepted, it is not sent before each
    // further command.
    restoreFormatIfDue(rig.x);
    EXPECT_EQ(rig.traffic.writes.size(), before + next.size()) << "selected once";
}

// The EDIT RAM cases need no keys, as both break off before the first byte is asked for. FILL
// needs its pattern and the dot to get as far as "I".
INSTANTIATE_TEST_SUITE_P(
    Cases, RamBreakOff,
    ::testing::Values(BreakOffCase{"EditSwitchAwaited", false, "", "1A\r", true},
                      BreakOffCase{"EditWindowAwaitedOnADeadLine", false, "", "O\r", false},
                      BreakOffCase{"FillReplyAwaited", true, "5A\r.", "I\r", true},
                      BreakOffCase{"FillReplyAwaitedOnADeadLine", true, "5A\r.", "I\r", false}),
    [](const auto& p) { return std::string(p.param.name); });

// A switch back that the programmer refuses on the way out: the abandonment carries the
// status message the refusal brought.
TEST(RamBreakOffRefused, TheAbandonmentCarriesTheRefusalsMessage) {
    TransferRig rig;
    rig.at("00100", "00010");
    rig.parameterStage(false);
    // Three lines matter here: "1A" is broken off, "O" follows it, and then comes the switch back.
    // The refusal is set only at "O", because set earlier it would be spent on a line before the
    // one meant.
    rig.traffic.hook = [&](TraceEvent e, std::string_view bytes) {
        if (e != TraceEvent::Sent) return;
        if (bytes == "1A\r") {
            rig.sim.faultNext(ReplyFault::Short);
            rig.keys.type("\x03");
        } else if (bytes == "O\r") {
            rig.sim.failNext(0x08000000);  // for the line after it: the switch back
        }
    };
    // Caught by hand and not with EXPECT_THROW, since the message the exception carries has to be
    // looked at; coming back without an exception is a failure too.
    try {
        editRam(rig.x, rig.memory, rig.block);
        ADD_FAILURE() << "the command goes on";
    } catch (const CommandAbandoned& abandoned) {
        EXPECT_EQ(abandoned.shown.number, msg::kParametersError) << rig.dump();
        EXPECT_TRUE(abandoned.shown.from_status);
    }
    EXPECT_TRUE(rig.showsRow(" PARAMETERS ERROR")) << rig.dump();
}

TEST(NextAddress, FiveDigitsOfThePlusOne) {
    EXPECT_EQ(nextAddress("00000"), "00001");
    EXPECT_EQ(nextAddress("0FFFF"), "10000");
    // The sum is neither wrapped nor held at the last address of a 128 KB RAM. That EDIT RAM stays
    // at 1FFFF after the last byte is therefore not the work of this function.
    EXPECT_EQ(nextAddress("1FFFF"), "20000");
}

}  // namespace
}  // namespace orbi

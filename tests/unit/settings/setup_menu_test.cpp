// The SETUP menu over the screen model, keys typed in steps (each step's check sees the
// screen as the menu left it while waiting) and the simulated programmer in virtual time,
// with the sample setup description.

#include "settings/setup_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "records/setup_record.h"
#include "platform/failure.h"
#include "simulator/programmer.h"
#include "tests/unit/support/failures.h"
#include "tests/unit/support/sample_files.h"
#include "tests/unit/support/stepped_keys.h"

namespace orbi {
namespace {

constexpr const char* kCommandLine =
    "    Change (1... 19 )     Save     Recall     Factory     ESCape";

// A menu row as it must stand: the item number in two characters, "-", the title, then the
// value from column 25 (items 1-10, from column 1) or 65 (items 11-19, from column 40), to
// the end of the column (39 or 80).
std::string menuRow(int item, const std::string& title, const std::string& value) {
    const bool left = item <= 10;
    std::string row = (item < 10 ? " " : "") + std::to_string(item) + "-" + title;
    row.resize(left ? 24 : 25, ' ');
    row += value;
    row.resize(left ? 39 : 41, ' ');
    return row;
}

struct SetupRig : test::SteppedLinkRig {
    SimulatedProgrammer sim;

    SetupRig() {
        port.setPeer(&sim);
        files.files["SETUP.TXT"] = test::sampleFile("SETUP.TXT");
        // The program's copy of the setup as the configuration query leaves it.
        setup.record = sim.setupRecord();
        parseSetupRecord(setup, link.settings);
    }
    bool done = false;   // what the menu came to
    ShownMessage shown;  // and the message it ended with
    void run() {
        const StepEnd end = runSetupMenu(sx, files);
        done = end.done;
        shown = end.shown;
        EXPECT_TRUE(steps.done()) << "keys left untyped\n" << dump();
    }
    // The lines the programmer received from entry `from` of its log on.
    std::vector<std::string> received(std::size_t from = 0) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < sim.log().size(); ++i)
            if (sim.log()[i].kind == TrafficEntry::Kind::Received)
                out.push_back(sim.log()[i].bytes);
        return out;
    }
    // The record as the programmer holds it, with field `position` (1-based) set to `value`.
    std::string recordWith(int position, const std::string& value) const {
        std::string r = sim.setupRecord();
        r.replace(static_cast<std::size_t>(position - 1), 2, value);
        return r;
    }
};

TEST(SetupMenu, NineteenItemsInTwoColumnsWithTheirCurrentValues) {
    SetupRig rig;
    rig.steps.step("\x1b", [&] {
        EXPECT_EQ(rig.screen.text(2, 1, 15), " *** SETUP *** ");
        EXPECT_TRUE(rig.reverse(2, 1, 15));
        EXPECT_EQ(rig.row(3), "");
        // Items 1-10 on rows 4-13 from column 1, values at column 25; items 11-19 on rows
        // 4-12 from column 40, values at column 65.
        EXPECT_EQ(rig.screen.text(4, 1, 39), menuRow(1, "SERIAL FORMAT", "INTEL-HEX"))
            << rig.dump();
        EXPECT_EQ(rig.screen.text(5, 1, 39), menuRow(2, "BAUD RATE", "9600"));
        EXPECT_EQ(rig.screen.text(6, 1, 39), menuRow(3, "PROG. PULSE (MS)", " 1"))
            << "a typed number";
        EXPECT_EQ(rig.screen.text(13, 1, 39), menuRow(10, "LCD LANGUAGE", "ENGLISH"));
        EXPECT_EQ(rig.screen.text(4, 40, 41), menuRow(11, "AUTO INCREMENT", "ON"));
        EXPECT_EQ(rig.screen.text(8, 40, 41), menuRow(15, "RAM PER SOCKET", "ONE COMMON BLOCK"));
        EXPECT_EQ(rig.screen.text(12, 40, 41), menuRow(19, "WORD SPLIT", "NONE"));
        EXPECT_EQ(rig.row(13), "10-LCD LANGUAGE         ENGLISH") << "row 13 holds item 10 only";
        // The command line from column 5 with its letters in reverse video.
        EXPECT_EQ(rig.row(25), kCommandLine);
        EXPECT_TRUE(rig.reverse(25, 13, 8)) << "1... 19";
        EXPECT_TRUE(rig.reverse(25, 27, 1) && rig.reverse(25, 36, 1) && rig.reverse(25, 47, 1));
        EXPECT_TRUE(rig.reverse(25, 59, 3)) << "ESC";
        EXPECT_FALSE(rig.reverse(25, 28, 3));
        EXPECT_EQ(rig.screen.row(), 25);
        EXPECT_EQ(rig.screen.column(), 70);
    });
    rig.run();
    EXPECT_EQ(rig.row(2), "") << "Esc clears the screen";
    EXPECT_TRUE(rig.received().empty());
}

TEST(SetupMenu, NamedItemChangeWritesTheRecord) {
    SetupRig rig;
    rig.steps.step("12\r");
    rig.steps.step("2\r", [&] {
        EXPECT_EQ(rig.screen.text(2, 1, 20), "ON ERROR           :");
        EXPECT_TRUE(rig.reverse(2, 1, 20));
        EXPECT_EQ(rig.row(4), "*  1-STOP AT FIRST");
        EXPECT_EQ(rig.row(5), "   2-CONTINUE");
        EXPECT_EQ(rig.row(25), "Select ON ERROR           (1... 2 ),or press <ESC> for SETUP menu");
        EXPECT_TRUE(rig.reverse(25, 28, 7));
        EXPECT_TRUE(rig.reverse(25, 46, 5));
    });
    rig.steps.step("\x1b", [&] {
        EXPECT_EQ(rig.screen.text(11, 40, 41), menuRow(18, "DISPLAY MODE", "HEX 160 BYTES"));
        EXPECT_EQ(rig.screen.text(5, 40, 41), menuRow(12, "ON ERROR", "CONTINUE")) << rig.dump();
    });
    const std::string expected = rig.recordWith(31, "01");
    rig.run();
    EXPECT_EQ(rig.received(), (std::vector<std::string>{"k", expected}));
    EXPECT_EQ(rig.sim.setupRecord(), expected);
    EXPECT_EQ(rig.setup.setup_choices[12], 1);
    EXPECT_FALSE(rig.link.baud_change_pending);
}

TEST(SetupMenu, ItemScreenRefusesNumbersBeyondItsChoices) {
    SetupRig rig;
    rig.steps.step("12\r");
    rig.steps.step("3\r");
    rig.steps.step("0\r",
                   [&] { EXPECT_EQ(rig.row(4), "*  1-STOP AT FIRST") << "the same screen again"; });
    rig.steps.step("\x1b");
    rig.steps.step("\x1b", [&] { EXPECT_EQ(rig.row(25), kCommandLine); });
    rig.run();
    EXPECT_TRUE(rig.received().empty());
}

TEST(SetupMenu, TypedNumberItem) {
    SetupRig rig;
    rig.steps.step("3\r");
    rig.steps.step("100\r", [&] {
        EXPECT_EQ(rig.row(2), "PROG. PULSE (MS)   :     1");
        EXPECT_TRUE(rig.reverse(2, 1, 20));
        EXPECT_EQ(rig.row(25), "Enter  PROG. PULSE (MS)   value ,or press <ESC> for SETUP menu");
        EXPECT_TRUE(rig.reverse(25, 27, 5));
    });
    rig.steps.step("25\r");
    rig.steps.step("\x1b", [&] {
        EXPECT_EQ(rig.screen.text(6, 1, 39), menuRow(3, "PROG. PULSE (MS)", " 25"));
    });
    // Item 3 is kept as choice + 1: 25 in hexadecimal.
    const std::string expected = rig.recordWith(25, "19");
    rig.run();
    EXPECT_EQ(rig.received(), (std::vector<std::string>{"k", expected}));
    EXPECT_EQ(rig.setup.setup_choices[3], 24);
}

// A record holding 00 for item 3 (its choice -1): the menu shows 0, not the value item 3
// held before the record was read, and a change of another item writes the 00 back.
TEST(SetupMenu, ItemThreeReadAsZeroIsShownAndWrittenBackAsZero) {
    SetupRig rig;
    rig.setup.setup_choices[3] = 4;
    rig.setup.record.replace(24, 2, "00");
    parseSetupRecord(rig.setup, rig.link.settings);
    rig.steps.step("3\r", [&] {
        EXPECT_EQ(rig.screen.text(6, 1, 39), menuRow(3, "PROG. PULSE (MS)", " 0")) << rig.dump();
    });
    rig.steps.step("\x1b", [&] { EXPECT_EQ(rig.row(2), "PROG. PULSE (MS)   :     0"); });
    rig.steps.step("12\r");
    rig.steps.step("2\r");
    rig.steps.step("\x1b");
    std::string expected = rig.recordWith(31, "01");
    expected.replace(24, 2, "00");
    rig.run();
    EXPECT_EQ(rig.received(), (std::vector<std::string>{"k", expected}));
}

TEST(SetupMenu, ModeItemsSendOnlyTheirModeCommand) {
    struct Case {
        const char* item;
        const char* choice;
        const char* sent;
    };
    for (const Case& c :
         {Case{"17\r", "3\r", "2]"}, Case{"18\r", "2\r", "4]"}, Case{"19\r", "1\r", "6]"}}) {
        SCOPED_TRACE(c.sent);
        SetupRig rig;
        rig.steps.step(c.item);
        rig.steps.step(c.choice);
        rig.steps.step("\x1b");
        rig.run();
        EXPECT_EQ(rig.received(), (std::vector<std::string>{c.sent}));
    }
}

TEST(SetupMenu, BinaryFormatForTheRestOfTheRun) {
    SetupRig rig;
    rig.steps.step("1\r");
    rig.steps.step("3\r");
    rig.steps.step("\x1b");
    rig.run();
    EXPECT_EQ(rig.link.settings.format, SerialFormat::Binary);
    EXPECT_EQ(protocol::formatLine(rig.link.settings.format), "1A");
    EXPECT_EQ(rig.sim.setupRecord().substr(2, 2), "03");
    EXPECT_EQ(rig.sim.format(), StreamFormat::Binary);
    EXPECT_TRUE(rig.files.files.count("OBFORMAT.TXT") == 0) << "the format file is not written";
}

TEST(SetupMenu, BaudItemMovesBothSidesOfTheLine) {
    SetupRig rig;
    rig.steps.step("2\r");
    rig.steps.step("5\r", [&] { EXPECT_EQ(rig.row(10), "*  7-9600") << rig.dump(); });
    rig.steps.step("\x1b",
                   [&] { EXPECT_EQ(rig.screen.text(5, 1, 39), menuRow(2, "BAUD RATE", "2400")); });
    const std::string expected = rig.recordWith(5, "09");
    rig.run();
    // "k" and the record at 9600, then again at 2400, where the reply is read.
    EXPECT_EQ(rig.received(), (std::vector<std::string>{"k", expected, "k", expected}));
    EXPECT_EQ(rig.port.opened.back(), "COM1:2400,N,8,,CS,DS");
    EXPECT_EQ(rig.sim.baud(), 2400);
    EXPECT_EQ(rig.link.settings.baud_index, 4);
    EXPECT_FALSE(rig.link.baud_change_pending);
    EXPECT_TRUE(rig.done);
    EXPECT_TRUE(sendCommand(rig.x, "H").succeeded()) << "the line works at the new rate";
}

TEST(SetupMenu, SaveRecallAndFactory) {
    SetupRig rig;
    const std::string factory = rig.sim.setupRecord();
    rig.steps.step("12\r");
    rig.steps.step("2\r");  // ON ERROR: CONTINUE
    rig.steps.step("s\r");  // saved (letters arrive as capitals)
    rig.steps.step("13\r");
    rig.steps.step("2\r");  // CHECKSUM SIZE: 8 BITS
    rig.steps.step("R\r");  // the saved setup back
    rig.steps.step("F\r", [&] {
        EXPECT_EQ(rig.screen.text(5, 40, 41), menuRow(12, "ON ERROR", "CONTINUE")) << rig.dump();
        EXPECT_EQ(rig.screen.text(6, 40, 41), menuRow(13, "CHECKSUM SIZE", "16 BITS"));
    });
    rig.steps.step("\x1b", [&] {
        EXPECT_EQ(rig.screen.text(5, 40, 41), menuRow(12, "ON ERROR", "STOP AT FIRST"));
    });
    rig.run();
    const std::vector<std::string> lines = rig.received();
    const std::vector<std::string> tail(lines.begin() + 5, lines.end());
    EXPECT_EQ(lines[2], "h");
    EXPECT_EQ(tail, (std::vector<std::string>{"g", "j", "[", "R", "i", "j", "[", "R"}));
    EXPECT_EQ(rig.setup.record, factory);
    EXPECT_EQ(rig.setup.setup_choices[12], 0);
}

TEST(SetupMenu, RefusedDeviceCodeAfterRecallEndsTheCommand) {
    test::SteppedLinkRig rig;
    rig.files.files["SETUP.TXT"] = test::sampleFile("SETUP.TXT");
    rig.peer.on("[", "?\r\n");
    rig.peer.on("F", "00000000>\r\n");
    rig.steps.step("R\r");
    const bool done = runSetupMenu(rig.sx, rig.files).done;
    EXPECT_TRUE(rig.steps.done());
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"g", "j", "[", "F"}));
    EXPECT_FALSE(done);
}

TEST(SetupMenu, RefusedRecordReadKeepsTheProgramsCopy) {
    test::SteppedLinkRig rig;
    rig.files.files["SETUP.TXT"] = test::sampleFile("SETUP.TXT");
    rig.setup.record = std::string(60, '0') + "0102";
    rig.peer.on("j", "?\r\n");
    rig.peer.on("F", "00000000>\r\n");
    rig.peer.on("[", " 110C>\r\n");
    rig.peer.on("R", "7FFF/8/1>\r\n");
    rig.steps.step("F\r");
    rig.steps.step("\x1b");
    runSetupMenu(rig.sx, rig.files);
    EXPECT_EQ(rig.setup.record, std::string(60, '0') + "0102");
    EXPECT_EQ(rig.config.current_device_code, "110C");
}

struct RefusalCase {
    const char* name;
    const char* item;
    const char* answer;
    const char* title;              // of the item screen, which stays while the refusal is shown
    std::vector<std::string> sent;  // the change and what follows it (R: the record written)
    int row, column;                // where the menu shows the item's value
    const char* value;              // as before the change
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SetupRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The programmer refuses the change: its message stays on the item screen until a key, the
// change is not taken, and the menu shows the setup the programmer holds, read again with
// "j" (here the program's copy of item 13 was behind the programmer's).
TEST_P(SetupRefusal, TheMessageStaysAndTheMenuShowsWhatTheProgrammerHolds) {
    const RefusalCase& c = GetParam();
    SetupRig rig;
    const std::string held = rig.sim.setupRecord();
    rig.setup.record.replace(40, 2, "01");
    rig.setup.setup_choices[13] = 1;
    const std::string copy = rig.setup.record;
    const bool read_again = c.sent.back() == "j";
    const SerialSettings serial = rig.link.settings;
    rig.sim.failNext(0x08000000);  // PARAMETERS ERROR
    rig.steps.step(std::string(c.item) + "\r");
    rig.steps.step(std::string(c.answer) + "\r");
    rig.steps.step("x", [&] {
        EXPECT_EQ(rig.row(24), " PARAMETERS ERROR") << rig.dump();
        EXPECT_TRUE(rig.reverse(24, 1, 18));
        EXPECT_EQ(rig.row(25), " Hit any key to continue");
        EXPECT_TRUE(rig.reverse(25, 1, 25));
        EXPECT_EQ(rig.row(2).substr(0, std::string(c.title).size()), c.title);
    });
    rig.steps.step("\x1b", [&] {
        EXPECT_EQ(rig.row(24), "") << "the menu again\n" << rig.dump();
        EXPECT_EQ(rig.screen.text(c.row, c.column, static_cast<int>(std::string(c.value).size())),
                  c.value);
        EXPECT_EQ(rig.screen.text(6, 65, 7), read_again ? "16 BITS" : "8 BITS ")
            << "item 13 as the programmer holds it, when read again";
    });
    rig.run();

    // "R pp vv": the program's copy with field pp set to vv.
    std::vector<std::string> sent = c.sent;
    for (std::string& line : sent)
        if (line.size() > 2 && line[0] == 'R' && line[1] == ' ')
            line = copy.substr(0, std::stoul(line.substr(2, 2)) - 1) + line.substr(5, 2) +
                   copy.substr(std::stoul(line.substr(2, 2)) + 1);
    EXPECT_EQ(rig.received(), sent);
    EXPECT_EQ(rig.sim.setupRecord(), held);
    EXPECT_EQ(rig.setup.record, read_again ? held : copy);
    EXPECT_EQ(rig.setup.setup_choices[13], read_again ? 0 : 1);
    EXPECT_EQ(rig.link.settings.format, serial.format);
    EXPECT_FALSE(rig.shown) << "shown: the command goes on";
    EXPECT_TRUE(rig.done);
}

INSTANTIATE_TEST_SUITE_P(
    Items, SetupRefusal,
    ::testing::Values(
        RefusalCase{
            "NamedItem", "12", "2", "ON ERROR", {"k", "R 31 01", "F", "j"}, 5, 65, "STOP AT FIRST"},
        RefusalCase{
            "TypedNumber", "3", "25", "PROG. PULSE (MS)", {"k", "R 25 19", "F", "j"}, 6, 25, " 1 "},
        // The format in force stays as it was: transfers go on selecting it.
        RefusalCase{"SerialFormat",
                    "1",
                    "3",
                    "SERIAL FORMAT",
                    {"k", "R 03 03", "F", "j"},
                    4,
                    25,
                    "INTEL-HEX"},
        // A mode command is not in the record: nothing is read again.
        RefusalCase{
            "ModeCommand", "18", "2", "DISPLAY MODE", {"4]", "F"}, 11, 65, "HEX 160 BYTES"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SetupMenu, OtherTextsAtTheMenuPromptOnlyRedrawTheCommandLine) {
    SetupRig rig;
    for (const char* typed : {"0\r", "20\r", "X\r", "\r", "SAVE\r"}) rig.steps.step(typed);
    rig.steps.step("\x1b", [&] {
        EXPECT_EQ(rig.row(25), kCommandLine);
        EXPECT_EQ(rig.screen.column(), 70);
    });
    rig.run();
    EXPECT_TRUE(rig.received().empty());
}

TEST(SetupMenu, ChoicesTheProgramCannotActOnAreRefused) {
    // A description that offers more choices than the program knows for items 1, 2 and 17,
    // or a typed number there: the numbers beyond are refused like any out of range.
    std::string text;
    for (int i = 1; i <= kSetupItems; ++i) {
        if (i == 1) text += "FORMAT 5\r\nA\r\nB\r\nC\r\nD\r\nE\r\n";
        else if (i == 2) text += "RATE 0\r\n";
        else if (i == 17) text += "MODE 4\r\nA\r\nB\r\nC\r\nD\r\n";
        else text += "ITEM 1\r\nONLY\r\n";
    }
    for (const char* item : {"1\r", "2\r", "17\r"}) {
        SCOPED_TRACE(item);
        SetupRig rig;
        rig.files.files["SETUP.TXT"] = text;
        rig.steps.step(item);
        rig.steps.step(std::string(item) == "2\r" ? "8\r" : "4\r");
        rig.steps.step("\x1b");
        rig.steps.step("\x1b");
        rig.run();
        EXPECT_TRUE(rig.received().empty());
    }
}

TEST(SetupMenu, DescriptionFailuresLeaveNoMenu) {
    struct Case {
        const char* what;
        std::optional<std::string> text;
        Failure failure;
    };
    const std::string whole = test::sampleFile("SETUP.TXT");
    const std::vector<Case> cases = {
        {"no file", std::nullopt, Failure::FileNotFound},
        {"a file that ends in the nineteenth block", whole.substr(0, whole.find("WORD SPLIT")),
         Failure::EndOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupRig rig;
        if (c.text) rig.files.files["SETUP.TXT"] = *c.text;
        else rig.files.files.clear();
        rig.screen.write("before");
        EXPECT_TRUE(test::failsWith([&] { runSetupMenu(rig.sx, rig.files); }, c.failure,
                                    FailureSite::SetupFile));
        // Nothing of the menu is drawn.
        EXPECT_EQ(rig.row(1), "before");
        EXPECT_FALSE(rig.showsRow(" *** SETUP ***"));
    }
}

}  // namespace
}  // namespace orbi

/*
 * Checks the numbered message table and the way reportError puts a message on the screen. The
 * table tests compare texts by number and by named constant. The others run reportError on a
 * TextScreen and read back cells, cursor and the Messages state. That state decides the outcome:
 * whether adapter messages are allowed, whether messages are quiet, and which one was shown last,
 * which reportError updates only when it shows something.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "records/messages.h"
#include "platform/screen.h"

namespace orbi {
namespace {

TEST(ConsoleMessages, TableTexts) {
    // Trailing blanks belong to the texts, as in 2 and 4, and are compared too. Numbers left out
    // of the map, such as 17, must have an empty text.
    const std::map<int, std::string> expected = {
        {1, "TOO MANY PARAMETERS"},
        {2, "PARAMETER TOO LONG "},
        {3, "PARAMETER CHAR NOT HEX"},
        {4, "SYNTAX ERROR       "},
        {5, "COMMAND DOES NOT EXIST"},
        {6, "DEVICE.743 FILE ERROR"},
        {7, "DEVICE.743 FILE NOT FOUND"},
        {8, "USER RAM LIMITS OVERFLOW"},
        {9, "FILE NOT FOUND"},
        {10, "*** NOTHING FOUND ***"},
        {11, "BAD FILE NAME"},
        {12, "NO FILE NAME SPECIFIED"},
        {13, "DISK NOT READY"},
        {14, "DA or FAM are not correctly installed"},
        {15, "DISK FULL"},
        {16, "DISK WRITE PROTECT"},
        {18, "PROGRAMMER RAM ERROR"},
        {22, "PORT CHECKSUM ERROR"},
        {23, "PORT DATA DOES NOT CORRESPOND TO RAM DATA"},
        {27, "DEVICE NOT PROGRAMMABLE"},
        {28, "DEVICE DATA DOES NOT CORRESPOND WITH RAM DATA"},
        {29, "DEVICE NOT PROGRAMMABLE"},
        {30, "DEVICE NOT ERASED"},
        {34, "DEVICE ERROR"},
        {38, "PARAMETERS ERROR"},
        {39, "FAM IS NOT CORRECTLY INSERTED"},
        {40, "INCORRECT DA IS INSERTED"},
        {41, "DA IS NOT PROPERLY INSERTED"},
        {50, "OVER FLOW"},
        {51, "OUT OF MEMORY"},
        {52, "DIVISION BY ZERO"},
        {53, "DEVICE TIME OUT"},
        {54, "DEVICE FAULT"},
        {55, "INTERNAL ERROR"},
        {57, "COMMUNICATION BUFFER OVERFLOW"},
        {60, "DISK MEDIA ERROR"},
    };
    const MessageTable t = buildMessageTable();
    for (int n = 1; n <= 65; ++n) {
        auto it = expected.find(n);
        EXPECT_EQ(t.text(n), it == expected.end() ? std::string() : it->second) << n;
    }
    // Numbers on either side of the table give an empty text, so a caller may look up a number
    // without checking its range.
    EXPECT_EQ(t.text(0), "");
    EXPECT_EQ(t.text(66), "");
    EXPECT_EQ(t.text(-1), "");
}

// Each named message number is the message the code means by the name.
TEST(ConsoleMessages, NamedNumbers) {
    struct Case {
        int number;
        const char* text;
    };
    // Comparing texts identifies a number only because each text listed here occurs once in the
    // table. 27 and 29 share a text and could not be told apart this way. The last case puts
    // status bit 7 at message 18, which makes kFirstStatus 11.
    const Case cases[] = {
        {msg::kTooManyParameters, "TOO MANY PARAMETERS"},
        {msg::kParameterTooLong, "PARAMETER TOO LONG "},
        {msg::kParameterNotHex, "PARAMETER CHAR NOT HEX"},
        {msg::kSyntaxError, "SYNTAX ERROR       "},
        {msg::kNoSuchCommand, "COMMAND DOES NOT EXIST"},
        {msg::kDeviceFileError, "DEVICE.743 FILE ERROR"},
        {msg::kDeviceFileNotFound, "DEVICE.743 FILE NOT FOUND"},
        {msg::kRamLimitsOverflow, "USER RAM LIMITS OVERFLOW"},
        {msg::kFileNotFound, "FILE NOT FOUND"},
        {msg::kBadFileName, "BAD FILE NAME"},
        {msg::kNoFileName, "NO FILE NAME SPECIFIED"},
        {msg::kDiskNotReady, "DISK NOT READY"},
        {msg::kAdapterNotInstalled, "DA or FAM are not correctly installed"},
        {msg::kDiskFull, "DISK FULL"},
        {msg::kDiskWriteProtect, "DISK WRITE PROTECT"},
        {msg::kDeviceError, "DEVICE ERROR"},
        {msg::kParametersError, "PARAMETERS ERROR"},
        {msg::kFamNotInserted, "FAM IS NOT CORRECTLY INSERTED"},
        {msg::kDaNotInserted, "DA IS NOT PROPERLY INSERTED"},
        {msg::kOverflow, "OVER FLOW"},
        {msg::kOutOfMemory, "OUT OF MEMORY"},
        {msg::kDivisionByZero, "DIVISION BY ZERO"},
        {msg::kInternalError, "INTERNAL ERROR"},
        {msg::kBufferOverflow, "COMMUNICATION BUFFER OVERFLOW"},
        {msg::kDiskMediaError, "DISK MEDIA ERROR"},
        {msg::kFirstStatus + 7, "PROGRAMMER RAM ERROR"},  // status bit 7
    };
    const MessageTable t = buildMessageTable();
    for (const Case& c : cases) EXPECT_EQ(t.text(c.number), c.text) << c.number;
}

// GoogleTest builds a new fixture for each test, so the screen and the last message shown do not
// carry over from one to the next.
struct ScreenFixture : ::testing::Test {
    TextScreen screen;
    Messages m;
};

using ConsoleReportError = ScreenFixture;

TEST_F(ConsoleReportError, ShownOnItsOwnRowInReverseVideoWithABlankRowAfter) {
    // Leaves the cursor in the middle of row 1, so the report has to end that line before it can
    // start its own.
    screen.write("*B 5");
    m.adapter_messages = true;  // BLANK CHECK
    reportError(m, screen, 2);

    // The text with one blank on each side: 19 characters, the last of them the table's own
    // trailing blank, make a bar of 21.
    const std::string shown = " PARAMETER TOO LONG  ";
    EXPECT_EQ(screen.text(1, 1, 4), "*B 5");
    EXPECT_EQ(screen.text(2, 1, static_cast<int>(shown.size())), shown);
    for (int c = 1; c <= static_cast<int>(shown.size()); ++c) {
        EXPECT_EQ(screen.cell(2, c).fg, 0) << c;
        EXPECT_EQ(screen.cell(2, c).bg, 7) << c;
    }
    // Column 22 is back on the normal background, so the reverse bar ends with the message and
    // does not fill the row.
    EXPECT_EQ(screen.cell(2, static_cast<int>(shown.size()) + 1).bg, 0);
    EXPECT_EQ(screen.rowText(3), std::string(80, ' '));
    // One blank row follows: the next output goes to row 4, in normal colours.
    EXPECT_EQ(screen.row(), 4);
    EXPECT_EQ(screen.column(), 1);
    EXPECT_EQ(screen.foreground(), 7);
    EXPECT_EQ(screen.background(), 0);
    EXPECT_EQ(m.last_message_shown, 2);
}

TEST_F(ConsoleReportError, AtColumnOneTheLineIsStillEndedOnce) {
    // The cursor already at column 1 of row 3: ending the line moves to row 4.
    screen.locate(3, 1);
    // The line is ended without regard to the column: row 3 stays empty, the message takes row 4,
    // row 5 is blank and the cursor stops on row 6.
    reportError(m, screen, 5);
    EXPECT_EQ(screen.text(4, 1, 24), " COMMAND DOES NOT EXIST ");
    EXPECT_EQ(screen.row(), 6);
}

TEST_F(ConsoleReportError, SuppressionRules) {
    struct Case {
        const char* what;
        int n;
        bool adapter_messages;  // the command allows them (BLANK CHECK, MOVE BLOCK RAM)
        int last_shown;
        bool quiet;
        bool shown;
    };
    // The cases separate three rules. Messages 14, 39 and 41 need the command's permission, and
    // with it 14 and 41 appear even while quiet, which holds back an ordinary message such as 34.
    // After 14 or 7 was the last one shown, 39 and 41 are held back, but 14 itself may repeat.
    // Message 40 follows neither adapter rule, and 0 shows nothing.
    const std::vector<Case> cases = {
        {"ordinary message", 2, false, 0, false, true},
        {"ordinary message while quiet", 34, false, 0, true, false},
        {"adapter message before the first command", 14, true, 0, false, true},
        {"adapter message during PROGRAMMER CONFIG.", 14, false, 0, false, false},
        {"adapter message during MOVE BLOCK RAM", 14, true, 0, false, true},
        {"adapter message during BLANK CHECK while quiet", 14, true, 0, true, true},
        {"41 during BLANK CHECK while quiet", 41, true, 0, true, true},
        {"39 after 14 in BLANK CHECK", 39, true, 14, false, false},
        {"41 after 14 in BLANK CHECK", 41, true, 14, false, false},
        {"39 after 7", 39, true, 7, false, false},
        {"39 after another message", 39, true, 2, false, true},
        {"40 is no adapter rule", 40, true, 14, false, true},
        {"40 during PROGRAM", 40, false, 0, false, true},
        {"39 during PROGRAM", 39, false, 0, false, false},
        {"41 during VERIFY", 41, false, 0, false, false},
        {"14 after 14", 14, true, 14, false, true},
        {"none", 0, true, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new screen and state for each case, since a shown message moves the cursor and changes
        // last_message_shown.
        TextScreen s;
        Messages msg;
        msg.adapter_messages = c.adapter_messages;
        msg.last_message_shown = c.last_shown;
        msg.quiet_messages = c.quiet;
        const ShownMessage reported = reportError(msg, s, c.n);
        if (c.shown) {
            // The text starts at column 2 because column 1 holds the leading blank of the reverse
            // bar, checked by its background below.
            EXPECT_EQ(s.text(2, 2, static_cast<int>(msg.table.text(c.n).size())),
                      msg.table.text(c.n));
            EXPECT_EQ(s.cell(2, 1).bg, 7);
            EXPECT_EQ(msg.last_message_shown, c.n);
            EXPECT_EQ(s.row(), 4);
        } else {
            EXPECT_EQ(s.rowText(2), std::string(80, ' '));
            // A message held back does not even end the current line: the cursor stays on row 1
            // and the last message shown keeps its old number.
            EXPECT_EQ(s.row(), 1);
            EXPECT_EQ(msg.last_message_shown, c.last_shown);
        }
        // Shown or held back, the message is the one the step reports.
        EXPECT_EQ(reported.number, c.n);
        // The message came in by number and not from a status, and the result must say so in
        // either outcome.
        EXPECT_FALSE(reported.from_status);
    }
}

TEST_F(ConsoleReportError, BlankCheckShowsFourteenOnceThenSuppressesTheInsertionMessages) {
    m.adapter_messages = true;  // BLANK CHECK
    reportError(m, screen, 14);
    // Taken after 14 was shown; if 39 or 41 printed anything, the cursor would move on from this
    // row.
    const int row_after = screen.row();
    reportError(m, screen, 39);
    reportError(m, screen, 41);
    EXPECT_EQ(screen.row(), row_after);
    // Held-back messages must not replace 14 here, or 41 would no longer find it as the last one
    // shown and would appear.
    EXPECT_EQ(m.last_message_shown, 14);
}

}  // namespace
}  // namespace orbi

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/screens.h"
#include "tests/screen_texts.h"
#include "tests/unit/support/rig.h"

namespace orbi {
namespace {

bool reverseAt(const TextScreen& s, int row, int column) {
    return s.cell(row, column).fg == 0 && s.cell(row, column).bg == 7;
}
bool normalAt(const TextScreen& s, int row, int column) {
    return s.cell(row, column).colours() == kNormalCell;
}

struct ScreensRig : ::testing::Test {
    test::Rig rig;
    // Another name for the rig's own screen, which must therefore be declared after the rig.
    TextScreen& screen = rig.screen;
};

using ConsoleScreens = ScreensRig;

TEST_F(ConsoleScreens, BannerOnRowsOneToSixFromColumnFifteen) {
    // Lands in columns 1 to 8 of row 1, where the banner test expects blanks: the banner has to
    // clear what was there.
    screen.write("old text");
    showBanner(rig.screen);
    const std::vector<std::string>& banner = test::bannerLines();
    for (int r = 1; r <= 6; ++r) {
        SCOPED_TRACE(r);
        // The whole row of 80 is compared: 14 blanks, 56 characters in columns 15 to 70, and 10
        // blanks. The colour checks below sit on both sides of each edge.
        EXPECT_EQ(screen.rowText(r), std::string(14, ' ') + banner[r - 1] + std::string(10, ' '));
        EXPECT_TRUE(reverseAt(screen, r, 15));
        EXPECT_TRUE(reverseAt(screen, r, 70));
        EXPECT_TRUE(normalAt(screen, r, 14));
        EXPECT_TRUE(normalAt(screen, r, 71));
    }
    EXPECT_EQ(rig.row(7), "");
    EXPECT_EQ(screen.row(), 8);
    EXPECT_EQ(screen.column(), 1);
    EXPECT_EQ(screen.foreground(), 7);
    EXPECT_EQ(screen.background(), 0);
}

TEST_F(ConsoleScreens, DefaultsScreenBelowTheBanner) {
    struct Case {
        int format;
        const char* shown;
    };
    const std::vector<Case> formats = {
        {1, "INTEL-HEX "},
        {2, "MOTOROLA "},
        {3, "BINARY "},
    };
    for (const Case& f : formats) {
        SCOPED_TRACE(f.format);
        test::Rig r;
        r.state.link.settings.format = formatOfNumber(f.format).value();
        showBanner(r.screen);
        showStartDefaults(r.screen, r.state.link.settings.format);
        struct Line {
            int row;
            int column;
            std::string text;
        };
        std::vector<Line> lines;
        const std::vector<std::string> upper = test::defaultsLines(f.shown);
        for (std::size_t i = 0; i < upper.size(); ++i)
            lines.push_back({8 + static_cast<int>(i), 13, upper[i]});
        const std::vector<std::string>& footer = test::defaultsFooter();
        for (std::size_t i = 0; i < footer.size(); ++i)
            lines.push_back({17 + static_cast<int>(i), 6, footer[i]});
        for (const Line& l : lines) {
            const std::string expected =
                std::string(static_cast<std::size_t>(l.column - 1), ' ') + l.text;
            EXPECT_EQ(r.screen.text(l.row, 1, static_cast<int>(expected.size())), expected)
                << "row " << l.row;
            std::string rest = r.screen.rowText(l.row).substr(expected.size());
            EXPECT_EQ(rest, std::string(rest.size(), ' ')) << "row " << l.row;
            EXPECT_TRUE(normalAt(r.screen, l.row, l.column));
        }
        EXPECT_EQ(r.screen.row(), 19);
        EXPECT_EQ(r.screen.column(), 1);
    }
}

TEST_F(ConsoleScreens, SyntaxLines) {
    struct Case {
        int index;
        const char* label;
        const char* syntax;
    };
    const std::vector<Case> cases = {
        {26, "TRANSMIT            :TX", "file name, ram init, length,  init adr <CR>"},
        {1, "CHECKSUM DUT        :CD", "dvc init , length    <CR>"},
        {15, "PROGRAM             :P ", "ram init , length  , dvc init  <CR>"},
        {10, "FILE DIRECTORY      :FD", "file name, <CR>"},
        {0, "BLANK CHECK         :B ", "   <CR>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::Rig r;
        r.screen.write("*X ?");
        showSyntax(r.screen, r.state.commands, c.index);
        const std::string line = std::string(c.label) + std::string(6, ' ') + c.syntax;
        EXPECT_EQ(r.screen.text(2, 1, static_cast<int>(line.size())), line);
        // Not ended: the cursor stays after the syntax text.
        EXPECT_EQ(r.screen.row(), 2);
        EXPECT_EQ(r.screen.column(), 30 + static_cast<int>(std::string(c.syntax).size()));
    }
    // TRANSMIT's syntax text runs from column 30 to column 72.
    test::Rig r;
    showSyntax(r.screen, r.state.commands, 26);
    EXPECT_EQ(r.screen.text(2, 30, 43), "file name, ram init, length,  init adr <CR>");
    EXPECT_EQ(r.screen.text(2, 29, 1), " ");
    EXPECT_EQ(r.screen.column(), 73);
}

TEST_F(ConsoleScreens, NoSyntaxLineForHelp) {
    screen.write("*H ?");
    // HELP prints nothing and does not even start a new row: the cursor stays in column 5, right
    // after the four characters typed.
    showSyntax(rig.screen, rig.state.commands, cmd::kHelp);
    EXPECT_EQ(screen.row(), 1);
    EXPECT_EQ(screen.column(), 5);
    EXPECT_EQ(rig.row(2), "");
}

const std::vector<std::string> kPageOne = {
    "BLANK CHECK",        "CHECKSUM DUT", "CHECKSUM RAM",      "CLEAR RAM",      "COMPLEMENT",
    "DELETE RAM",         "DISPLAY RAM",  "EDIT RAM",          "EEPROM ERASE",   "EEPROM TEST",
    "FILE DIRECTORY",     "FILL",         "ILLEGAL BIT CHECK", "MOVE BLOCK RAM", "PROGRAM",
    "PROGRAMMER CONFIG.", "QUIT",         "READ DUT",          "RECEIVE",        "SELECT DEVICE",
    "SELECT SOCKETS",
};
const std::vector<std::string> kPageTwo = {
    "SETUP", "SHUFFLE RAM", "SIZE(DEFAULT LENGTH)", "SPLIT RAM", "TRANSMIT", "VERIFY",
};

// Only the start of a help row is compared, as more text may follow the name.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

struct HelpRun {
    std::vector<std::string> at_prompt;  // rows 1-25 while the prompt waits
    bool prompt_reverse = false;
};

// Runs HELP; when it waits for its key, the screen is recorded and `key` is typed.
HelpRun runHelp(test::Rig& r, const std::string& key) {
    HelpRun run;
    r.keyboard.setBeforeWait([&] {
        for (int row = 1; row <= TextScreen::kRows; ++row) run.at_prompt.push_back(r.row(row));
        run.prompt_reverse =
            reverseAt(r.screen, 25, 1) && reverseAt(r.screen, 25, 25) && normalAt(r.screen, 25, 26);
        r.keys.type(key);
    });
    showHelp(r.screen, r.keyboard, r.state.commands);
    return run;
}

TEST_F(ConsoleScreens, HelpFirstPageAndPrompt) {
    screen.write("*H");
    screen.endLine();
    screen.write("! HELP");
    screen.endLine();
    HelpRun run = runHelp(rig, "x");
    // An ASSERT, because the rows are indexed below. Row n is at index n - 1, so row 4 is at index
    // 3.
    ASSERT_EQ(run.at_prompt.size(), 25u);
    // Rows 4 to 24: the 21 rows of the first page, without HELP.
    for (std::size_t i = 0; i < kPageOne.size(); ++i)
        EXPECT_TRUE(startsWith(run.at_prompt[3 + i], kPageOne[i])) << run.at_prompt[3 + i];
    EXPECT_EQ(run.at_prompt[24], " Hit any key to continue");
    EXPECT_TRUE(run.prompt_reverse);
    EXPECT_TRUE(rig.keys.empty());
}

TEST_F(ConsoleScreens, HelpSecondPageAndTail) {
    screen.write("*H");
    screen.endLine();
    runHelp(rig, "\x1b");  // Esc continues like any other key
    EXPECT_TRUE(rig.keys.empty());
    // The second page follows the first directly; the prompt is gone.
    EXPECT_TRUE(startsWith(rig.row(15), "SELECT SOCKETS")) << rig.dump();
    for (std::size_t i = 0; i < kPageTwo.size(); ++i)
        EXPECT_TRUE(startsWith(rig.row(16 + static_cast<int>(i)), kPageTwo[i])) << rig.dump();
    EXPECT_EQ(rig.row(22), "");
    EXPECT_EQ(rig.row(23), "Enter <CMND> ?<CR> for command syntax");
    for (int c = 1; c <= 6; ++c) EXPECT_TRUE(normalAt(screen, 23, c)) << c;
    for (int c = 7; c <= 18; ++c) EXPECT_TRUE(reverseAt(screen, 23, c)) << c;
    for (int c = 19; c <= 37; ++c) EXPECT_TRUE(normalAt(screen, 23, c)) << c;
    EXPECT_EQ(rig.row(24), "");
    EXPECT_FALSE(rig.showsRow(" Hit any key to continue"));
    EXPECT_EQ(screen.row(), 25);
    EXPECT_EQ(screen.column(), 1);
    EXPECT_EQ(screen.foreground(), 7);
    EXPECT_EQ(screen.background(), 0);
    // The key was not echoed anywhere.
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(rig.row(r).find('\x1b'), std::string::npos);
}

TEST_F(ConsoleScreens, HelpStartedOnTheBottomRowKeepsTheFirstPageVisible) {
    // From row 25 each new line scrolls, yet all 21 entries must be in view at the prompt. After
    // the key the last of them moves up from row 24 to row 15, making room for the second page and
    // its closing lines.
    screen.locate(25, 1);
    screen.write("*H");
    HelpRun run = runHelp(rig, "q");
    ASSERT_EQ(run.at_prompt.size(), 25u);
    for (std::size_t i = 0; i < kPageOne.size(); ++i)
        EXPECT_TRUE(startsWith(run.at_prompt[3 + i], kPageOne[i])) << run.at_prompt[3 + i];
    EXPECT_EQ(run.at_prompt[24], " Hit any key to continue");
    EXPECT_TRUE(startsWith(rig.row(15), "SELECT SOCKETS")) << rig.dump();
    EXPECT_TRUE(startsWith(rig.row(16), "SETUP")) << rig.dump();
}

}  // namespace
}  // namespace orbi

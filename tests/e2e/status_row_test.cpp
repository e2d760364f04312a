// The status row below the 80 x 25 screen: on a terminal of 26 rows it names the line and,
// while RECEIVE or TRANSMIT runs, the bytes moved of the block with their rate; on a
// terminal of 25 rows there is none, and the 25 rows are what they are on the taller one.

#include <algorithm>
#include <iterator>
#include <ostream>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "tests/unit/support/srecord.h"

namespace orbi::e2e {
namespace {

constexpr int kStatusRow = 26;

class E2eStatusRow : public E2eTest {
protected:
    // The bytes moved that the status row shows for `command` ("RECEIVE", "TRANSMIT"), or -1
    // when it shows no such progress.
    long shownBytes(const std::string& command) const {
        const std::string row = rowText(kStatusRow);
        const std::string start = command + "  ";
        if (row.rfind(start, 0) != 0 || row.find(" B/s") == std::string::npos) return -1;
        return std::strtol(row.c_str() + start.size(), nullptr, 10);
    }

    // Until the status row shows more than `than` bytes moved by `command`; the figure in
    // *shown.
    ::testing::AssertionResult waitForMoreBytes(const std::string& command, long than,
                                                long* shown) {
        return waitFor(
            [&] {
                *shown = shownBytes(command);
                return *shown > than;
            },
            command + " progress above " + std::to_string(than) + " bytes on row 26");
    }

    // Reads the progress of a transfer typed as `line` at least twice, growing, and of the
    // block of `total` bytes; then "*** DONE ***" and the line's facts again. `what`: the
    // command's name as the status row gives it.
    void seeProgressGrow(const std::string& line, const std::string& what, long total) {
        command(line);
        long first = -1;
        ASSERT_TRUE(waitForMoreBytes(what, 0, &first));
        EXPECT_LT(first, total) << report();
        EXPECT_NE(rowText(kStatusRow).find("/" + std::to_string(total) + " B ["), std::string::npos)
            << report();
        EXPECT_TRUE(inReverse(kStatusRow, 1, 80)) << report();
        long second = -1;
        ASSERT_TRUE(waitForMoreBytes(what, first, &second));
        ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
        ASSERT_TRUE(waitFor([&] { return rowTrimmed(kStatusRow).rfind("COM1: ", 0) == 0; },
                            "the line's facts on row 26 again"));
    }
};

// At 9600 baud a chunk of 2048 bytes in INTEL-HEX takes six seconds on the line.
TEST_F(E2eStatusRow, ReceiveShowsItsBytesGrowingThenTheLineAgain) {
    ConsoleOptions console;
    console.rows = 26;
    ASSERT_TRUE(startToPrompt(SimulatorOptions{}, console));
    ASSERT_TRUE(waitFor(
        [&] { return rowTrimmed(kStatusRow).find("9600 8N1  INTEL-HEX") != std::string::npos; },
        "the line's facts on row 26"));
    EXPECT_TRUE(inReverse(kStatusRow, 1, 80)) << report();
    ASSERT_TRUE(control("ram pattern 1"));
    seeProgressGrow("RX DUMP.HEX 0 800", "RECEIVE", 0x800);
}

// NO_COLOR set to anything but empty: the status row in reverse video with the terminal's
// own colours; unset or empty: black on light grey.
struct NoColorCase {
    const char* name;
    const char* no_color;  // nullptr: not set
    bool plain;
    friend void PrintTo(const NoColorCase& c, std::ostream* os) { *os << c.name; }
};

class E2eStatusRowColours : public E2eTest, public ::testing::WithParamInterface<NoColorCase> {};

TEST_P(E2eStatusRowColours, ReverseVideoWithoutColourUnderNoColor) {
    const NoColorCase& c = GetParam();
    ConsoleOptions console;
    console.rows = 26;
    if (c.no_color) console.env.emplace_back("NO_COLOR", c.no_color);
    ASSERT_TRUE(startToPrompt(quickSimulator(), console));
    ASSERT_TRUE(
        waitFor([&] { return rowTrimmed(kStatusRow).find("9600 8N1") != std::string::npos; },
                "the line's facts on row 26"));
    const ScreenFrame& frame = screen().frame();
    for (int column = 1; column <= 80; ++column) {
        const CellLook cell = frame.cell(kStatusRow, column);
        if (c.plain) {
            ASSERT_TRUE(cell.reverse && cell.fg == -1 && cell.bg == -1)
                << "column " << column << "\n"
                << report();
        } else {
            ASSERT_TRUE(cell.shownFg() == 0 && cell.shownBg() == 7) << "column " << column << "\n"
                                                                    << report();
        }
    }
    // The screen above keeps its own colours: the banner's stars are not in the normal ones.
    const int star = static_cast<int>(rowText(1).find('*')) + 1;
    ASSERT_GT(star, 0) << report();
    const CellLook banner = frame.cell(1, star);
    EXPECT_TRUE(banner.fg != -1 || banner.bg != -1 || banner.reverse) << report();
    command("q");
    ASSERT_TRUE(waitForExit(0));
}

INSTANTIATE_TEST_SUITE_P(Environment, E2eStatusRowColours,
                         ::testing::Values(NoColorCase{"Unset", nullptr, false},
                                           NoColorCase{"Empty", "", false},
                                           NoColorCase{"Set", "1", true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// 4096 bytes in BINARY take four seconds on the line.
TEST_F(E2eStatusRow, TransmitShowsItsBytesGrowing) {
    writeFile("OBFORMAT.TXT", " 3 \r\n");
    writeFile("IMAGE.BIN", test::asText(test::randomBytes(0x1000, 5)));
    ConsoleOptions console;
    console.rows = 26;
    ASSERT_TRUE(startToPrompt(SimulatorOptions{}, console));
    seeProgressGrow("TX IMAGE.BIN 0 1000", "TRANSMIT", 0x1000);
}

// The 25 rows after a RECEIVE, with the progress dots (which follow the programmer's
// pauses) taken off the end of the wait row.
std::vector<std::string> withoutDots(std::vector<std::string> rows) {
    for (std::string& row : rows) {
        if (row.rfind("*** Wait ***", 0) != 0) continue;
        row.erase(std::find_if(row.begin() + 12, row.end(), [](char c) { return c != '.'; }),
                  row.end());
    }
    return rows;
}

class E2eStatusRowScreens : public E2eTest {
protected:
    // Starts the console in a terminal of `rows` rows, runs a RECEIVE and quits: the 25 rows
    // as the RECEIVE left them. `progress_seen`: some row of the 25 showed a progress text
    // while it ran.
    std::vector<std::string> receiveScreen(int rows, bool& progress_seen) {
        ConsoleOptions console;
        console.rows = rows;
        std::vector<std::string> screen_rows;
        progress_seen = false;
        if (!startConsole(console) || !waitForPrompt()) {
            ADD_FAILURE() << report();
            return screen_rows;
        }
        command("RX DUMP.HEX 0 400");
        const bool done = waitFor(
            [&] {
                for (int r = 1; r <= kScreenRows; ++r)
                    if (rowText(r).find(" B/s") != std::string::npos) progress_seen = true;
                return output().findRow("*** DONE ***") != 0 && output().findRow("*") != 0;
            },
            "\"*** DONE ***\" and the prompt after the RECEIVE");
        EXPECT_TRUE(done);
        EXPECT_EQ(screen().rows(), rows);
        for (int r = 1; r <= kScreenRows; ++r) screen_rows.push_back(rowTrimmed(r));
        command("Q");
        EXPECT_TRUE(waitForExit(0));
        return withoutDots(screen_rows);
    }
    static constexpr int kScreenRows = 25;
};

// The same RECEIVE in a terminal of 25 rows and of 26: neither shows a progress in the 25
// rows, and the 25 rows are the same.
TEST_F(E2eStatusRowScreens, TwentyFiveRowsAreTheSameWithAndWithoutTheStatusRow) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator());
    ASSERT_TRUE(control("ram pattern 1"));
    bool progress_in_25 = true;
    const std::vector<std::string> short_rows = receiveScreen(25, progress_in_25);
    ASSERT_EQ(short_rows.size(), 25u);
    EXPECT_FALSE(progress_in_25);
    bool progress_in_26 = true;
    const std::vector<std::string> tall_rows = receiveScreen(26, progress_in_26);
    EXPECT_FALSE(progress_in_26);
    EXPECT_EQ(short_rows, tall_rows);
    const auto typed = std::find(short_rows.begin(), short_rows.end(), "*RX DUMP.HEX 0 400");
    ASSERT_NE(typed, short_rows.end());
    // The command's rows, blank ones left out.
    std::vector<std::string> after;
    std::copy_if(typed + 1, short_rows.end(), std::back_inserter(after),
                 [](const std::string& row) { return !row.empty(); });
    const std::vector<std::string> expected{"! RECEIVE",
                                            "** FILE   NAME            - DUMP.HEX",
                                            "** RAM    INITIAL ADDRESS - 00000",
                                            "** LENGTH                 - 00400",
                                            "*** Wait ***",
                                            "*** DONE ***",
                                            "*"};
    EXPECT_EQ(std::vector<std::string>(after.begin(),
                                       after.begin() + std::min(after.size(), expected.size())),
              expected);
}

}  // namespace
}  // namespace orbi::e2e

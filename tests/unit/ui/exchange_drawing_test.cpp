// The exchange's events as the operator sees them: each notice on a line of its own in the
// normal colours, the dots on the row below the line that starts the wait, and the line ended
// after a drain's dots.

#include "ui/exchange_drawing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "tests/unit/support/doubles.h"

namespace orbi {
namespace {

struct DrawingCase {
    const char* name;
    const char* before;  // written at row 5, column 1, before the events (no line end)
    std::function<void(ScreenExchangeEvents&)> events;
    std::vector<std::string> rows;  // rows 5 on, trailing blanks dropped
    int row;                        // the cursor afterwards (its column is 1 unless `column`)
    int column = 1;
};

void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.name; }

const char* const kReplyDrain = "*** WAITING FOR THE PROGRAMMER TO END ITS REPLY ***";
const char* const kBlockDrain = "*** WAITING FOR THE PROGRAMMER TO END THE BLOCK ***";

void dots(ScreenExchangeEvents& e, int n) {
    for (int i = 0; i < n; ++i) e.dotDue();
}

class ExchangeDrawing : public ::testing::TestWithParam<DrawingCase> {};

TEST_P(ExchangeDrawing, DrawsEachEventWhereTheOperatorLooksForIt) {
    const DrawingCase& c = GetParam();
    test::Doubles d;
    ScreenExchangeEvents drawing(d.screen);
    d.screen.locate(5, 1);
    d.screen.write(c.before);
    c.events(drawing);
    for (std::size_t k = 0; k < c.rows.size(); ++k)
        EXPECT_EQ(d.row(5 + static_cast<int>(k)), c.rows[k]) << "row " << 5 + k;
    EXPECT_EQ(d.screen.row(), c.row);
    EXPECT_EQ(d.screen.column(), c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Events, ExchangeDrawing,
    ::testing::Values(
        DrawingCase{"BrokenOffAfterDots",
                    "*****",
                    [](ScreenExchangeEvents& e) { e.waitBrokenOff(); },
                    {"*****", "*** WAIT BROKEN OFF ***", ""},
                    7},
        DrawingCase{"BrokenOffAtTheStartOfARow",
                    "",
                    [](ScreenExchangeEvents& e) { e.waitBrokenOff(); },
                    {"*** WAIT BROKEN OFF ***", ""},
                    6},
        // The dots follow on the row below the notice; the drain's end ends their row.
        DrawingCase{"ReplyDrainWithDots",
                    "abc",
                    [](ScreenExchangeEvents& e) {
                        e.drainBegun(DrainOf::Reply);
                        dots(e, 3);
                        e.drainEnded();
                    },
                    {"abc", kReplyDrain, "...", ""},
                    8},
        DrawingCase{"BlockDrainWithoutDots",
                    "",
                    [](ScreenExchangeEvents& e) {
                        e.drainBegun(DrainOf::Block);
                        e.drainEnded();
                    },
                    {kBlockDrain, ""},
                    6},
        // The 79th dot wipes the row of dots, not the notice above it.
        DrawingCase{"SeventyNinthDotOfADrain",
                    "",
                    [](ScreenExchangeEvents& e) {
                        e.drainBegun(DrainOf::Reply);
                        dots(e, 80);
                    },
                    {kReplyDrain, ".", ""},
                    6,
                    2},
        // A line sent on row 5 puts the dots of its wait on row 5.
        DrawingCase{"DotsOfALineSent",
                    "",
                    [](ScreenExchangeEvents& e) {
                        e.lineSent();
                        dots(e, 78);
                    },
                    {std::string(78, '.'), ""},
                    5,
                    79},
        // The end of an interruption ends one line more (after a status message that stands
        // on the row below the notice, the prompt follows on a row of its own).
        DrawingCase{"InterruptedOnARowOfItsOwn",
                    "..",
                    [](ScreenExchangeEvents& e) {
                        e.interrupted();
                        e.interruptionEnded();
                    },
                    {"..", "*** INTERRUPTED ***", "", ""},
                    8}),
    [](const auto& p) { return std::string(p.param.name); });

// A notice is drawn in the normal colours whatever the colours before it.
TEST(ExchangeDrawingColours, NoticesInTheNormalColours) {
    TextScreen screen;
    ScreenExchangeEvents drawing(screen);
    screen.setColours(0, 7);
    screen.write("X");
    drawing.drainBegun(DrainOf::Block);
    const Cell& first = screen.cell(2, 1);
    EXPECT_EQ(first.fg, 7);
    EXPECT_EQ(first.bg, 0);
}

}  // namespace
}  // namespace orbi

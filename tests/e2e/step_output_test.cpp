// The harness's reading of the screen, fed with terminal bytes directly: only complete
// updates are read, and a step's output is what came below the row it typed on.

#include <string>

#include "harness.h"

namespace orbi::e2e {
namespace {

// The program's renderer ends every update with a NUL.
const std::string kUpdateEnd(1, '\0');

std::string at(int row, int column, const std::string& text) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H" + text;
}

// Scrolls the whole screen up by `rows` (line feeds on the last row).
std::string scrollUp(int rows) {
    return at(25, 1, "") + std::string(static_cast<std::size_t>(rows), '\n');
}

class StepOutputTest : public ::testing::Test {
protected:
    void feed(const std::string& bytes) { screen.feed(bytes.data(), bytes.size()); }
    Mark markNow() const { return Mark{screen.frame(), 0}; }

    VtScreen screen{25, 80};
};

TEST_F(StepOutputTest, AnUnfinishedUpdateIsNotRead) {
    feed(at(3, 1, "*") + kUpdateEnd);
    feed(at(3, 1, "*** DONE ***") + at(5, 1, "*"));
    EXPECT_EQ(screen.rowText(3).substr(0, 12), "*           ");
    EXPECT_EQ(screen.cursorRow(), 3);
    EXPECT_EQ(screen.cursorColumn(), 2);
    feed(kUpdateEnd);
    EXPECT_EQ(screen.rowText(3).substr(0, 12), "*** DONE ***");
    EXPECT_EQ(screen.cursorRow(), 5);
    // An update that only moves the cursor changes no cell and is read at once.
    feed(at(7, 4, ""));
    EXPECT_EQ(screen.cursorRow(), 7);
    EXPECT_EQ(screen.cursorColumn(), 4);
}

TEST_F(StepOutputTest, ThePreviousCommandsTextIsNotTheStepsOutput) {
    feed(at(20, 1, "*CR 100 80") + at(22, 1, "*** DONE ***") + at(24, 1, "*") + kUpdateEnd);
    const Mark mark = markNow();
    StepOutput out(screen, mark);
    feed(at(24, 2, "B") + kUpdateEnd);
    EXPECT_EQ(out.typedRow(), 24);
    EXPECT_EQ(out.findText("*** DONE ***"), 0);
    EXPECT_FALSE(out.promptShown()) << "the prompt the step typed at";

    // Three rows scroll in; the command's own result and prompt come below its row.
    feed(scrollUp(3) + at(22, 1, "SUCCEDED DEVICES IN SOCKETS :  1, 2, , 4"));
    EXPECT_EQ(out.findText("SUCCEDED"), 0) << "read before the update ended";
    feed(at(23, 1, "*** DONE ***") + at(25, 1, "*") + kUpdateEnd);
    EXPECT_EQ(out.typedRow(), 21);
    EXPECT_EQ(out.findText("*** DONE ***"), 23);
    EXPECT_EQ(out.findRow("*** DONE ***"), 23);
    EXPECT_EQ(out.countRows("*"), 2);  // "*** DONE ***" and the prompt, not "*CR" nor "*B"
    EXPECT_TRUE(out.promptShown());

    // Scrolled until the typed row is gone, the bottom rows now as they were at the mark:
    // the whole screen is the step's.
    feed(scrollUp(21) + at(20, 1, "*** DONE ***") + at(22, 1, "*") + kUpdateEnd);
    EXPECT_EQ(out.typedRow(), 0);
    EXPECT_EQ(out.findText("SUCCEDED"), 1);
    EXPECT_EQ(out.findRow("*** DONE ***"), 2);
    EXPECT_EQ(out.countRows("*** DONE ***"), 2);
}

TEST_F(StepOutputTest, SomeRowsWrittenOverStillFindTheTypedRow) {
    for (int r = 1; r <= 24; ++r) feed(at(r, 1, "history row " + std::to_string(r)));
    feed(at(25, 1, "Select the socket : ") + kUpdateEnd);
    const Mark mark = markNow();
    StepOutput out(screen, mark);
    // The answer, a result written over rows 23 and 24, then two rows scrolled in.
    feed("2" + at(23, 1, "\x1b[2KRESULT") + at(24, 1, "\x1b[2K") + scrollUp(2) + at(25, 1, "*") +
         kUpdateEnd);
    EXPECT_EQ(out.typedRow(), 23);
    EXPECT_EQ(out.findText("history row"), 0);
    EXPECT_EQ(out.findText("RESULT"), 0) << "above the typed row";
    EXPECT_TRUE(out.promptShown());
}

TEST_F(StepOutputTest, ATypedRowWrittenOverFromItsStartBelongsToTheOutput) {
    for (int r = 1; r <= 24; ++r) feed(at(r, 1, "page 1 row " + std::to_string(r)));
    feed(at(25, 1, " Hit any key to continue ") + kUpdateEnd);
    const Mark mark = markNow();
    StepOutput out(screen, mark);
    // The key: the pause text gives way to the next page, which scrolls on.
    feed(at(25, 1, "\x1b[2Kpage 2 row 1") + scrollUp(1) + at(25, 1, "page 2 row 2") + kUpdateEnd);
    EXPECT_EQ(out.typedRow(), 24);
    EXPECT_EQ(out.findRow("page 2 row 1"), 24);
    EXPECT_EQ(out.findText("page 1"), 0);
}

TEST_F(StepOutputTest, OnAScreenWrittenAnewOnlyWhatStoodBelowTheTypedRowIsLeftOut) {
    feed(at(10, 1, "NO CONNECTION") + at(22, 1, "PRESS 'Q' TO EXIT") + at(20, 1, "(1..3) :") +
         kUpdateEnd);
    const Mark mark = markNow();
    StepOutput out(screen, mark);
    feed("\x1b[H\x1b[2J" + at(1, 15, "BANNER") + at(5, 1, "NO CONNECTION") +
         at(22, 1, "PRESS 'Q' TO EXIT") + kUpdateEnd);
    EXPECT_EQ(out.typedRow(), 0);
    EXPECT_EQ(out.findText("BANNER"), 1);
    EXPECT_EQ(out.findText("NO CONNECTION"), 5);
    EXPECT_EQ(out.findText("PRESS 'Q'"), 0) << "it may have been left there";
    EXPECT_FALSE(out.contains("PRESS 'Q'"));
    // Drawn at a fixed place: only what did not stand at that column at or below the row.
    EXPECT_TRUE(out.drawnAt(1, 15, "BANNER"));
    EXPECT_FALSE(out.drawnAt(5, 1, "NO CONNECTION"));
}

}  // namespace
}  // namespace orbi::e2e

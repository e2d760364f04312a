/*
 * Checks how drawing on a text screen is turned into a plain sequence of lines. Each case draws on
 * a new TextScreen with a LineRenderer attached, and the renderer passes finished rows to a
 * callback that collects them. A row counts as finished when the cursor leaves it, when it is
 * overwritten in certain ways, or when finish is called at the end. The cases pin down when a row
 * is passed on, when it is held back as a repeat, and how scrolling and clearing affect that.
 */
#include "platform/line_renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace orbi {
namespace {

struct LineCase {
    const char* name;
    // Draws from the state of a new screen, with the cursor at row 1, column 1.
    std::function<void(TextScreen&)> draw;
    std::vector<std::string> lines;  // handed on, in order, after finish
};

class LineRendering : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRendering, HandsOnEachWrittenRowOnce) {
    std::vector<std::string> out;
    // The view is copied into a string of its own, so the collected lines do not depend on the
    // renderer's or the screen's memory.
    LineRenderer renderer([&](std::string_view line) { out.emplace_back(line); });
    TextScreen screen;
    // Must come before the drawing, since the renderer learns of the rows through the screen.
    screen.setRenderer(&renderer);
    GetParam().draw(screen);
    // Passes on the row the cursor is still on. Without it, cases whose last write has no endLine
    // would lose their last line.
    renderer.finish(screen);
    EXPECT_EQ(out, GetParam().lines);
}

// Numbers the lines from 1 and ends each one, so the cursor is left on an empty row after the
// last.
void writeLines(TextScreen& s, int count, const std::string& prefix) {
    for (int i = 1; i <= count; ++i) {
        s.write(prefix + std::to_string(i));
        s.endLine();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LineRendering,
    ::testing::Values(LineCase{"RowsInTheOrderTheyAreFinished",
                               [](TextScreen& s) {
                                   s.write("first");
                                   s.endLine();
                                   // No endLine follows, so this row reaches the output only
                                   // through finish.
                                   s.write("second");
                               },
                               {"first", "second"}},
                      LineCase{"BlanksAtTheEndDropped_BlankRowsGiveNothing",
                               [](TextScreen& s) {
                                   s.write("a   ");
                                   s.endLine();
                                   s.endLine();
                                   // A row holding nothing but blanks is treated like the
                                   // untouched row above it: neither gives a line.
                                   s.write("   ");
                                   s.endLine();
                                   s.write("b");
                               },
                               {"a", "b"}},
                      LineCase{"DotsOnARowGiveOneLineWhenTheRowIsLeft",
                               [](TextScreen& s) {
                                   s.write("Wait");
                                   for (int i = 0; i < 20; ++i) {
                                       s.write(".");
                                       // A flush in the middle of a row must not pass it on, or
                                       // the output would hold twenty growing copies of the same
                                       // row.
                                       s.flush();
                                   }
                                   s.endLine();
                                   s.write("*** DONE ***");
                               },
                               {"Wait....................", "*** DONE ***"}},
                      LineCase{"SameTextRedrawnIsNotRepeated",
                               [](TextScreen& s) {
                                   for (int pass = 0; pass < 3; ++pass) {
                                       for (int row = 5; row <= 7; ++row) {
                                           s.locate(row, 10);
                                           // On the second pass row 6 changes its colours but not
                                           // its text. Only text is compared, so this gives no new
                                           // line.
                                           if (pass == 1 && row == 6) s.reverseColours();
                                           // Writing starts at column 10, so the expected lines
                                           // begin with nine blanks: those on the left are kept,
                                           // unlike those at the end.
                                           s.write("item " + std::to_string(row));
                                           s.normalColours();
                                       }
                                   }
                               },
                               {"         item 5", "         item 6", "         item 7"}},
                      LineCase{"AQuestionRowClearedInPlaceKeepsItsAnswer",
                               [](TextScreen& s) {
                                   s.locate(25, 1);
                                   s.write("Select (C/T)    C");
                                   s.locate(25, 1);
                                   // The blanks wipe the answer while the cursor is still on row
                                   // 25. The old text must be passed on before it is lost, though
                                   // the cursor never left the row.
                                   s.write(std::string(79, ' '));
                                   s.locate(25, 1);
                                   s.write("Enter the code    110C");
                               },
                               {"Select (C/T)    C", "Enter the code    110C"}},
                      LineCase{"ARowChangedInPlaceIsHandedOnAgain",
                               [](TextScreen& s) {
                                   s.write("count 1");
                                   s.endLine();
                                   // Column 7 is the digit, as "count " fills columns 1 to 6. The
                                   // row was passed on as "count 1" before, and its changed text
                                   // makes it a new line.
                                   s.locate(1, 7);
                                   s.write("2");
                                   s.locate(3, 1);
                               },
                               {"count 1", "count 2"}},
                      // The row rewritten over its old text is handed on as it was left, never with
                      // the new code's first characters before the old one's last.
                      LineCase{"ARowRewrittenInPlaceIsHandedOnAsItWasLeft",
                               [](TextScreen& s) {
                                   s.endLine();
                                   s.write("** DEVICE CODE - 210C");
                                   s.endLine();
                                   s.locate(1, 1);
                                   // Moves from row 1 back to row 2, where the first code stands.
                                   // The two texts agree up to column 17 and differ at columns 18
                                   // and 21, so passing the row on halfway would show a mixture
                                   // such as 110C.
                                   s.endLine();
                                   s.write("** DEVICE CODE - 110F");
                                   s.endLine();
                               },
                               {"** DEVICE CODE - 210C", "** DEVICE CODE - 110F"}},
                      LineCase{"AValueWrittenTwiceBeforeTheRowIsLeftGivesBothStates",
                               [](TextScreen& s) {
                                   s.write("VALUE 10");
                                   s.locate(1, 7);
                                   // Overwrites the 10 at columns 7 and 8. The cursor has not left
                                   // the row since "VALUE 10" was written, yet that state is still
                                   // expected as a line of its own.
                                   s.write("25");
                                   s.endLine();
                               },
                               {"VALUE 10", "VALUE 25"}},
                      LineCase{"ScrollingKeepsTheOrderAndRepeatsNothing",
                               [](TextScreen& s) { writeLines(s, 30, "line "); },
                               [] {
                                   // Thirty ended lines on 25 rows scroll the screen six times:
                                   // the first 24 line ends only move the cursor down. Text that
                                   // moves up with a scroll must not be taken for newly written
                                   // rows.
                                   std::vector<std::string> v;
                                   for (int i = 1; i <= 30; ++i)
                                       v.push_back("line " + std::to_string(i));
                                   return v;
                               }()},
                      LineCase{"SameTextOnTheBottomRowAfterAScrollIsANewLine",
                               [](TextScreen& s) {
                                   s.locate(25, 1);
                                   s.write("*V");
                                   // Ending the bottom row scrolls its text up to row 24, so the
                                   // second "*V" goes on a fresh row 25 and is not a repeat of the
                                   // first.
                                   s.endLine();
                                   s.write("*V");
                               },
                               {"*V", "*V"}},
                      LineCase{"ClearFinishesTheCursorRowAndForgetsTheScreen",
                               [](TextScreen& s) {
                                   s.write("before");
                                   // Passes on the row under the cursor, then drops what is
                                   // remembered of the rows. The same text in the same place
                                   // therefore counts as new afterwards.
                                   s.clear();
                                   s.write("before");
                               },
                               {"before", "before"}},
                      LineCase{"ARowBlankedAndWrittenAgainIsHandedOnAgain",
                               [](TextScreen& s) {
                                   s.locate(24, 1);
                                   s.write("Are you sure (Y/N) ?");
                                   s.locate(1, 1);
                                   s.locate(24, 1);
                                   s.write(std::string(79, ' '));
                                   // Leaving the row while it is blank is what matters: the blank
                                   // state replaces the remembered question, so the question
                                   // counts as new when it is written again.
                                   s.locate(1, 1);
                                   s.locate(24, 1);
                                   s.write("Are you sure (Y/N) ?");
                               },
                               {"Are you sure (Y/N) ?", "Are you sure (Y/N) ?"}},
                      LineCase{"AQuestionAskedAgainOnItsRowIsOneLine",
                               [](TextScreen& s) {
                                   s.locate(24, 1);
                                   s.write("Are you sure (Y/N) ?");
                                   // The cursor stays on row 24 through the wiping and the
                                   // rewriting, so the row ends up with the text it had and gives
                                   // one line. In the case above the cursor leaves the row in
                                   // between, which gives two.
                                   s.locate(24, 1);
                                   s.write(std::string(79, ' '));
                                   s.locate(24, 1);
                                   s.write("Are you sure (Y/N) ?");
                               },
                               {"Are you sure (Y/N) ?"}},
                      LineCase{"LocatingThroughRowsWritesNothing",
                               [](TextScreen& s) {
                                   // Leaving a row without text on it gives nothing, so moving the
                                   // cursor alone produces no empty lines.
                                   for (int row = 1; row <= 25; ++row) s.locate(row, 1);
                               },
                               {}},
                      LineCase{"WrapPastColumn80FinishesTheRow",
                               [](TextScreen& s) { s.write(std::string(80, 'x') + "y"); },
                               {std::string(80, 'x'), "y"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace orbi

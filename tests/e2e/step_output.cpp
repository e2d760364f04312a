#include "step_output.h"

#include <algorithm>
#include <sstream>
#include <string>

namespace orbi::e2e {

// ----------------------------------------------------------------------------------------
// StepOutput

StepOutput::Anchor StepOutput::anchor() const {
    const ScreenFrame& now = screen_.frame();
    const ScreenFrame& then = mark_.frame;
    const int typed = then.cursor_row;
    const int column = then.cursor_column;
    const std::string before = then.text(typed, 1, column - 1);  // left of the typing
    // Each number of rows scrolled is judged by the rows above the typed row at the mark,
    // where they would be now. It fits when they are all there and the typed row still
    // starts as it did; the fewest rows scrolled that fit are taken, so that the output is
    // taken to begin lower, never higher, than where it does. Failing that, it fits when at
    // most two of them were written over (a dialogue's result rows) and at least two others
    // are there; the most rows there win. A typed row whose start was written over belongs
    // to the output from its first column.
    constexpr int kWrittenOver = 2;
    Anchor best;
    int best_same = -1;
    for (int shift = 0; shift < typed; ++shift) {
        const int row = typed - shift;
        int same = 0;
        int changed = 0;
        for (int r = 1; r < row; ++r) {
            const std::string& was = then.rowText(r + shift);
            if (now.rowText(r) != was) {
                ++changed;
            } else if (was.find_first_not_of(' ') != std::string::npos) {
                ++same;
            }
        }
        if (changed == 0 && now.text(row, 1, column - 1) == before)
            return Anchor{true, row, column, shift};
        if (changed <= kWrittenOver && same >= 2 && same > best_same) {
            const bool kept = now.text(row, 1, column - 1) == before;
            best = Anchor{true, row, kept ? column : 1, shift};
            best_same = same;
        }
    }
    return best;
}

bool StepOutput::stoodAtTheMark(const Anchor& a, int row, int column,
                                const std::string& text) const {
    const ScreenFrame& then = mark_.frame;
    const int count = static_cast<int>(text.size());
    if (a.found) return then.text(row + a.shift, column, count) == text;
    // Scrolled away or written over: only what stood below the typed row can be left.
    for (int r = std::max(row, then.cursor_row + 1); r <= then.rows; ++r)
        if (then.text(r, column, count) == text) return true;
    return false;
}

bool StepOutput::rowStoodAtTheMark(const Anchor& a, int row,
                                   const std::function<bool(const std::string&)>& matches) const {
    const ScreenFrame& then = mark_.frame;
    if (a.found) return row + a.shift <= then.rows && matches(then.rowText(row + a.shift));
    for (int r = std::max(row, then.cursor_row + 1); r <= then.rows; ++r)
        if (matches(then.rowText(r))) return true;
    return false;
}

bool StepOutput::wholly(const Anchor& a, int row) const {
    return row > a.row || (row == a.row && a.column == 1);
}

int StepOutput::typedRow() const {
    const Anchor a = anchor();
    return a.found ? a.row : 0;
}

int StepOutput::findText(const std::string& text, int* column) const {
    const Anchor a = anchor();
    const ScreenFrame& now = screen_.frame();
    const int count = static_cast<int>(text.size());
    for (int r = a.row; r <= now.rows; ++r) {
        // Cell by cell, so that a column is a screen column even after non-ASCII glyphs.
        for (int c = r == a.row ? a.column : 1; c + count - 1 <= now.columns; ++c) {
            if (now.text(r, c, count) != text || stoodAtTheMark(a, r, c, text)) continue;
            if (column) *column = c;
            return r;
        }
    }
    return 0;
}

int StepOutput::findRow(const std::string& text) const {
    const Anchor a = anchor();
    const auto same = [&](const std::string& row) { return trimRight(row) == text; };
    for (int r = a.row; r <= screen_.rows(); ++r)
        if (wholly(a, r) && same(screen_.rowText(r)) && !rowStoodAtTheMark(a, r, same)) return r;
    return 0;
}

int StepOutput::countRows(const std::string& start) const {
    const Anchor a = anchor();
    const auto starts = [&](const std::string& row) { return row.rfind(start, 0) == 0; };
    int n = 0;
    for (int r = a.row; r <= screen_.rows(); ++r)
        if (wholly(a, r) && starts(screen_.rowText(r)) && !rowStoodAtTheMark(a, r, starts)) ++n;
    return n;
}

bool StepOutput::contains(const std::string& text) const {
    const Anchor a = anchor();
    const ScreenFrame& now = screen_.frame();
    std::string all = now.text(a.row, a.column, now.columns);
    for (int r = a.row + 1; r <= now.rows; ++r) all += now.rowText(r);
    if (all.find(text) == std::string::npos) return false;
    if (a.found) return true;
    std::string below;
    for (int r = mark_.frame.cursor_row + 1; r <= mark_.frame.rows; ++r)
        below += mark_.frame.rowText(r);
    return below.find(text) == std::string::npos;
}

bool StepOutput::promptShown() const {
    const Anchor a = anchor();
    const int r = screen_.cursorRow();
    // Only the prompt row itself needs to be new: the cursor is where the program stands.
    return screen_.cursorColumn() == 2 && trimRight(screen_.rowText(r)) == "*" &&
           (!a.found || r > a.row);
}

bool StepOutput::drawnAt(int row, int column, const std::string& text) const {
    if (screen_.text(row, column, static_cast<int>(text.size())) != text) return false;
    const int count = static_cast<int>(text.size());
    for (int r = row; r <= mark_.frame.rows; ++r)
        if (mark_.frame.text(r, column, count) == text) return false;
    return true;
}

std::string StepOutput::describe() const {
    const Anchor a = anchor();
    std::ostringstream out;
    out << "the step began at row " << mark_.frame.cursor_row << ", column "
        << mark_.frame.cursor_column << " (traffic entry " << mark_.traffic << "); ";
    if (a.found) {
        out << "its row is now row " << a.row << " (scrolled by " << a.shift
            << "), its output begins at column " << a.column;
    } else {
        out << "the rows above it are not on the screen any more (scrolled away or written "
               "over): the whole screen counts, less what stood below the typed row";
    }
    return out.str();
}

}  // namespace orbi::e2e

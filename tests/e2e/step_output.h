#pragma once
// What one step of an end-to-end test brought to the screen: the mark taken before its
// first key and the view of the screen after it.

#include <cstddef>
#include <functional>
#include <string>

#include "terminal_screen.h"

namespace orbi::e2e {

// Where a step began: the screen and the traffic log just before its first key. A step is
// what a test sends between two waits (a command line and its Enter, an answer, one key);
// the start of the console is a step too, on an empty screen.
struct Mark {
    ScreenFrame frame;        // its cursor is where the step's typing began
    std::size_t traffic = 0;  // entries of the traffic log
};

// What a step brought to the screen: the cells from where its typing began to the end of
// the screen, the row it typed on followed as the screen scrolls.
//
// The screen only ever scrolls up, so the typed row is found by where the rows above it at
// the mark have moved to (most of them, when some were written over), and everything from
// there on came after the mark. When they are not found, they scrolled away or the screen
// was written anew, and the whole screen counts, except for text that stood below the
// typed row at the mark and could have been left there. Text that stood at a place at the
// mark never counts there. The view reads the screen as it stands whenever it is asked; it
// refers to the screen and the mark it was made from, so use it at once.
class StepOutput {
public:
    StepOutput(const VtScreen& screen, const Mark& mark) : screen_(screen), mark_(mark) {}

    // The row the step typed on, 0 when it is not found on the screen any more.
    int typedRow() const;
    // First place (in reading order) where `text` stands within one row; its row, 0 if none.
    int findText(const std::string& text, int* column = nullptr) const;
    // First row wholly after the mark whose text, trailing blanks dropped, is `text`; 0 if none.
    int findRow(const std::string& text) const;
    // Rows wholly after the mark whose text starts with `start`.
    int countRows(const std::string& start) const;
    // The text stands in the output, also across the end of a row.
    bool contains(const std::string& text) const;
    // The "*" prompt after the step: the cursor at column 2 of a row holding only "*".
    bool promptShown() const;
    // `text` stands at (row, column) and did not stand at that column at or below that row
    // at the mark: the step drew it there (for screens drawn at fixed places).
    bool drawnAt(int row, int column, const std::string& text) const;
    // The anchor, for failure messages.
    std::string describe() const;

private:
    // The anchor: where on the screen as it stands now the step's output begins. The
    // mark holds the screen and the cursor (the typed row and column) just before the
    // step's first key; since the screen only scrolls up, the typed row is now `shift` rows
    // higher, found by the rows above it at the mark standing `shift` rows higher now
    // (anchor() says how it judges rows written over). Cells from (row, column) on, in
    // reading order, are the step's output; a cell there is compared with the cell
    // `shift` rows lower at the mark to tell what the step drew from what stood there
    // before. Not found: the typed row scrolled away or the screen was drawn anew, and
    // the whole screen counts as output from (1, 1), except text that stood below the
    // typed row at the mark.
    struct Anchor {
        bool found = false;  // the typed row is on the screen
        int row = 1;         // where the output begins
        int column = 1;
        int shift = 0;  // rows scrolled since the mark, when found
    };
    Anchor anchor() const;
    bool stoodAtTheMark(const Anchor& a, int row, int column, const std::string& text) const;
    bool rowStoodAtTheMark(const Anchor& a, int row,
                           const std::function<bool(const std::string&)>& matches) const;
    bool wholly(const Anchor& a, int row) const;

    const VtScreen& screen_;
    const Mark& mark_;
};

}  // namespace orbi::e2e

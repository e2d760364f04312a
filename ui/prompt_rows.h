#pragma once
// The bottom rows of the screen as the dialogs use them: rows 23 and 24 for one-line results
// and warnings, row 25 for prompts; and the three-way confirmation asked after a menu choice.
// Whatever writes in reverse video here sets the normal colours again afterwards.

#include <string_view>

namespace orbi {

class Keyboard;
class TextScreen;

// Column 1 of `row` (23, 24 or 25), then 79 blanks in the current colours; column 80 is not
// written. The cursor is left after the blanks.
void clearScreenRow(TextScreen& screen, int row);

// `text` in reverse video at the cursor, then the normal colours.
void writeReverse(TextScreen& screen, std::string_view text);
// The same from (row, column).
void writeReverseAt(TextScreen& screen, int row, int column, std::string_view text);

enum class Confirmation { Confirm, Reselect, Exit };  // Enter, space, Esc

// "Press <CR> to confirm ,<SPACE> to reselect or <ESC> to exit" at row 25, column 1, in
// reverse video; then keys without echo until Enter, space or Esc arrives.
Confirmation askConfirmation(TextScreen& screen, Keyboard& keyboard);

}  // namespace orbi

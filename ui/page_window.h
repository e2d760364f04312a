#pragma once
// The paging of a numbered list shown in two columns a page at a time, as the device
// selection menus show it: which entries the page on screen holds, the paging prompt and its
// keys, and the check of a typed entry number against the page.

#include <optional>
#include <string>
#include <string_view>

namespace orbi {

class Keyboard;
class TextScreen;

struct PageWindow {
    int page_size = 0;  // entries per page
    int total = 0;      // entries in the list
    int page_count = 0;
    int last_page_count = 0;  // entries on the last page
    int page = 0;             // current page, counted from 0
    int first = 0;            // entries before the current page
    int count_on_page = 0;
    bool has_next = false;
    bool has_previous = false;
    int left_rows = 0;         // entries in the left column: the rows the page occupies
    bool right_short = false;  // the right column holds one entry fewer than the left
};

struct ColumnSplit {
    int left_rows = 0;
    bool right_short = false;
};

// The left column takes the larger half: 19 give 10 and 9, 33 give 17 and 16.
ColumnSplit splitColumns(int count);

// Sets page_count and last_page_count from page_size and total. An empty list is one page
// holding no entry, so that nothing beyond the list is ever shown.
void countPages(PageWindow& w);

// Sets first, count_on_page, has_next, has_previous and the column split for `page`.
void selectPage(PageWindow& w);

// The paging prompt of the page on screen: the menu's own two-way text when pages follow and
// precede it, the one-way texts at either end, none when the list fits one page.
std::optional<std::string> pagePrompt(const PageWindow& w, std::string_view two_way);

// Shows `prompt` at row 25 in reverse video and waits for Enter, "N" or "P" (either case):
// true when "N" or "P" moved to another page; "N" on the last page and "P" on the first are
// ignored like any other key.
bool askPageKey(TextScreen& screen, Keyboard& keyboard, PageWindow& w, std::string_view prompt);

// The paging step of a menu whose page is on screen: true when the operator moved to another
// page (the caller draws it); false when the number entry follows, with row 25 blanked.
bool pageThroughMenu(TextScreen& screen, Keyboard& keyboard, PageWindow& w,
                     std::string_view two_way);

// A menu's entry number as the menus show it: right-aligned in two characters (" 7", "35").
std::string entryNumber(int n);

// A typed entry number (the field's text and its length) when it is one of the numbers on
// the page on screen: one or two characters whose leading decimal number lies between
// first + 1 and first + count_on_page.
std::optional<int> readMenuChoice(std::string_view text, int length, const PageWindow& w);

}  // namespace orbi

// The paging of the two-column menus and the prompt rows, checked against menus worked out
// row by row: which entries each page holds, in which column, and the prompt of each page.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/page_window.h"
#include "ui/prompt_rows.h"
#include "platform/fake/fakes.h"
#include "platform/screen.h"

namespace orbi {
namespace {

// Stands for the caller's own text. pagePrompt returns it unchanged for a page with neighbours on
// both sides, while the one-way prompts are fixed texts.
constexpr const char* kTwoWay = "two-way prompt";

// Fills a window in the order the tests rely on: countPages works from page_size and total, then
// the page is set, and selectPage derives the entries and columns of that page. Pages count from
// 0.
PageWindow windowOf(int page_size, int total, int page = 0) {
    PageWindow w;
    w.page_size = page_size;
    w.total = total;
    countPages(w);
    w.page = page;
    selectPage(w);
    return w;
}

TEST(PagingCountPages, PagesAndTheLastPage) {
    struct Case {
        int page_size, total, pages, last;
    };
    const std::vector<Case> cases = {
        {34, 34, 1, 34}, {34, 35, 2, 1},  {34, 61, 2, 27}, {34, 1, 1, 1}, {32, 64, 2, 32},
        {32, 33, 2, 1},  {32, 61, 2, 29}, {34, 0, 1, 0},  // an empty list: one page without
                                                          // entries, nothing beyond the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " by " + std::to_string(c.page_size));
        PageWindow w;
        w.page_size = c.page_size;
        w.total = c.total;
        countPages(w);
        EXPECT_EQ(w.page_count, c.pages);
        EXPECT_EQ(w.last_page_count, c.last);
    }
}

TEST(PagingSplitColumns, LeftColumnTakesTheLargerHalf) {
    struct Case {
        int count, left;
        bool right_short;
    };
    for (const Case& c : {Case{19, 10, true}, Case{33, 17, true}, Case{34, 17, false},
                          Case{1, 1, true}, Case{2, 1, false}, Case{0, 0, false}}) {
        const ColumnSplit s = splitColumns(c.count);
        EXPECT_EQ(s.left_rows, c.left) << c.count;
        EXPECT_EQ(s.right_short, c.right_short) << c.count;
    }
}

TEST(PagingSelectPage, EntriesOfThePageOnScreen) {
    // `page` and `first` count from 0, so `first` is an index and not the number shown: page 1 of
    // a list by 34 starts at index 34, which is entry 35.
    struct Case {
        const char* what;
        int page_size, total, page;
        int first, count;
        bool has_next, has_previous;
        int left_rows;
        bool right_short;
    };
    // The column values follow from the entries on the page and not from the whole list. Of 61
    // entries the second page holds 27, so its left column has 14 rows and its right one 13.
    const std::vector<Case> cases = {
        {"first of two pages", 34, 35, 0, 0, 34, true, false, 17, false},
        {"entry 35 alone on the second page", 34, 35, 1, 34, 1, false, true, 1, true},
        {"61 manufacturers, second page", 34, 61, 1, 34, 27, false, true, 14, true},
        {"middle of three pages", 32, 70, 1, 32, 32, true, true, 16, false},
        {"a single page", 32, 5, 0, 0, 5, false, false, 3, true},
        {"an empty list", 34, 0, 0, 0, 0, false, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PageWindow w = windowOf(c.page_size, c.total, c.page);
        EXPECT_EQ(w.first, c.first);
        EXPECT_EQ(w.count_on_page, c.count);
        EXPECT_EQ(w.has_next, c.has_next);
        EXPECT_EQ(w.has_previous, c.has_previous);
        EXPECT_EQ(w.left_rows, c.left_rows);
        EXPECT_EQ(w.right_short, c.right_short);
    }
}

TEST(PagingPagePrompt, ByTheNeighbouringPages) {
    struct Case {
        int total, page;
        std::optional<std::string> prompt;
    };
    const std::vector<Case> cases = {
        {70, 1, std::string(kTwoWay)},
        {70, 0, std::string("Press <N> for next page, or <CR> to continue")},
        {70, 2, std::string("Press <P> for previous page, or <CR> to continue")},
        {20, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pagePrompt(windowOf(32, c.total, c.page), kTwoWay), c.prompt)
            << c.total << " entries, page " << c.page;
    }
}

TEST(PagingReadMenuChoice, OnlyNumbersOfThePageOnScreen) {
    struct Case {
        const char* what;
        const char* text;
        int total, page;
        std::optional<int> choice;
    };
    const std::vector<Case> cases = {
        {"seven", "7", 34, 0, 7},
        {"blank and seven", " 7", 34, 0, 7},
        {"zero and seven", "07", 34, 0, 7},
        {"the last on the page", "34", 35, 0, 34},
        {"a letter before a digit reads 0", "A7", 34, 0, std::nullopt},
        {"a digit before a letter", "7A", 34, 0, 7},
        {"three characters", "007", 34, 0, std::nullopt},
        {"nothing typed", "", 34, 0, std::nullopt},
        {"zero", "0", 34, 0, std::nullopt},
        {"a number of the next page", "35", 35, 0, std::nullopt},
        {"entry 35 on its page", "35", 35, 1, 35},
        {"a number of the previous page", "1", 35, 1, std::nullopt},
        {"beyond the list", "36", 35, 1, std::nullopt},
        {"negative", "-1", 34, 0, std::nullopt},
        {"any number in an empty list", "1", 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.text;
        EXPECT_EQ(readMenuChoice(text, static_cast<int>(text.size()),
                                 windowOf(34, c.total, c.page)),
                  c.choice);
    }
}

TEST(PagingReadMenuChoice, LengthOfTheFieldCounts) {
    // After Esc the field keeps its characters with length 0: no choice.
    EXPECT_EQ(readMenuChoice("7", 0, windowOf(34, 34)), std::nullopt);
}

// The keyboard is built on `keys`, so `keys` has to be declared before it.
struct Keys : ::testing::Test {
    TextScreen screen;
    ScriptedKeys keys;
    Keyboard keyboard{keys};
};

TEST_F(Keys, PageKeysMoveOnlyWhereAPageIsThere) {
    struct Case {
        const char* what;
        const char* typed;
        int total, page;
        bool changed;
        int new_page;
    };
    const std::vector<Case> cases = {
        {"N to the next page", "N", 70, 0, true, 1},
        {"n in lower case", "n", 70, 0, true, 1},
        {"P to the previous page", "p", 70, 2, true, 1},
        {"P on the first page waits", "Px\r", 70, 0, false, 0},
        {"N on the last page waits", "NP", 70, 2, true, 1},
        {"Enter stays", "\r", 70, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedKeys script;
        Keyboard board{script};
        script.type(c.typed);
        PageWindow w = windowOf(32, c.total, c.page);
        EXPECT_EQ(askPageKey(screen, board, w, "prompt"), c.changed);
        EXPECT_EQ(w.page, c.new_page);
        EXPECT_TRUE(script.empty()) << "every key typed was read";
    }
}

TEST_F(Keys, PagingPromptOnRow25InReverse) {
    keys.type("\r");
    PageWindow w = windowOf(32, 70, 0);
    screen.locate(25, 1);
    screen.write(std::string(79, 'x'));  // an earlier row 25: blanked first
    EXPECT_FALSE(pageThroughMenu(screen, keyboard, w, kTwoWay));
    EXPECT_EQ(screen.text(25, 1, 79), std::string(79, ' ')) << "blanked for the number entry";
}

TEST_F(Keys, SinglePageGoesStraightToTheNumberEntry) {
    // Five entries fit on one page of 32, so there is nothing to ask. No key is scripted, and row
    // 25 must still be blanked.
    PageWindow w = windowOf(32, 5, 0);
    screen.locate(25, 1);
    screen.write("old");
    EXPECT_FALSE(pageThroughMenu(screen, keyboard, w, kTwoWay)) << "no key is read";
    EXPECT_EQ(screen.text(25, 1, 3), "   ");
}

TEST_F(Keys, ConfirmationByItsThreeKeys) {
    // The three calls share this script. The first passes over x and N and takes the space, the
    // second takes the CR and the third the Esc.
    keys.type("xN \r\x1b");
    EXPECT_EQ(askConfirmation(screen, keyboard), Confirmation::Reselect);
    EXPECT_EQ(askConfirmation(screen, keyboard), Confirmation::Confirm);
    EXPECT_EQ(askConfirmation(screen, keyboard), Confirmation::Exit);
    const std::string prompt = "Press <CR> to confirm ,<SPACE> to reselect or <ESC> to exit";
    // The prompt stays on the screen after the key is taken.
    EXPECT_EQ(screen.text(25, 1, static_cast<int>(prompt.size())), prompt);
    EXPECT_EQ(screen.cell(25, 1).bg, 7) << "reverse video";
    EXPECT_EQ(screen.foreground(), 7) << "normal colours afterwards";
    EXPECT_EQ(screen.background(), 0);
}

TEST_F(Keys, ClearScreenRowLeavesColumn80) {
    // Row 25 cannot hold a character in column 80 (writing it scrolls the screen): there the
    // check is that clearing does not scroll.
    for (int row : {23, 24, 25}) {
        screen.locate(row, 1);
        // 79 characters on row 25 stop short of the column that would scroll. The other rows are
        // filled to column 80, so that the mark left there can be checked.
        screen.write(std::string(row == 25 ? 79 : 80, '#'));
        clearScreenRow(screen, row);
        EXPECT_EQ(screen.text(row, 1, 79), std::string(79, ' ')) << row;
        if (row < 25) {
            EXPECT_EQ(screen.cell(row, 80).ch, '#') << row;
        }
        EXPECT_EQ(screen.row(), row);
        EXPECT_EQ(screen.column(), 80);
    }
    // A scroll would have moved this mark up to row 23 and put the blank end of row 25 in its
    // place.
    EXPECT_EQ(screen.cell(24, 80).ch, '#') << "no scroll after row 25";
}

}  // namespace
}  // namespace orbi

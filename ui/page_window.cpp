/*
 * Works out which slice of a numbered list is on screen, moves it with the operator's keys and
 * checks typed numbers against it, all through one shared PageWindow. countPages has to run before
 * selectPage, which relies on its two results. askPageKey changes only `page`, so selectPage must
 * run again before the new page is drawn or a choice is checked.
 */
#include "ui/page_window.h"

#include "ui/prompt_rows.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "records/decimal.h"

namespace orbi {

namespace {

constexpr int kPromptRow = 25;
constexpr int kLongestChoice = 2;
constexpr const char* kNextOnly = "Press <N> for next page, or <CR> to continue";
constexpr const char* kPreviousOnly = "Press <P> for previous page, or <CR> to continue";

}  // namespace

ColumnSplit splitColumns(int count) {
    if (count % 2 == 0) return ColumnSplit{count / 2, false};
    return ColumnSplit{(count - 1) / 2 + 1, true};
}

void countPages(PageWindow& w) {
    if (w.total <= 0 || w.page_size <= 0) {
        w.page_count = 1;
        w.last_page_count = 0;
        return;
    }
    // With 16 per page, 35 entries divide into 2 remainder 3: three pages, the last holding 3. For
    // 32 the remainder is 0, which means a full last page, hence the 16 put back below.
    w.page_count = w.total / w.page_size;
    w.last_page_count = w.total % w.page_size;
    if (w.last_page_count != 0) ++w.page_count;
    else w.last_page_count = w.page_size;
}

void selectPage(PageWindow& w) {
    w.first = w.page_size * w.page;
    if (w.page_count - 1 > w.page) {
        w.count_on_page = w.page_size;
        w.has_next = true;
    } else {
        w.count_on_page = w.last_page_count;
        w.has_next = false;
    }
    w.has_previous = w.page > 0;
    const ColumnSplit split = splitColumns(w.count_on_page);
    w.left_rows = split.left_rows;
    w.right_short = split.right_short;
}

std::optional<std::string> pagePrompt(const PageWindow& w, std::string_view two_way) {
    if (w.has_next && w.has_previous) return std::string(two_way);
    if (w.has_next) return std::string(kNextOnly);
    if (w.has_previous) return std::string(kPreviousOnly);
    return std::nullopt;
}

bool askPageKey(TextScreen& screen, Keyboard& keyboard, PageWindow& w, std::string_view prompt) {
    clearScreenRow(screen, kPromptRow);
    writeReverseAt(screen, kPromptRow, 1, prompt);
    for (;;) {
        const Key key = keyboard.waitKey();
        if (key.extended) continue;
        if (key.code == keys::kEnter) return false;
        // Testing has_next here and has_previous below keeps `page` between 0 and page_count - 1.
        if ((key.code == 'N' || key.code == 'n') && w.has_next) {
            ++w.page;
            return true;
        }
        if ((key.code == 'P' || key.code == 'p') && w.has_previous) {
            --w.page;
            return true;
        }
    }
}

bool pageThroughMenu(TextScreen& screen, Keyboard& keyboard, PageWindow& w,
                     std::string_view two_way) {
    if (const auto prompt = pagePrompt(w, two_way)) {
        if (askPageKey(screen, keyboard, w, *prompt)) return true;
    }
    clearScreenRow(screen, kPromptRow);
    return false;
}

std::string entryNumber(int n) {
    std::string digits = std::to_string(n);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), ' ');
    return digits;
}

std::optional<int> readMenuChoice(std::string_view text, int length, const PageWindow& w) {
    // Checked before the cast below, where a negative length would turn into a huge one.
    if (length <= 0 || length > kLongestChoice) return std::nullopt;
    const double value = leadingNumber(text.substr(0, static_cast<std::size_t>(length)));
    // With first 32 and 3 entries on the page, 33 to 35 pass. An empty page gives the range 1 to
    // 0, which refuses every number.
    if (value < w.first + 1 || value > w.first + w.count_on_page) return std::nullopt;
    return wholeNumber(value);
}

}  // namespace orbi

#pragma once
// The screen as plain text lines, for a run with no terminal: each screen row that is
// written is handed on once as a line (its characters, blanks at its end dropped), in the
// order the rows are finished. A row counts as finished when the cursor leaves it for
// another row, when it scrolls up from the bottom row, when the screen is cleared, when a
// character written since it was last handed on is about to be written over by another (a
// question row cleared for the next question, a field erased: what stood there is not
// lost), and at the end (finish). A row written again over what was handed on (a field
// rewritten in place, a value redrawn) is so only when it is finished: never part old, part
// new. It
// is handed on only when a cell of it was written since it was last handed on and its text
// differs from the line last handed on for that place: a row drawn again with the same text,
// such as a menu item redrawn in other colours, gives no second line, and progress dots
// written onto a row give one line when the row is finished. Rows that are blank give no
// line (a row blanked, left and written again with its old text gives it again).

#include <array>
#include <bitset>
#include <functional>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace orbi {

class LineRenderer : public Renderer {
public:
    explicit LineRenderer(std::function<void(std::string_view line)> sink)
        : sink_(std::move(sink)) {}

    void present(const TextScreen&) override {}
    void writingCell(const TextScreen& screen, int row, int column, std::uint8_t ch) override;
    void leavingRow(const TextScreen& screen, int row) override { finishRow(screen, row); }
    void scrolling(const TextScreen& screen) override;
    void clearing(const TextScreen& screen) override;

    // Hands on the row the cursor is on, if it is due: at the end of the output.
    void finish(const TextScreen& screen) { finishRow(screen, screen.row()); }

private:
    static std::size_t index(int row) { return static_cast<std::size_t>(row - 1); }
    void finishRow(const TextScreen& screen, int row);

    std::function<void(std::string_view)> sink_;
    std::array<std::string, TextScreen::kRows> shown_{};  // the line last handed on per row
    std::array<bool, TextScreen::kRows> written_{};       // changed since last handed on
    // Per row, the cells written with a character other than a blank since it was handed on.
    std::array<std::bitset<TextScreen::kColumns>, TextScreen::kRows> fresh_{};
};

}  // namespace orbi

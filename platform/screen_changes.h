#pragma once
// The update of a terminal that shows an earlier state of the screen model: the bytes that
// bring it to the model, made from the strings of the terminal's description. Pure code: the
// Linux terminal reads the strings once when it takes the terminal over, hands in the
// expansion of the parameterised ones (terminfo's), and writes the bytes.
//
// Only the cells that changed are written. The cursor goes to each the shortest way the
// description offers: a relative move along the row where the cursor's column is known (one
// column left is a single backspace on most terminals, where the absolute move takes eight
// bytes), else the absolute one. The colours the terminal is left in are carried from one
// update to the next; the normal colours (7 on 0) are the terminal's own, set by a reset
// alone, so an update of cells in them sends no colour sequence. A model scrolled up is
// scrolled on the terminal first, so only the rows that came in are written. The status row
// below the screen is written in the stretches of it whose text changed.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/screen.h"

namespace orbi {

// How a terminal shows the 16 foreground and 8 background colours: as colours (16, or 8 with
// bold for the bright ones), or without colours as reverse video and bold.
enum class TerminalColours { None, Eight, Sixteen };

// The expansion of a parameterised string of the description (`cap`, not empty) with its
// parameters, in the order the description numbers them; empty when it cannot be expanded.
using ExpandParameters = std::string (*)(const std::string& cap,
                                         std::initializer_list<int> parameters);

// The strings of a terminal's description that an update writes (empty: the description has
// none), and the facts about the terminal that decide which.
struct TerminalStrings {
    std::string cup, sgr0, setaf, setab, bold, rev, ind, csr;
    std::string cr, cub1, cuf1, cub, cuf, hpa;  // moves along the row
    ExpandParameters expand = nullptr;
    TerminalColours colours = TerminalColours::None;
    // Automatic margins (am), and the delayed wrap after the last column (xenl). With the
    // first alone, writing the terminal's last cell scrolls it.
    bool am = false;
    bool xenl = false;
    // The terminal takes UTF-8; else a glyph beyond ASCII shows as "?".
    bool utf8 = false;
    // The status row in reverse video alone, without its colours: the user asked for no
    // colour beyond the screen's own (NO_COLOR).
    bool plain_status_row = false;
};

// The terminal's size (at least 25 rows by 80 columns for an update of changed cells).
struct TerminalSize {
    int height = 0;  // rows
    int width = 0;   // columns
};

// The status row's colours: reverse video (as black on light grey; `rev` alone where
// TerminalStrings::plain_status_row).
inline constexpr Cell kStatusRowColours{' ', 0, 7};

using ScreenCells = std::array<Cell, TextScreen::kRows * TextScreen::kColumns>;

// What the terminal is known to show after the bytes written so far.
struct TerminalShows {
    ScreenCells cells{};          // the 80 x 25 screen in its top-left corner
    std::optional<Cell> colours;  // the colours in force (a blank of them); nullopt: not known
    int row = -1;                 // the cursor, 1-based; -1: not known
    int column = -1;
    std::string status;  // the status row below the screen; empty: not known
};

struct ScreenUpdate {
    std::string bytes;    // to be written in this order
    TerminalShows shows;  // the terminal after them
    // The terminal's last cell changed and writing it would scroll the terminal: `bytes` are
    // the cells before it, and the rest is left to a whole redraw (which knows how to fill it).
    bool redraw = false;
};

// The update from `shows` to `model`: the scroll, the changed cells, then the stretches of
// `status_row` that changed (nullopt: the terminal has no row for it), and the cursor to the
// model's. Nothing when nothing changed and the cursor stands at the model's.
ScreenUpdate screenChanges(const TerminalStrings& strings, TerminalSize size,
                           const TextScreen& model, const std::optional<std::string>& status_row,
                           TerminalShows shows);

// The status row alone, between updates of the screen: its changed stretches, then the cursor
// back to (`row`, `column`), the model's as last presented; nothing when the row is as shown.
ScreenUpdate statusChanges(const TerminalStrings& strings, TerminalSize size,
                           const std::optional<std::string>& status_row, int row, int column,
                           TerminalShows shows);

// The sequence that gives a cell its colours (after a reset; none for the normal ones).
std::string colourSequence(const TerminalStrings& strings, const Cell& cell);

// The character a cell's byte shows as: its PC glyph, or "?" for one beyond ASCII when the
// terminal cannot take UTF-8.
char32_t shownGlyph(const TerminalStrings& strings, std::uint8_t ch);

// The rows of `cells` for the terminal's normal screen, once it is given back, with their
// colours: cells in the normal colours take the terminal's own, every other cell its colours
// (reverse video and bold on a terminal without colours). Blanks in the normal colours at the
// end of a row, and the blank rows below the last row with text, are dropped (a cleared
// screen gives nothing); control-code cells give their PC symbols, so nothing printed acts
// on the terminal. Rows end with "\n".
std::string lastScreenText(const TerminalStrings& strings, const ScreenCells& cells);

}  // namespace orbi

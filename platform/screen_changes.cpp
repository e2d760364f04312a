#include "platform/screen_changes.h"

#include <algorithm>

namespace orbi {

namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kColumns = TextScreen::kColumns;

// DOS colour numbers (blue = 1, red = 4) to the terminal's (red = 1, blue = 4).
constexpr std::array<int, 8> kTerminalColour{0, 4, 2, 6, 1, 5, 3, 7};

// A stretch of the status row runs on over a run of unchanged cells up to this long (a
// cursor move costs about as much).
constexpr int kJoin = 8;

std::size_t indexOf(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string expanded(const TerminalStrings& t, const std::string& cap,
                     std::initializer_list<int> parameters) {
    return cap.empty() || t.expand == nullptr ? std::string() : t.expand(cap, parameters);
}

// Writing the terminal's last cell scrolls it: automatic margins without the delayed wrap.
bool lastCellScrolls(const TerminalStrings& t) { return t.am && !t.xenl; }

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// One update being made: the bytes so far, and the terminal as they leave it.
class Update {
public:
    Update(const TerminalStrings& strings, TerminalSize size, TerminalShows shows)
        : t_(strings), size_(size) {
        result_.shows = std::move(shows);
    }

    // When the model scrolled up by some rows since the terminal was written (most of its
    // rows stand that many rows higher), the terminal's rows 1 to 25 are scrolled up as many
    // rows, so only the rows that came in are written.
    void scrollLike(const TextScreen& model) {
        ScreenCells& shown = result_.shows.cells;
        auto sameRow = [&](int model_row, int shown_row) {
            for (int c = 1; c <= kColumns; ++c)
                if (!(model.cell(model_row, c) == shown[indexOf(shown_row, c)])) return false;
            return true;
        };
        auto blankRow = [&](int shown_row) {
            const auto from = shown.begin() + static_cast<std::ptrdiff_t>(indexOf(shown_row, 1));
            return std::all_of(from, from + kColumns,
                               [](const Cell& c) { return c == kNormalCell; });
        };
        int changed_rows = 0;
        for (int r = 1; r <= kRows; ++r) changed_rows += sameRow(r, r) ? 0 : 1;
        if (changed_rows < 3) return;
        int best = 0;
        int best_score = 0;
        for (int k = 1; k < kRows; ++k) {
            int score = 0;
            for (int r = 1; r + k <= kRows; ++r)
                if (!blankRow(r + k) && sameRow(r, r + k)) ++score;
            if (score > best_score) {
                best = k;
                best_score = score;
            }
        }
        // Below the screen the terminal's rows are left alone: the scroll is bounded to the
        // screen's rows there, and put back after.
        const bool taller = size_.height > kRows;
        if (best == 0 || best_score < 2 || t_.ind.empty() || (taller && t_.csr.empty())) return;
        // New rows come in blank in the colours in force: the normal ones.
        setColours(kNormalCell);
        if (taller) {
            out() += expanded(t_, t_.csr, {0, kRows - 1});
            forgetCursor();
        }
        moveTo(kRows, 1);
        for (int i = 0; i < best; ++i) out() += t_.ind;
        if (taller) {
            out() += expanded(t_, t_.csr, {0, size_.height - 1});
            forgetCursor();
        }
        std::copy(shown.begin() + best * kColumns, shown.end(), shown.begin());
        std::fill(shown.end() - best * kColumns, shown.end(), kNormalCell);
    }

    // The cells of the model that differ from those shown; false when the terminal's last
    // cell is among them and writing it would scroll the terminal (the update stops before it).
    bool cells(const TextScreen& model) {
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 1; c <= kColumns; ++c) {
                const Cell& cell = model.cell(r, c);
                Cell& shown = result_.shows.cells[indexOf(r, c)];
                if (shown == cell) continue;
                if (r == size_.height && c == size_.width && lastCellScrolls(t_)) return false;
                shown = cell;
                moveTo(r, c);
                setColours(cell);
                appendUtf8(out(), shownGlyph(t_, cell.ch));
                wroteUpTo(c);
            }
        }
        return true;
    }

    // The status row's stretches whose text changed (all of it where what is shown is not known).
    void status(const std::optional<std::string>& drawn) {
        if (!drawn) return;
        const std::string& row = *drawn;
        std::string& status_shown = result_.shows.status;
        if (row == status_shown) return;
        const std::string shown = status_shown.size() == row.size() ? status_shown : std::string();
        status_shown = row;
        // The last cell of the terminal is left blank where writing it would scroll the screen.
        int width = static_cast<int>(row.size());
        if (size_.height == kRows + 1 && size_.width == kColumns && lastCellScrolls(t_)) --width;
        auto changed = [&](int i) {
            return shown.empty() ||
                   shown[static_cast<std::size_t>(i)] != row[static_cast<std::size_t>(i)];
        };
        // A stretch runs from a changed cell to the last changed cell before a run of
        // unchanged ones longer than kJoin.
        for (int i = 0; i < width;) {
            if (!changed(i)) {
                ++i;
                continue;
            }
            int end = i + 1;
            for (int gap = 0; end + gap < width && gap <= kJoin;) {
                if (changed(end + gap)) {
                    end += gap + 1;
                    gap = 0;
                } else {
                    ++gap;
                }
            }
            moveTo(kRows + 1, i + 1);
            if (t_.plain_status_row) setReverseAlone();
            else setColours(kStatusRowColours);
            out().append(row, static_cast<std::size_t>(i), static_cast<std::size_t>(end - i));
            wroteUpTo(end);
            i = end;
        }
    }

    // The cursor to a cell (1-based), unless it stands there: the shortest of the moves the
    // description offers.
    void moveTo(int row, int column) {
        TerminalShows& s = result_.shows;
        if (s.row == row && s.column == column) return;
        std::string best = expanded(t_, t_.cup, {row - 1, column - 1});
        auto consider = [&best](std::string move) {
            if (!move.empty() && (best.empty() || move.size() < best.size()))
                best = std::move(move);
        };
        if (s.row == row && s.column > 0) {
            const int n = column - s.column;
            if (n < 0) {
                if (!t_.cub1.empty() && -n <= 4) consider(repeated(t_.cub1, -n));
                consider(expanded(t_, t_.cub, {-n}));
                if (column == 1) consider(t_.cr);
            } else {
                // (A description's cuf1 may be a blank, which would write over the cell.)
                if (!t_.cuf1.empty() && static_cast<unsigned char>(t_.cuf1[0]) < 0x20 && n <= 4)
                    consider(repeated(t_.cuf1, n));
                consider(expanded(t_, t_.cuf, {n}));
            }
            consider(expanded(t_, t_.hpa, {column - 1}));
        }
        out() += best;
        s.row = row;
        s.column = column;
    }

    bool wroteSomething() const { return !result_.bytes.empty(); }

    ScreenUpdate finish(bool redraw = false) {
        result_.redraw = redraw;
        if (redraw) result_.shows.colours.reset();
        return std::move(result_);
    }

private:
    std::string& out() { return result_.bytes; }

    void forgetCursor() { result_.shows.row = result_.shows.column = -1; }

    // Where the cursor stands after text written up to `column` of its row: one column on, or,
    // after the last column, waiting for a wrap, where it is, is not known.
    void wroteUpTo(int column) {
        result_.shows.column = column < size_.width ? column + 1 : -1;
        if (column >= size_.width) result_.shows.row = -1;
    }

    // The terminal's colours to those of `cell`: the normal ones by a reset alone.
    void setColours(const Cell& cell) {
        std::optional<Cell>& in_force = result_.shows.colours;
        if (in_force && *in_force == cell.colours()) return;
        if (!in_force || !(*in_force == kNormalCell)) out() += t_.sgr0;
        if (!(cell.colours() == kNormalCell)) out() += colourSequence(t_, cell);
        in_force = cell.colours();
    }

    // Reverse video without colours: no Cell stands for it, so the colours in force are not
    // known after it, and the next cells in colours begin with a reset.
    void setReverseAlone() {
        std::optional<Cell>& in_force = result_.shows.colours;
        if (!in_force || !(*in_force == kNormalCell)) out() += t_.sgr0;
        out() += t_.rev;
        in_force.reset();
    }

    const TerminalStrings& t_;
    TerminalSize size_;
    ScreenUpdate result_;
};

}  // namespace

ScreenUpdate screenChanges(const TerminalStrings& strings, TerminalSize size,
                           const TextScreen& model, const std::optional<std::string>& status_row,
                           TerminalShows shows) {
    Update u(strings, size, std::move(shows));
    u.scrollLike(model);
    if (!u.cells(model)) return u.finish(true);
    u.status(status_row);
    u.moveTo(model.row(), model.column());
    return u.finish();
}

ScreenUpdate statusChanges(const TerminalStrings& strings, TerminalSize size,
                           const std::optional<std::string>& status_row, int row, int column,
                           TerminalShows shows) {
    Update u(strings, size, std::move(shows));
    u.status(status_row);
    if (u.wroteSomething()) u.moveTo(row, column);
    return u.finish();
}

std::string colourSequence(const TerminalStrings& t, const Cell& cell) {
    const int fg = cell.fg & 15;
    const int bg = cell.bg & 7;
    switch (t.colours) {
    case TerminalColours::Sixteen:
        return expanded(t, t.setaf, {kTerminalColour[fg & 7] + (fg >= 8 ? 8 : 0)}) +
               expanded(t, t.setab, {kTerminalColour[bg]});
    case TerminalColours::Eight:
        return (fg >= 8 ? t.bold : std::string()) +
               expanded(t, t.setaf, {kTerminalColour[fg & 7]}) +
               expanded(t, t.setab, {kTerminalColour[bg]});
    case TerminalColours::None: break;
    }
    return (bg != 0 ? t.rev : std::string()) + (fg >= 8 ? t.bold : std::string());
}

char32_t shownGlyph(const TerminalStrings& t, std::uint8_t ch) {
    const char32_t g = pcGlyph(ch);
    if (!t.utf8 && (g < 0x20 || g > 0x7E)) return g == 0x20 ? 0x20 : '?';
    return g;
}

std::string lastScreenText(const TerminalStrings& t, const ScreenCells& cells) {
    std::string out;
    std::size_t written_end = 0;  // length of `out` up to the last row with text
    for (int r = 1; r <= kRows; ++r) {
        const Cell* row = &cells[indexOf(r, 1)];
        int end = kColumns;
        while (end > 0 && row[end - 1] == kNormalCell) --end;
        Cell current = kNormalCell;
        for (int c = 0; c < end; ++c) {
            const Cell& cell = row[c];
            if (!(cell.colours() == current.colours())) {
                out += t.sgr0;
                if (!(cell.colours() == kNormalCell)) out += colourSequence(t, cell);
                current = cell;
            }
            appendUtf8(out, shownGlyph(t, cell.ch));
        }
        if (!(current.colours() == kNormalCell)) out += t.sgr0;
        out += '\n';
        if (end != 0) written_end = out.size();
    }
    out.resize(written_end);
    return out;
}

}  // namespace orbi

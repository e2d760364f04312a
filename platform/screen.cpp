/*
 * Keeps the grid of cells, the cursor and the current colours, and tells an attached renderer of a
 * change just before making it, so the renderer can still read the old cells. write() sorts
 * control bytes from glyphs; a glyph goes through putGlyph() to advance(), which at the end of a
 * row takes the same endLine() path as a line feed, and on the bottom row that leads to
 * scrollUp(). revision_ may rise several times for one change, so only its equality between two
 * looks means anything.
 */
#include "platform/screen.h"

#include <algorithm>

namespace orbi {

void TextScreen::clear() {
    if (renderer_) renderer_->clearing(*this);
    cells_.fill(Cell{' ', fg_, bg_});
    ++revision_;
    // Set directly, not through moveToRow(): the renderer has been told of the clearing and gets
    // no leavingRow() for a row already blanked.
    row_ = 1;
    column_ = 1;
}

void TextScreen::moveToRow(int row) {
    // Called while row_ still holds the old row; a move within the row makes no call.
    if (row != row_ && renderer_) renderer_->leavingRow(*this, row_);
    row_ = row;
}

void TextScreen::locate(int row, int column) {
    const int r = std::clamp(row, 1, kRows);
    const int c = std::clamp(column, 1, kColumns);
    // Compared after clamping and before moveToRow() overwrites row_: locate(30, 90) with the
    // cursor at 25, 80 counts as no change.
    if (r != row_ || c != column_) ++revision_;
    moveToRow(r);
    column_ = c;
}

void TextScreen::setColours(int fg, int bg) {
    // The attribute byte holds 4 bits of foreground and 3 of background.
    fg_ = static_cast<std::uint8_t>(fg & 15);
    // Numbers out of range wrap instead of clamping: background 9 becomes 1. Cells already written
    // keep their colours, so revision_ stays as it is.
    bg_ = static_cast<std::uint8_t>(bg & 7);
}

void TextScreen::write(std::string_view text) {
    // Covers CR and BS, which have no count of their own; a CR at column 1 counts too, though
    // nothing moves.
    if (!text.empty()) ++revision_;
    for (char c : text) {
        auto b = static_cast<std::uint8_t>(c);
        switch (b) {
        case '\r': column_ = 1; break;
        case '\n': endLine(); break;
        case '\b':
            // At column 1 the cursor goes back to the end of the row above, so that an
            // erase sequence also works on a field that wrapped.
            if (column_ > 1) {
                --column_;
            } else if (row_ > 1) {
                // BS, blank, BS from row 5, column 1 goes to row 4, column 80, blanks that cell,
                // wraps to 5, 1 and ends at 4, 80. At row 1, column 1 a BS does nothing.
                moveToRow(row_ - 1);
                column_ = kColumns;
            }
            break;
        default: putGlyph(b); break;
        }
    }
}

void TextScreen::putGlyph(std::uint8_t ch) {
    ++revision_;
    // Must come before the cell is stored and before advance(), which may scroll the row away.
    if (renderer_) renderer_->writingCell(*this, row_, column_, ch);
    cells_[index(row_, column_)] = Cell{ch, fg_, bg_};
    advance();
}

void TextScreen::endLine() {
    ++revision_;
    column_ = 1;
    if (row_ == kRows) {
        // The cursor stays on row 25, so the renderer hears scrolling() here and no leavingRow().
        scrollUp();
    } else {
        moveToRow(row_ + 1);
    }
}

// The wrap is immediate: a glyph written at row 25, column 80 scrolls the screen at once and ends
// up on row 24, with the cursor at 25, 1.
void TextScreen::advance() {
    if (column_ < kColumns) {
        ++column_;
        return;
    }
    endLine();
}

void TextScreen::scrollUp() {
    if (renderer_) renderer_->scrolling(*this);
    std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
    // The new bottom row takes the current colours, as the DOS screen does.
    std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', fg_, bg_});
}

std::string TextScreen::rowText(int row) const { return text(row, 1, kColumns); }

std::string TextScreen::text(int row, int column, int count) const {
    std::string out;
    if (row < 1 || row > kRows || column < 1 || column > kColumns || count <= 0) return out;
    // Cut at the row's end, never running into the next row: column 78 with count 10 gives columns
    // 78 to 80.
    int last = std::min(kColumns, column + count - 1);
    out.reserve(static_cast<std::size_t>(last - column + 1));
    // These are raw PC character bytes, not UTF-8; pcGlyph() gives their code points.
    for (int c = column; c <= last; ++c) out.push_back(static_cast<char>(cell(row, c).ch));
    return out;
}

namespace {

// Code page 437, with the symbols the PC shows for the control codes 1-31 and 127; code 0
// shows as a blank.
constexpr std::array<char32_t, 256> kCodePage437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

}  // namespace

char32_t pcGlyph(std::uint8_t ch) { return kCodePage437[ch]; }

}  // namespace orbi

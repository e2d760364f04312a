#pragma once
// The DOS text screen: 80 columns by 25 rows of cells, each a byte of the PC character set
// with a foreground colour (0-15) and a background colour (0-7). Rows and columns count
// from 1. Writing moves the cursor; the 80th character of a row moves it to the next row,
// and moving below row 25 scrolls the screen up by one row.
//
// TextScreen is the model and is all the program ever writes to. A Renderer shows it on a
// real terminal (platform/linux) when the program is about to wait; tests use the model
// alone.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orbi {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    bool operator==(const Cell&) const = default;
    // A blank in this cell's colours.
    constexpr Cell colours() const { return Cell{' ', fg, bg}; }
};

// A blank in the normal colours (7 on 0): what the screen starts with.
inline constexpr Cell kNormalCell{' ', 7, 0};

class TextScreen;

class Renderer {
public:
    virtual ~Renderer() = default;
    // Brings the terminal up to date with the model (cells, cursor, cursor visibility).
    virtual void present(const TextScreen& screen) = 0;
    // Told as the model changes, for a renderer that follows its rows as text: the cell at
    // (row, column) is about to be written with `ch`; the cursor is about to leave `row` for
    // another; the screen is about to scroll up by one row; the screen is about to be cleared.
    virtual void writingCell(const TextScreen& /*screen*/, int /*row*/, int /*column*/,
                             std::uint8_t /*ch*/) {}
    virtual void leavingRow(const TextScreen& /*screen*/, int /*row*/) {}
    virtual void scrolling(const TextScreen& /*screen*/) {}
    virtual void clearing(const TextScreen& /*screen*/) {}
};

class TextScreen {
public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;

    void setRenderer(Renderer* r) { renderer_ = r; }

    void clear();                      // all cells blank in the current colours, cursor 1,1
    void locate(int row, int column);  // clamped to the screen
    int row() const { return row_; }
    int column() const { return column_; }
    void setColours(int fg, int bg);
    int foreground() const { return fg_; }
    int background() const { return bg_; }
    void normalColours() { setColours(7, 0); }
    void reverseColours() { setColours(0, 7); }
    void setCursorVisible(bool v) {
        if (v != cursor_visible_) ++revision_;
        cursor_visible_ = v;
    }
    bool cursorVisible() const { return cursor_visible_; }

    // Writes text at the cursor. CR moves to column 1, LF to column 1 of the next row
    // (scrolling at the bottom, like endLine), BS one column left (from column 1 to column 80
    // of the row above); every other byte is shown as its PC character. A row scrolled in
    // at the bottom is blank in the current colours.
    void write(std::string_view text);
    // Writes one byte as its PC glyph whatever its code (control codes show as symbols).
    void putGlyph(std::uint8_t ch);
    // Ends the line: column 1 of the next row, scrolling when on row 25.
    void endLine();

    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    // The characters of a row (80 bytes).
    std::string rowText(int row) const;
    // Characters of a row from `column`, `count` of them.
    std::string text(int row, int column, int count) const;

    // Shows the model on the terminal, if one is attached.
    void flush() {
        if (renderer_) renderer_->present(*this);
    }
    // Counts the changes of what the model shows (cells, cursor, cursor visibility): equal
    // counts, nothing to show anew.
    std::uint64_t revision() const { return revision_; }

private:
    static int index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
    void advance();
    void scrollUp();
    void moveToRow(int row);

    std::array<Cell, kRows * kColumns> cells_{};
    int row_ = 1;
    int column_ = 1;
    std::uint8_t fg_ = 7;
    std::uint8_t bg_ = 0;
    bool cursor_visible_ = true;
    std::uint64_t revision_ = 0;
    Renderer* renderer_ = nullptr;
};

// Unicode code point of a byte of the PC character set (code page 437).
char32_t pcGlyph(std::uint8_t ch);

}  // namespace orbi

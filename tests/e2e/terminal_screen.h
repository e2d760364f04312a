#pragma once
// The terminal screen of an end-to-end test: libvterm fed from the pseudo-terminal master,
// read as the frame the last complete update left.

#include <vterm.h>

#include <cstddef>
#include <string>
#include <vector>

namespace orbi::e2e {

// The look of one screen cell. Colours are indexed 0-255, -1 for the terminal's default.
struct CellLook {
    std::string text;  // UTF-8 of the cell's character; " " for a cell never written
    int fg = -1;
    int bg = -1;
    bool reverse = false;
    bool bold = false;
    // Colours as seen, the reverse attribute applied.
    int shownFg() const { return reverse ? bg : fg; }
    int shownBg() const { return reverse ? fg : bg; }
};

// The screen as one complete update left it.
struct ScreenFrame {
    int rows = 0;
    int columns = 0;
    std::vector<CellLook> cells;     // rows x columns, row by row
    std::vector<std::string> texts;  // each row's text
    int cursor_row = 1;
    int cursor_column = 1;
    bool alt_screen = false;

    // The `count` cells from (row, column) as UTF-8; outside the screen, nothing.
    std::string text(int row, int column, int count) const;
    const std::string& rowText(int row) const;
    CellLook cell(int row, int column) const;
    // Every row with its number, and the cursor.
    std::string dump() const;
};

// A byte sequence spotted in a stream that arrives in pieces.
class SequenceWatch {
public:
    explicit SequenceWatch(std::string_view sequence) : sequence_(sequence) {}
    // True when `c` would complete the sequence.
    bool completedBy(char c) const {
        return matched_ + 1 == sequence_.size() && sequence_[matched_] == c;
    }
    // Takes one byte; true when it completed the sequence.
    bool feed(char c);

private:
    std::string_view sequence_;
    std::size_t matched_ = 0;
};

// libvterm over a pseudo-terminal master: bytes from the master go in, encoded keys and
// terminal replies go back to it.
//
// A read of the master may end in the middle of an update of the program's terminal (a
// whole redraw, through ncurses, comes in many small writes, top to bottom; a large update
// of changed cells may come in pieces): rows above the point reached show the new screen,
// rows below it the old one. Everything read from this
// class is therefore the screen as of the last complete update (a "frame"): the program's
// renderer, run with ORBI_MARK_UPDATES set, ends every update with one NUL byte (which
// terminals ignore, and which nothing else it draws contains). Updates that only move the cursor
// change no cell and are taken at once; so is the screen the program left behind when its output
// has ended (takeLive).
class VtScreen {
public:
    VtScreen(int rows, int columns);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void attach(int master_fd) { master_ = master_fd; }
    void feed(const char* bytes, std::size_t n);
    // The emulator's screen as it stands becomes the frame (for the end of the output).
    void takeLive();

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    const ScreenFrame& frame() const { return frame_; }
    // The `count` cells from (row, column) as UTF-8; cells never written read as blanks.
    std::string text(int row, int column, int count) const {
        return frame_.text(row, column, count);
    }
    const std::string& rowText(int row) const { return frame_.rowText(row); }
    CellLook cell(int row, int column) const { return frame_.cell(row, column); }
    int cursorRow() const { return frame_.cursor_row; }
    int cursorColumn() const { return frame_.cursor_column; }
    bool altScreen() const { return frame_.alt_screen; }
    // The rows of the alternate screen as they were when the program left it (empty before).
    const std::vector<std::string>& lastAlternateRows() const { return last_alt_rows_; }

    void unichar(char32_t c);
    void key(VTermKey k);
    // The emulated terminal takes a new size (what a resized window does).
    void resize(int rows, int columns);
    // Every row of the frame with its number, and the cursor; then the emulator's own screen
    // when bytes of an unfinished update have changed it since.
    std::string dump() const;

private:
    static void output(const char* s, std::size_t len, void* user);
    static int setTermProp(VTermProp prop, VTermValue* val, void* user);
    static int damage(VTermRect rect, void* user);
    CellLook liveCell(int row, int column) const;
    ScreenFrame liveFrame() const;
    void takeCursor(ScreenFrame& f) const;  // the cursor and the terminal's modes
    void write(const char* bytes, std::size_t n);

    int rows_;
    int columns_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    bool alt_screen_ = false;
    SequenceWatch leave_{"\x1b[?1049l"};
    SequenceWatch update_end_{std::string_view("", 1)};
    bool changed_since_frame_ = false;  // cells changed by bytes after the last frame
    ScreenFrame frame_;
    std::vector<std::string> last_alt_rows_;
};

// `s` without its trailing blanks.
std::string trimRight(std::string s);

}  // namespace orbi::e2e

/*
 * Bytes from a program go through libvterm, and the screen they paint is copied into a
 * ScreenFrame. VtScreen::feed passes the bytes on, while two SequenceWatch objects tell it where
 * to pause: just before the alternate screen is left, to save its rows, and just after an update
 * mark, to copy the cells. libvterm calls back during this work, which sets alt_screen_ and
 * changed_since_frame_ and sends its replies to the master descriptor. Rows and columns count from
 * 1 here but from 0 in libvterm.
 */
#include "terminal_screen.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>

namespace orbi::e2e {

namespace {

// The value's size picks one to four bytes, six bits in each byte after the first: U+2500 gives E2
// 94 80.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

int colourIndex(const VTermColor& c, bool foreground) {
    // Tested first because libvterm marks a default colour with a flag beside its indexed or RGB
    // type.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return -2;  // an RGB colour: the program never asks for one
}

}  // namespace

// ----------------------------------------------------------------------------------------
// ScreenFrame

std::string ScreenFrame::text(int row, int column, int count) const {
    std::string out;
    // A bad row gives nothing, while columns are clipped: column -1 with count 4 yields columns 1
    // and 2.
    if (row < 1 || row > rows) return out;
    for (int c = std::max(column, 1); c < column + count && c <= columns; ++c)
        out += cell(row, c).text;
    return out;
}

const std::string& ScreenFrame::rowText(int row) const {
    // Static, so that the returned reference outlives the call.
    static const std::string none;
    if (row < 1 || row > rows) return none;
    return texts[static_cast<std::size_t>(row - 1)];
}

CellLook ScreenFrame::cell(int row, int column) const {
    if (row < 1 || row > rows || column < 1 || column > columns) return CellLook{" "};
    return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
}

std::string ScreenFrame::dump() const {
    std::ostringstream out;
    out << "    +" << std::string(static_cast<std::size_t>(columns), '-') << "+\n";
    for (std::size_t r = 0; r < texts.size(); ++r)
        out << std::setw(3) << r + 1 << " |" << texts[r] << "|\n";
    out << "    +" << std::string(static_cast<std::size_t>(columns), '-') << "+\n";
    out << "cursor at row " << cursor_row << ", column " << cursor_column
        << (alt_screen ? " (alternate screen)" : " (main screen)") << "\n";
    return out.str();
}

// ----------------------------------------------------------------------------------------
// SequenceWatch

bool SequenceWatch::feed(char c) {
    // The longest start of the sequence that ends the bytes seen, this one included.
    std::size_t k = std::min(matched_ + 1, sequence_.size());
    // A mismatch falls back to a shorter match instead of zero, as the byte may itself begin the
    // sequence: after ESC [ ? another ESC leaves k at 1. With no match at all k ends at 0.
    for (; k > 0; --k) {
        if (sequence_[k - 1] != c) continue;
        // sequence_[0, k-1) must end the bytes matched so far.
        if (sequence_.substr(0, k - 1) == sequence_.substr(matched_ + 1 - k, k - 1)) break;
    }
    matched_ = k;
    if (matched_ < sequence_.size()) return false;
    matched_ = 0;
    return true;
}

// ----------------------------------------------------------------------------------------
// VtScreen

VtScreen::VtScreen(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this table, so it must outlive the constructor; the instance
    // travels separately as the user pointer.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks cb{};
        cb.settermprop = &VtScreen::setTermProp;
        cb.damage = &VtScreen::damage;
        return cb;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vt_, &VtScreen::output, this);
    // Gives readers a blank frame before any input; the flag is cleared afterwards because the
    // reset itself may report damage.
    frame_ = liveFrame();
    changed_since_frame_ = false;
}

VtScreen::~VtScreen() { vterm_free(vt_); }

void VtScreen::write(const char* bytes, std::size_t n) {
    if (n > 0) vterm_input_write(vt_, bytes, n);
}

void VtScreen::feed(const char* bytes, std::size_t n) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        // The rows of the alternate screen are kept at the moment the program leaves it: the
        // input is split before the last byte of the sequence that switches back.
        if (leave_.completedBy(c)) {
            // All but the last byte goes in, so the emulator still shows the alternate screen and
            // alt_screen_ is current. That last byte stays pending and goes out with the next
            // write.
            write(bytes + from, i - from);
            from = i;
            if (alt_screen_) {
                last_alt_rows_.clear();
                for (int r = 1; r <= rows_; ++r) {
                    std::string row;
                    for (int col = 1; col <= columns_; ++col) row += liveCell(r, col).text;
                    last_alt_rows_.push_back(row);
                }
            }
        }
        // Must come after completedBy, which looks at the state before this byte.
        leave_.feed(c);
        if (update_end_.feed(c)) {
            write(bytes + from, i + 1 - from);
            from = i + 1;
            // Copied only after the mark has been written; when one call holds several updates,
            // the last one's frame remains.
            frame_ = liveFrame();
            changed_since_frame_ = false;
        }
    }
    write(bytes + from, n - from);
    // Pending damage must be reported before the flag is read below.
    vterm_screen_flush_damage(screen_);
    // Only the cursor moved: the cells are those of the frame already.
    if (!changed_since_frame_) takeCursor(frame_);
}

void VtScreen::takeCursor(ScreenFrame& f) const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    f.cursor_row = pos.row + 1;
    f.cursor_column = pos.col + 1;
    f.alt_screen = alt_screen_;
}

void VtScreen::takeLive() {
    vterm_screen_flush_damage(screen_);
    frame_ = liveFrame();
    changed_since_frame_ = false;
}

void VtScreen::output(const char* s, std::size_t len, void* user) {
    auto* self = static_cast<VtScreen*>(user);
    // write may take only part of the reply, hence the loop. Without an attached descriptor, or on
    // an error other than EINTR, the remaining bytes are dropped.
    while (len > 0 && self->master_ >= 0) {
        ssize_t w = ::write(self->master_, s, len);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        s += w;
        len -= static_cast<std::size_t>(w);
    }
}

int VtScreen::setTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<VtScreen*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = val->boolean != 0;
    return 1;
}

int VtScreen::damage(VTermRect, void* user) {
    // The rectangle is not needed, as frames are copied whole.
    static_cast<VtScreen*>(user)->changed_since_frame_ = true;
    return 1;
}

CellLook VtScreen::liveCell(int row, int column) const {
    CellLook look;
    look.text = " ";
    VTermScreenCell c{};
    VTermPos pos{row - 1, column - 1};
    if (!vterm_screen_get_cell(screen_, pos, &c)) return look;
    // Zero marks an empty cell, which keeps the blank. Combining characters after the first are
    // left out.
    if (c.chars[0] != 0) look.text = utf8(c.chars[0]);
    look.fg = colourIndex(c.fg, true);
    look.bg = colourIndex(c.bg, false);
    look.reverse = c.attrs.reverse != 0;
    look.bold = c.attrs.bold != 0;
    return look;
}

ScreenFrame VtScreen::liveFrame() const {
    ScreenFrame f;
    f.rows = rows_;
    f.columns = columns_;
    f.cells.reserve(static_cast<std::size_t>(rows_ * columns_));
    for (int r = 1; r <= rows_; ++r) {
        std::string text;
        for (int c = 1; c <= columns_; ++c) {
            f.cells.push_back(liveCell(r, c));
            // Cells hold UTF-8, so a byte offset in a row's text need not equal its column.
            text += f.cells.back().text;
        }
        f.texts.push_back(std::move(text));
    }
    takeCursor(f);
    return f;
}

// The encoded key leaves through output(), so it needs an attached descriptor.
void VtScreen::unichar(char32_t c) { vterm_keyboard_unichar(vt_, c, VTERM_MOD_NONE); }
void VtScreen::key(VTermKey k) { vterm_keyboard_key(vt_, k, VTERM_MOD_NONE); }

void VtScreen::resize(int rows, int columns) {
    // frame_ keeps its old size until the next frame is taken, while rows() and columns() change
    // at once.
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    vterm_screen_flush_damage(screen_);
}

std::string VtScreen::dump() const {
    std::string out = frame_.dump();
    if (changed_since_frame_) {
        out += "--- the emulator's screen, with bytes of an update not finished yet ---\n";
        out += liveFrame().dump();
    }
    return out;
}


std::string trimRight(std::string s) {
    // For an empty or all-blank string the search gives npos, and adding 1 wraps to 0, so
    // everything is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace orbi::e2e

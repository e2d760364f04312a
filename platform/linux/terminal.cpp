#include "platform/linux/terminal.h"
#include "platform/linux/fd_write.h"
#include "platform/linux/status_row.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <ncursesw/curses.h>

#include "platform/failure.h"

namespace orbi {

std::string terminalCapability(const char* name) {
    const char* s = ::tigetstr(const_cast<char*>(name));
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    return s;
}

namespace {

// What the crash handler needs, prepared while the terminal is taken over: a handler may
// only use static storage and async-signal-safe calls (tcsetattr, write).
struct CrashRestore {
    volatile sig_atomic_t armed = 0;
    int in_fd = -1;
    int out_fd = -1;
    termios saved{};
    char sequence[256] = {};   // leave the alternate screen, normal attributes, cursor on
    std::size_t length = 0;
};
CrashRestore g_crash;
constexpr std::array<int, 7> kCrashSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};
std::array<struct sigaction, kCrashSignals.size()> g_crash_previous{};

extern "C" void onCrash(int sig) {
    if (g_crash.armed) {
        g_crash.armed = 0;
        ::tcsetattr(g_crash.in_fd, TCSANOW, &g_crash.saved);
        std::size_t done = 0;
        while (done < g_crash.length) {
            const ssize_t n = ::write(g_crash.out_fd, g_crash.sequence + done, g_crash.length - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    // The handler that was there before (the default, or a sanitizer's) takes the signal
    // when this one returns.
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
        if (kCrashSignals[i] == sig) ::sigaction(sig, &g_crash_previous[i], nullptr);
    ::raise(sig);
}

void appendCapability(const char* name) {
    const std::string s = terminalCapability(name);
    if (g_crash.length + s.size() >= sizeof g_crash.sequence) return;
    std::memcpy(g_crash.sequence + g_crash.length, s.data(), s.size());
    g_crash.length += s.size();
}

void armCrashRestore(int in_fd, int out_fd, const termios& saved) {
    g_crash.in_fd = in_fd;
    g_crash.out_fd = out_fd;
    g_crash.saved = saved;
    g_crash.length = 0;
    appendCapability("rmcup");
    appendCapability("sgr0");
    appendCapability("cnorm");
    struct sigaction sa {};
    sa.sa_handler = onCrash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
        ::sigaction(kCrashSignals[i], &sa, &g_crash_previous[i]);
    g_crash.armed = 1;
}

void disarmCrashRestore() {
    g_crash.armed = 0;
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i)
        ::sigaction(kCrashSignals[i], &g_crash_previous[i], nullptr);
}

bool utf8Locale() {
    const char* cs = ::nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// The PC glyphs need a UTF-8 character type; the user's own comes first.
bool chooseUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    if (utf8Locale()) return true;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, name) && utf8Locale()) return true;
    }
    std::setlocale(LC_CTYPE, "");
    return false;
}

// DOS colour numbers (blue = 1, red = 4) to curses colour numbers (red = 1, blue = 4).
// The status row's colours: reverse video.
constexpr Cell kStatusColours{' ', 0, 7};

constexpr std::array<short, 8> kCursesColour{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

std::string tooSmall(int columns, int rows) {
    return "The terminal is too small: this program needs at least 80 columns and 25 rows, "
           "and this terminal has " + std::to_string(columns) + " columns and " +
           std::to_string(rows) + " rows.";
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

std::string unknownType(const std::string& type) {
    const char* t = type.empty() ? std::getenv("TERM") : type.c_str();
    return std::string("Cannot use the terminal type \"") + (t ? t : "") +
           "\"; set TERM to the type of this terminal.";
}

// `cap` with one parameter; empty when the description has no such string.
std::string withParameter(const std::string& cap, int n) {
    const char* s = cap.empty() ? nullptr : ::tiparm(cap.c_str(), n);
    return s ? std::string(s) : std::string();
}

std::string withParameterPair(const std::string& cap, int a, int b) {
    const char* s = cap.empty() ? nullptr : ::tiparm(cap.c_str(), a, b);
    return s ? std::string(s) : std::string();
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

std::optional<std::string> terminalRefusal(int in_fd, int out_fd, const std::string& type) {
    if (!::isatty(in_fd) || !::isatty(out_fd))
        return "This program needs a terminal for its input and output.";
    // A small terminal is refused before anything is drawn on it.
    winsize ws{};
    if (::ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row != 0 && ws.ws_col != 0 &&
        (ws.ws_row < TextScreen::kRows || ws.ws_col < TextScreen::kColumns))
        return tooSmall(ws.ws_col, ws.ws_row);
    if (!terminalDescriptionFound(type, out_fd)) return unknownType(type);
    return std::nullopt;
}

LinuxTerminal::LinuxTerminal(int in_fd, int out_fd, std::string type)
    : in_fd_(in_fd), out_fd_(out_fd) {
    if (const char* v = std::getenv("ORBI_MARK_UPDATES"); v && *v) update_end_.assign(1, '\0');
    if (const std::optional<std::string> why = terminalRefusal(in_fd_, out_fd_, type))
        throw std::runtime_error(*why);
    if (::tcgetattr(in_fd_, &saved_) != 0)
        throw std::runtime_error(std::string("Cannot read the terminal's settings: ") +
                                 std::strerror(errno));

    utf8_ = chooseUtf8Locale();
    const int in_copy = ::fcntl(in_fd_, F_DUPFD_CLOEXEC, 3);
    const int out_copy = ::fcntl(out_fd_, F_DUPFD_CLOEXEC, 3);
    in_file_ = in_copy >= 0 ? ::fdopen(in_copy, "r") : nullptr;
    out_file_ = out_copy >= 0 ? ::fdopen(out_copy, "w") : nullptr;
    if (!in_file_ || !out_file_) {
        if (in_file_) std::fclose(in_file_); else if (in_copy >= 0) ::close(in_copy);
        if (out_file_) std::fclose(out_file_); else if (out_copy >= 0) ::close(out_copy);
        throw std::runtime_error("Cannot take over the terminal.");
    }
    screen_ = ::newterm(type.empty() ? nullptr : type.c_str(), out_file_, in_file_);
    if (!screen_) {
        std::fclose(in_file_);
        std::fclose(out_file_);
        throw std::runtime_error(unknownType(type));
    }
    ::set_term(screen_);
    // Automatic margins without the delayed wrap: writing the last cell scrolls the terminal.
    last_cell_scrolls_ = ::tigetflag(const_cast<char*>("am")) > 0 &&
                         ::tigetflag(const_cast<char*>("xenl")) <= 0;
    caps_ = Capabilities{terminalCapability("cup"),  terminalCapability("sgr0"),
                         terminalCapability("setaf"), terminalCapability("setab"),
                         terminalCapability("bold"), terminalCapability("rev"),
                         terminalCapability("ind"),  terminalCapability("csr"),
                         terminalCapability("cr"),   terminalCapability("cub1"),
                         terminalCapability("cuf1"), terminalCapability("cub"),
                         terminalCapability("cuf"),  terminalCapability("hpa")};
    if (LINES < TextScreen::kRows || COLS < TextScreen::kColumns) {
        const std::string msg = tooSmall(COLS, LINES);
        releaseCurses();
        throw std::runtime_error(msg);
    }
    armCrashRestore(in_fd_, out_fd_, saved_);

    ::raw();
    ::nonl();
    ::noecho();
    ::typeahead(-1);   // draw everything even while keys wait
    setUpColours();
    // Cells beyond the 80 x 25 of a bigger terminal are cleared once and left alone.
    ::wbkgdset(stdscr, ' ' | static_cast<chtype>(styleOf(Cell{}).attributes) |
                           static_cast<chtype>(COLOR_PAIR(styleOf(Cell{}).pair)));
    ::werase(stdscr);
    ::wnoutrefresh(stdscr);
    openWindow();
    lines_ = LINES;
    columns_ = COLS;
    signals_.setWindowChangeHandler([this] { windowChanged(); });
    signals_.setStopHandler([this] { stopped(); });
}

// Stopped from outside: the terminal in its normal mode (and off the alternate screen) while
// the process is stopped, the whole screen drawn again when it goes on.
void LinuxTerminal::stopped() {
    const bool was_suspended = suspended_;
    suspend();
    ::raise(SIGSTOP);
    if (was_suspended) return;
    resume();
    windowChanged();
    if (shown_ && window_) draw();
}

void LinuxTerminal::openWindow() {
    window_ = ::newwin(TextScreen::kRows, TextScreen::kColumns, 0, 0);
    ::keypad(window_, FALSE);
    ::meta(window_, TRUE);
    ::intrflush(window_, FALSE);
    ::scrollok(window_, FALSE);
}

// A terminal smaller than the screen shows one line that says so; the model is still kept
// (present goes on copying it into shadow_), and the whole of it is drawn when the terminal
// is big enough again.
void LinuxTerminal::windowChanged() {
    if (suspended_ || !screen_) return;
    winsize ws{};
    if (::ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row == lines_ && ws.ws_col == columns_) return;
    lines_ = ws.ws_row;
    columns_ = ws.ws_col;
    if (window_) ::delwin(window_);
    window_ = nullptr;
    ::resizeterm(lines_, columns_);
    if (status_row_) status_row_->forget();
    status_shown_.clear();
    synced_ = false;
    cursor_state_ = -1;
    ::werase(stdscr);
    ::clearok(curscr, TRUE);
    if (lines_ < TextScreen::kRows || columns_ < TextScreen::kColumns) {
        const std::string line = "Terminal too small: needs 80x25 (" + std::to_string(columns_) +
                                 "x" + std::to_string(lines_) + ")";
        mvwaddnstr(stdscr, 0, 0, line.c_str(), columns_);
        ::wnoutrefresh(stdscr);
        update();
        return;
    }
    ::wnoutrefresh(stdscr);
    openWindow();
    if (shown_) draw();
}

LinuxTerminal::~LinuxTerminal() {
    // Made while the terminal's description is loaded, which gives the attribute sequences.
    const std::string last = shown_ && screen_ ? lastScreenText() : std::string();
    if (screen_) {
        if (!suspended_) {
            normalColours();
            ::curs_set(1);
        }
        releaseCurses();   // ends curses and puts the modes back
    }
    disarmCrashRestore();
    writeAllBytes(out_fd_, last);
}

void LinuxTerminal::releaseCurses() {
    if (window_) ::delwin(window_);
    window_ = nullptr;
    ::endwin();
    ::delscreen(screen_);
    screen_ = nullptr;
    std::fclose(in_file_);
    std::fclose(out_file_);
    in_file_ = out_file_ = nullptr;
    ::tcsetattr(in_fd_, TCSADRAIN, &saved_);
}

// The rows for the normal screen, with their colours: cells in the normal colours (7 on 0)
// take the terminal's own, every other cell its colours as drawn (or reverse video and bold
// on a terminal without colours). Blanks in the normal colours at the end of a row, and the
// blank rows below the last row with text, are dropped (a cleared screen prints nothing);
// control-code cells give their PC symbols, so nothing printed acts on the terminal.
std::string LinuxTerminal::lastScreenText() const {
    const std::string& normal = caps_.sgr0;
    std::string out;
    std::size_t written_end = 0;   // length of `out` up to the last row with text
    for (int r = 0; r < TextScreen::kRows; ++r) {
        const Cell* row = &shadow_[static_cast<std::size_t>(r * TextScreen::kColumns)];
        int end = TextScreen::kColumns;
        while (end > 0 && row[end - 1] == Cell{' ', 7, 0}) --end;
        Cell current{' ', 7, 0};
        for (int c = 0; c < end; ++c) {
            const Cell& cell = row[c];
            if (cell.fg != current.fg || cell.bg != current.bg) {
                out += normal;
                if (cell.fg != 7 || cell.bg != 0) out += attributeSequence(cell);
                current = cell;
            }
            appendUtf8(out, glyphOf(cell.ch));
        }
        if (current.fg != 7 || current.bg != 0) out += normal;
        out += '\n';
        if (end != 0) written_end = out.size();
    }
    out.resize(written_end);
    return out;
}

// The sequence that gives a cell its colours, from the terminal's description.
std::string LinuxTerminal::attributeSequence(const Cell& cell) const {
    const int fg = cell.fg & 15;
    const int bg = cell.bg & 7;
    switch (colour_mode_) {
    case ColourMode::Sixteen:
        return withParameter(caps_.setaf, kCursesColour[fg & 7] + (fg >= 8 ? 8 : 0)) +
               withParameter(caps_.setab, kCursesColour[bg]);
    case ColourMode::Eight:
        return (fg >= 8 ? caps_.bold : std::string()) + withParameter(caps_.setaf, kCursesColour[fg & 7]) +
               withParameter(caps_.setab, kCursesColour[bg]);
    case ColourMode::None:
        break;
    }
    return (bg != 0 ? caps_.rev : std::string()) + (fg >= 8 ? caps_.bold : std::string());
}

// The character a cell shows: its PC glyph, or "?" for one beyond ASCII when the terminal
// cannot take UTF-8.
char32_t LinuxTerminal::glyphOf(std::uint8_t ch) const {
    const char32_t g = pcGlyph(ch);
    if (!utf8_ && (g < 0x20 || g > 0x7E)) return g == 0x20 ? 0x20 : '?';
    return g;
}

// The normal colours (7 on 0) are the terminal's own (pair 0 after use_default_colors), as
// on the last screen left after the end: most cells are in them, and a cell in the
// terminal's own colours needs no colour sequence, so an update of such cells sends none.
void LinuxTerminal::setUpColours() {
    if (!::has_colors() || ::start_color() != OK) {
        colour_mode_ = ColourMode::None;
        return;
    }
    ::use_default_colors();
    if (COLORS >= 16 && COLOR_PAIRS >= 1 + 8 * 16) {
        colour_mode_ = ColourMode::Sixteen;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg) {
                const short pair = pairOf(fg, bg);
                if (pair == 0) continue;
                ::init_pair(pair, static_cast<short>(kCursesColour[fg & 7] + (fg >= 8 ? 8 : 0)),
                            kCursesColour[bg]);
            }
        return;
    }
    colour_mode_ = ColourMode::Eight;
    spare_pair_zero_ = COLOR_PAIRS < 1 + 8 * 8;
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg) {
            const short pair = pairOf(fg, bg);
            if (pair == 0) continue;
            ::init_pair(pair, kCursesColour[fg], kCursesColour[bg]);
        }
}

// The colour pair of a foreground (0-15) and background (0-7); 0 for the normal colours.
// With only 64 pairs (eight colours), 0 on 0 takes the number 7 on 0 leaves free.
short LinuxTerminal::pairOf(int fg, int bg) const {
    if (fg == 7 && bg == 0) return 0;
    if (colour_mode_ == ColourMode::Sixteen) return static_cast<short>(1 + bg * 16 + fg);
    const int f = fg & 7;
    if (spare_pair_zero_ && f == 0 && bg == 0) return 7;
    return static_cast<short>((spare_pair_zero_ ? 0 : 1) + bg * 8 + f);
}

LinuxTerminal::Style LinuxTerminal::styleOf(const Cell& c) const {
    Style s;
    const int fg = c.fg & 15;
    const int bg = c.bg & 7;
    switch (colour_mode_) {
    case ColourMode::Sixteen:
        s.pair = pairOf(fg, bg);
        break;
    case ColourMode::Eight:
        s.pair = pairOf(fg & 7, bg);
        if (fg >= 8) s.attributes |= A_BOLD;
        break;
    case ColourMode::None:
        if (bg != 0) s.attributes |= A_REVERSE;
        if (fg >= 8) s.attributes |= A_BOLD;
        break;
    }
    return s;
}

void LinuxTerminal::present(const TextScreen& screen) {
    if (suspended_ || !screen_) return;
    // A resize while no wait ran.
    if (takeWindowChange()) windowChanged();
    const bool all = !synced_ || !shown_;
    // Nothing changed since the terminal was brought up to date: nothing to write.
    if (!all && screen.revision() == presented_revision_ && &screen == presented_screen_) return;
    presented_revision_ = screen.revision();
    presented_screen_ = &screen;
    if (!all && window_) {
        presentChanges(screen);
        return;
    }
    for (int r = 1; r <= TextScreen::kRows; ++r) {
        for (int c = 1; c <= TextScreen::kColumns; ++c) {
            const Cell& cell = screen.cell(r, c);
            shadow_[static_cast<std::size_t>((r - 1) * TextScreen::kColumns + (c - 1))] = cell;
            if (window_) drawCell(r, c, cell);
        }
    }
    shown_ = true;
    cursor_row_ = screen.row();
    cursor_column_ = screen.column();
    cursor_visible_ = screen.cursorVisible();
    if (window_) finishDrawing();
}

// An update of a terminal that shows shadow_: the cells that changed, written straight from
// the terminal's description with the colours the terminal is left in carried from one
// update to the next (ncurses would put them back to normal after each, and set them again
// for the next: an echoed key of a reverse-video field would cost some twenty bytes instead
// of one). A model scrolled up is scrolled on the terminal first. Whatever ncurses itself
// draws later (a whole redraw after a resize or a stop) starts from a cleared screen.
void LinuxTerminal::presentChanges(const TextScreen& screen) {
    std::string out;
    scrollLike(screen, out);
    for (int r = 1; r <= TextScreen::kRows; ++r) {
        for (int c = 1; c <= TextScreen::kColumns; ++c) {
            const Cell& cell = screen.cell(r, c);
            Cell& old = shadow_[static_cast<std::size_t>((r - 1) * TextScreen::kColumns + (c - 1))];
            if (old == cell) continue;
            // The last cell of a terminal that scrolls when it is written is left to a whole
            // redraw by ncurses, which knows how to fill it.
            if (r == lines_ && c == columns_ && last_cell_scrolls_) {
                writeAllBytes(::fileno(out_file_), out);
                synced_ = false;
                term_colours_.reset();
                ::clearok(curscr, TRUE);
                present(screen);
                return;
            }
            old = cell;
            moveTo(r, c, out);
            setColours(cell, out);
            appendUtf8(out, glyphOf(cell.ch));
            wroteUpTo(c);
        }
    }
    statusChanges(out);
    cursor_row_ = screen.row();
    cursor_column_ = screen.column();
    cursor_visible_ = screen.cursorVisible();
    moveTo(cursor_row_, cursor_column_, out);
    if (out.empty() && cursor_state_ == cursorWanted()) return;
    out += update_end_;
    writeAllBytes(::fileno(out_file_), out);
    showCursor();
}

// The status row within an update of changed cells: written straight as the cells are, only
// the stretches of it whose text changed (or the title, on a terminal without the row). The
// status row's own window gets the same text, for the whole redraws ncurses makes from a
// cleared screen.
void LinuxTerminal::statusChanges(std::string& out) {
    if (!status_row_) return;
    const std::optional<std::string> drawn = refreshStatusRow();
    if (!drawn) return;
    const std::string& row = *drawn;
    if (row == status_shown_) return;
    const std::string shown = status_shown_.size() == row.size() ? status_shown_ : std::string();
    status_shown_ = row;
    // The last cell of the terminal is left blank where writing it would scroll the screen.
    int width = static_cast<int>(row.size());
    if (lines_ == TextScreen::kRows + 1 && columns_ == TextScreen::kColumns && last_cell_scrolls_)
        --width;
    // A stretch runs from a changed cell to the last changed cell before a run of unchanged
    // ones longer than a cursor move costs.
    constexpr int kJoin = 8;
    auto changed = [&](int i) {
        return shown.empty() || shown[static_cast<std::size_t>(i)] != row[static_cast<std::size_t>(i)];
    };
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
        moveTo(TextScreen::kRows + 1, i + 1, out);
        setColours(kStatusColours, out);
        out.append(row, static_cast<std::size_t>(i), static_cast<std::size_t>(end - i));
        wroteUpTo(end);
        i = end;
    }
}

// The terminal has a row below the screen for the status row (else the title takes it).
// The status row's own window (or the title) brought up to date, in the row's colours; the
// row's cells, or nothing where the terminal has no row for it.
std::optional<std::string> LinuxTerminal::refreshStatusRow() {
    const Style style = styleOf(kStatusColours);
    return status_row_->refresh(lines_, columns_, style.attributes, style.pair, out_fd_);
}

// The terminal's cursor after text written up to `column` of its row: one column on, or, after
// the last column, waiting for a wrap, where it is, is not known.
void LinuxTerminal::wroteUpTo(int column) {
    term_column_ = column < columns_ ? column + 1 : -1;
    if (column >= columns_) term_row_ = -1;
}

// The curs_set value for the model's cursor: very visible, or hidden.
int LinuxTerminal::cursorWanted() const { return cursor_visible_ ? 2 : 0; }

// The terminal's cursor shown or hidden as the model's, unless it is so already; a terminal
// without a very visible cursor shows its normal one.
void LinuxTerminal::showCursor() {
    const int want = cursorWanted();
    if (want == cursor_state_) return;
    if (::curs_set(want) == ERR && want == 2) ::curs_set(1);
    cursor_state_ = want;
}

// The cursor to a cell of the screen (1-based), unless it stands there: the shortest of the
// moves the description offers, a relative one along the row where the cursor's column is
// known (one column left is a single backspace on most terminals, where the absolute move
// takes eight bytes), else the absolute one.
void LinuxTerminal::moveTo(int row, int column, std::string& out) {
    if (term_row_ == row && term_column_ == column) return;
    std::string best = withParameterPair(caps_.cup, row - 1, column - 1);
    auto consider = [&best](std::string move) {
        if (!move.empty() && (best.empty() || move.size() < best.size())) best = std::move(move);
    };
    if (term_row_ == row && term_column_ > 0) {
        const int n = column - term_column_;
        if (n < 0) {
            if (!caps_.cub1.empty() && -n <= 4) consider(repeated(caps_.cub1, -n));
            consider(withParameter(caps_.cub, -n));
            if (column == 1) consider(caps_.cr);
        } else {
            // (A description's cuf1 may be a blank, which would write over the cell.)
            if (!caps_.cuf1.empty() && static_cast<unsigned char>(caps_.cuf1[0]) < 0x20 && n <= 4)
                consider(repeated(caps_.cuf1, n));
            consider(withParameter(caps_.cuf, n));
        }
        consider(withParameter(caps_.hpa, column - 1));
    }
    out += best;
    term_row_ = row;
    term_column_ = column;
}

// The terminal's colours to those of `cell`: the normal ones by a reset alone.
void LinuxTerminal::setColours(const Cell& cell, std::string& out) {
    const Cell colours{' ', cell.fg, cell.bg};
    if (term_colours_ && *term_colours_ == colours) return;
    const bool normal = cell.fg == 7 && cell.bg == 0;
    if (!term_colours_ || !(*term_colours_ == Cell{' ', 7, 0})) out += caps_.sgr0;
    if (!normal) out += attributeSequence(cell);
    term_colours_ = colours;
}

// When the model scrolled up by some rows since shadow_ (most of its rows stand that many
// rows higher), the terminal's rows 1 to 25 are scrolled up as many rows, so only the rows
// that came in are drawn.
void LinuxTerminal::scrollLike(const TextScreen& screen, std::string& out) {
    constexpr int kRows = TextScreen::kRows;
    constexpr int kColumns = TextScreen::kColumns;
    auto shadowRow = [&](int r) { return &shadow_[static_cast<std::size_t>((r - 1) * kColumns)]; };
    auto sameRow = [&](int model_row, int shadow_row) {
        const Cell* old = shadowRow(shadow_row);
        for (int c = 1; c <= kColumns; ++c)
            if (!(screen.cell(model_row, c) == old[c - 1])) return false;
        return true;
    };
    auto blankRow = [&](int shadow_row) {
        const Cell* old = shadowRow(shadow_row);
        return std::all_of(old, old + kColumns, [](const Cell& c) { return c == Cell{' ', 7, 0}; });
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
    const std::string& ind = caps_.ind;
    const std::string& csr = caps_.csr;
    if (best == 0 || best_score < 2 || ind.empty() || (lines_ > kRows && csr.empty())) return;
    // New rows come in blank in the colours in force: the normal ones.
    setColours(Cell{}, out);
    if (lines_ > kRows) {
        if (const char* s = ::tiparm(csr.c_str(), 0, kRows - 1)) out += s;
        term_row_ = term_column_ = -1;
    }
    moveTo(kRows, 1, out);
    for (int i = 0; i < best; ++i) out += ind;
    if (lines_ > kRows) {
        if (const char* s = ::tiparm(csr.c_str(), 0, lines_ - 1)) out += s;
        term_row_ = term_column_ = -1;
    }
    std::copy(shadow_.begin() + best * kColumns, shadow_.end(), shadow_.begin());
    std::fill(shadow_.end() - best * kColumns, shadow_.end(), Cell{' ', 7, 0});
}

// Every cell of shadow_, then the cursor.
void LinuxTerminal::draw() {
    for (int r = 1; r <= TextScreen::kRows; ++r)
        for (int c = 1; c <= TextScreen::kColumns; ++c)
            drawCell(r, c, shadow_[static_cast<std::size_t>((r - 1) * TextScreen::kColumns + (c - 1))]);
    finishDrawing();
}

void LinuxTerminal::drawCell(int row, int column, const Cell& cell) {
    const Style st = styleOf(cell);
    wchar_t text[2] = {static_cast<wchar_t>(glyphOf(cell.ch)), 0};
    cchar_t cc{};
    ::setcchar(&cc, text, static_cast<attr_t>(st.attributes), st.pair, nullptr);
    // Draws without moving the cursor, so the bottom-right cell scrolls nothing.
    mvwadd_wchnstr(window_, row - 1, column - 1, &cc, 1);
}

void LinuxTerminal::finishDrawing() {
    ::wmove(window_, cursor_row_ - 1, cursor_column_ - 1);
    showCursor();
    const std::optional<std::string> status = status_row_ ? refreshStatusRow() : std::nullopt;
    ::wnoutrefresh(window_);
    update();
    synced_ = true;
    status_shown_ = status.value_or(std::string());
    // ncurses leaves the colours normal and the cursor at the model's.
    term_colours_ = Cell{};
    term_row_ = cursor_row_;
    term_column_ = cursor_column_;
}

// The terminal's colours back to normal, where ncurses believes them to be, before it ends
// or gives the terminal back.
void LinuxTerminal::normalColours() {
    if (term_colours_ && *term_colours_ == Cell{}) return;
    writeAllBytes(::fileno(out_file_), caps_.sgr0);
    term_colours_ = Cell{};
}

void LinuxTerminal::update() {
    ::doupdate();
    ::fflush(out_file_);
    if (!update_end_.empty()) writeAllBytes(::fileno(out_file_), update_end_);
}

std::optional<std::uint8_t> LinuxTerminal::readByte(Millis timeout) {
    if (input_pos_ < input_len_) return input_[input_pos_++];
    const bool forever = timeout.count() < 0;
    const auto deadline = std::chrono::steady_clock::now() + (forever ? Millis{0} : timeout);
    for (;;) {
        Millis left{-1};
        if (!forever) {
            left = std::chrono::ceil<Millis>(deadline - std::chrono::steady_clock::now());
            if (left.count() < 0) left = Millis{0};
        }
        pollfd p{in_fd_, POLLIN, 0};
        const int r = pollOrTerminate(&p, 1, left);
        if (r == 0) return std::nullopt;
        if (r < 0) throw std::runtime_error(std::string("Cannot wait for the keyboard: ") +
                                            std::strerror(errno));
        const ssize_t n = ::read(in_fd_, input_.data(), input_.size());
        if (n > 0) {
            input_len_ = static_cast<std::size_t>(n);
            input_pos_ = 1;
            return input_[0];
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // The terminal is gone (end of input, or EIO after a hang-up).
        throw TerminationRequested{SIGHUP};
    }
}

std::vector<KeySequence> LinuxTerminal::keySequences() const {
    if (!screen_) return {};
    return describedKeys([](const char* name) { return terminalCapability(name); });
}

void LinuxTerminal::setStatusRow(StatusRow* row) {
    if (status_row_ && status_row_ != row && screen_) status_row_->forget();
    status_row_ = row;
}

// New figures between updates of the screen: the status row alone, the cursor put back.
void LinuxTerminal::presentStatus() {
    if (suspended_ || !screen_ || !window_ || !shown_ || !synced_) return;
    std::string out;
    statusChanges(out);
    if (out.empty()) return;
    moveTo(cursor_row_, cursor_column_, out);
    out += update_end_;
    writeAllBytes(::fileno(out_file_), out);
}

void LinuxTerminal::suspend() {
    if (suspended_ || !screen_) return;
    normalColours();
    ::curs_set(1);
    ::endwin();
    ::tcsetattr(in_fd_, TCSADRAIN, &saved_);
    suspended_ = true;
    cursor_state_ = -1;
}

void LinuxTerminal::resume() {
    if (!suspended_) return;
    suspended_ = false;
    synced_ = false;
    ::reset_prog_mode();
    ::clearok(curscr, TRUE);
}

}  // namespace orbi

#include "platform/linux/terminal.h"
#include "platform/linux/fd_write.h"
#include "platform/linux/status_row.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>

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
    char sequence[256] = {};  // leave the alternate screen, normal attributes, cursor on
    std::size_t length = 0;
};
CrashRestore g_crash;
constexpr std::array<int, 7> kCrashSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE,
                                           SIGABRT, SIGSYS, SIGTRAP};
std::array<struct sigaction, kCrashSignals.size()> g_crash_previous{};

extern "C" void onCrash(int sig) {
    if (g_crash.armed) {
        g_crash.armed = 0;
        ::tcsetattr(g_crash.in_fd, TCSANOW, &g_crash.saved);
        std::size_t done = 0;
        while (done < g_crash.length) {
            const ssize_t n =
                ::write(g_crash.out_fd, g_crash.sequence + done, g_crash.length - done);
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
constexpr std::array<short, 8> kCursesColour{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

std::string tooSmall(int columns, int rows) {
    return "The terminal is too small: this program needs at least 80 columns and 25 rows, "
           "and this terminal has " +
           std::to_string(columns) + " columns and " + std::to_string(rows) + " rows.";
}

std::string unknownType(const std::string& type) {
    const char* t = type.empty() ? std::getenv("TERM") : type.c_str();
    return std::string("Cannot use the terminal type \"") + (t ? t : "") +
           "\"; set TERM to the type of this terminal.";
}

}  // namespace

std::string expandWithTerminfo(const std::string& cap, std::initializer_list<int> parameters) {
    const int* p = parameters.begin();
    const char* s = nullptr;
    if (cap.empty()) return {};
    if (parameters.size() == 1) s = ::tiparm(cap.c_str(), p[0]);
    if (parameters.size() == 2) s = ::tiparm(cap.c_str(), p[0], p[1]);
    return s ? std::string(s) : std::string();
}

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

    strings_.utf8 = chooseUtf8Locale();
    // NO_COLOR set to anything but empty: no colour added beyond the screen's own.
    if (const char* v = std::getenv("NO_COLOR"); v && *v) strings_.plain_status_row = true;
    const int in_copy = ::fcntl(in_fd_, F_DUPFD_CLOEXEC, 3);
    const int out_copy = ::fcntl(out_fd_, F_DUPFD_CLOEXEC, 3);
    in_file_ = in_copy >= 0 ? ::fdopen(in_copy, "r") : nullptr;
    out_file_ = out_copy >= 0 ? ::fdopen(out_copy, "w") : nullptr;
    if (!in_file_ || !out_file_) {
        if (in_file_) std::fclose(in_file_);
        else if (in_copy >= 0) ::close(in_copy);
        if (out_file_) std::fclose(out_file_);
        else if (out_copy >= 0) ::close(out_copy);
        throw std::runtime_error("Cannot take over the terminal.");
    }
    screen_ = ::newterm(type.empty() ? nullptr : type.c_str(), out_file_, in_file_);
    if (!screen_) {
        std::fclose(in_file_);
        std::fclose(out_file_);
        throw std::runtime_error(unknownType(type));
    }
    ::set_term(screen_);
    readTerminalStrings();
    if (LINES < TextScreen::kRows || COLS < TextScreen::kColumns) {
        const std::string msg = tooSmall(COLS, LINES);
        releaseCurses();
        throw std::runtime_error(msg);
    }
    armCrashRestore(in_fd_, out_fd_, saved_);

    ::raw();
    ::nonl();
    ::noecho();
    ::typeahead(-1);  // draw everything even while keys wait
    setUpColours();
    // Cells beyond the 80 x 25 of a bigger terminal are cleared once and left alone.
    ::wbkgdset(stdscr, ' ' | static_cast<chtype>(styleOf(kNormalCell).attributes) |
                           static_cast<chtype>(COLOR_PAIR(styleOf(kNormalCell).pair)));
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
// (present goes on copying it into shows_), and the whole of it is drawn when the terminal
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
    shows_.status.clear();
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
    const std::string last =
        shown_ && screen_ ? lastScreenText(strings_, shows_.cells) : std::string();
    if (screen_) {
        if (!suspended_) {
            normalColours();
            ::curs_set(1);
        }
        releaseCurses();  // ends curses and puts the modes back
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

// The strings and flags of the description that updates are written with, read once.
void LinuxTerminal::readTerminalStrings() {
    strings_.cup = terminalCapability("cup");
    strings_.sgr0 = terminalCapability("sgr0");
    strings_.setaf = terminalCapability("setaf");
    strings_.setab = terminalCapability("setab");
    strings_.bold = terminalCapability("bold");
    strings_.rev = terminalCapability("rev");
    strings_.ind = terminalCapability("ind");
    strings_.csr = terminalCapability("csr");
    strings_.cr = terminalCapability("cr");
    strings_.cub1 = terminalCapability("cub1");
    strings_.cuf1 = terminalCapability("cuf1");
    strings_.cub = terminalCapability("cub");
    strings_.cuf = terminalCapability("cuf");
    strings_.hpa = terminalCapability("hpa");
    strings_.expand = expandWithTerminfo;
    strings_.am = ::tigetflag(const_cast<char*>("am")) > 0;
    strings_.xenl = ::tigetflag(const_cast<char*>("xenl")) > 0;
}

// The normal colours (7 on 0) are the terminal's own (pair 0 after use_default_colors), as
// on the last screen left after the end: most cells are in them, and a cell in the
// terminal's own colours needs no colour sequence, so an update of such cells sends none.
void LinuxTerminal::setUpColours() {
    if (!::has_colors() || ::start_color() != OK) {
        strings_.colours = TerminalColours::None;
        return;
    }
    ::use_default_colors();
    if (COLORS >= 16 && COLOR_PAIRS >= 1 + 8 * 16) {
        strings_.colours = TerminalColours::Sixteen;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg) {
                const short pair = pairOf(fg, bg);
                if (pair == 0) continue;
                ::init_pair(pair, static_cast<short>(kCursesColour[fg & 7] + (fg >= 8 ? 8 : 0)),
                            kCursesColour[bg]);
            }
        return;
    }
    strings_.colours = TerminalColours::Eight;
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
    if (strings_.colours == TerminalColours::Sixteen) return static_cast<short>(1 + bg * 16 + fg);
    const int f = fg & 7;
    if (spare_pair_zero_ && f == 0 && bg == 0) return 7;
    return static_cast<short>((spare_pair_zero_ ? 0 : 1) + bg * 8 + f);
}

LinuxTerminal::Style LinuxTerminal::styleOf(const Cell& c) const {
    Style s;
    const int fg = c.fg & 15;
    const int bg = c.bg & 7;
    switch (strings_.colours) {
    case TerminalColours::Sixteen: s.pair = pairOf(fg, bg); break;
    case TerminalColours::Eight:
        s.pair = pairOf(fg & 7, bg);
        if (fg >= 8) s.attributes |= A_BOLD;
        break;
    case TerminalColours::None:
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
            shows_.cells[static_cast<std::size_t>((r - 1) * TextScreen::kColumns + (c - 1))] = cell;
            if (window_) drawCell(r, c, cell);
        }
    }
    shown_ = true;
    cursor_row_ = screen.row();
    cursor_column_ = screen.column();
    cursor_visible_ = screen.cursorVisible();
    if (window_) finishDrawing();
}

// An update of a terminal that shows shows_: the changes (screenChanges) written straight,
// the colours the terminal is left in carried from one update to the next (ncurses would put
// them back to normal after each, and set them again for the next: an echoed key of a
// reverse-video field would cost some twenty bytes instead of one). The status row's own
// window gets the row's text too, for the whole redraws ncurses makes from a cleared screen;
// whatever ncurses draws starts from a cleared screen.
void LinuxTerminal::presentChanges(const TextScreen& screen) {
    const std::optional<std::string> status = status_row_ ? refreshStatusRow() : std::nullopt;
    ScreenUpdate u =
        screenChanges(strings_, TerminalSize{lines_, columns_}, screen, status, std::move(shows_));
    shows_ = std::move(u.shows);
    if (u.redraw) {
        writeAllBytes(::fileno(out_file_), u.bytes);
        synced_ = false;
        ::clearok(curscr, TRUE);
        present(screen);
        return;
    }
    cursor_row_ = screen.row();
    cursor_column_ = screen.column();
    cursor_visible_ = screen.cursorVisible();
    if (u.bytes.empty() && cursor_state_ == cursorWanted()) return;
    writeAllBytes(::fileno(out_file_), u.bytes + update_end_);
    showCursor();
}

// The terminal has a row below the screen for the status row (else the title takes it).
// The status row's own window (or the title) brought up to date, in the row's colours; the
// row's cells, or nothing where the terminal has no row for it.
std::optional<std::string> LinuxTerminal::refreshStatusRow() {
    const Style style =
        strings_.plain_status_row ? Style{A_REVERSE, 0} : styleOf(kStatusRowColours);
    return status_row_->refresh(lines_, columns_, style.attributes, style.pair, out_fd_);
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

// Every cell of shows_, then the cursor.
void LinuxTerminal::draw() {
    for (int r = 1; r <= TextScreen::kRows; ++r)
        for (int c = 1; c <= TextScreen::kColumns; ++c)
            drawCell(
                r, c,
                shows_.cells[static_cast<std::size_t>((r - 1) * TextScreen::kColumns + (c - 1))]);
    finishDrawing();
}

void LinuxTerminal::drawCell(int row, int column, const Cell& cell) {
    const Style st = styleOf(cell);
    wchar_t text[2] = {static_cast<wchar_t>(shownGlyph(strings_, cell.ch)), 0};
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
    shows_.status = status.value_or(std::string());
    // ncurses leaves the colours normal and the cursor at the model's.
    shows_.colours = kNormalCell;
    shows_.row = cursor_row_;
    shows_.column = cursor_column_;
}

// The terminal's colours back to normal, where ncurses believes them to be, before it ends
// or gives the terminal back.
void LinuxTerminal::normalColours() {
    if (shows_.colours && *shows_.colours == kNormalCell) return;
    writeAllBytes(::fileno(out_file_), strings_.sgr0);
    shows_.colours = kNormalCell;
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
        if (r < 0)
            throw std::runtime_error(std::string("Cannot wait for the keyboard: ") +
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
    if (suspended_ || !screen_ || !window_ || !shown_ || !synced_ || !status_row_) return;
    ScreenUpdate u = statusChanges(strings_, TerminalSize{lines_, columns_}, refreshStatusRow(),
                                   cursor_row_, cursor_column_, std::move(shows_));
    shows_ = std::move(u.shows);
    if (u.bytes.empty()) return;
    writeAllBytes(::fileno(out_file_), u.bytes + update_end_);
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

/*
 * Keeps one line of status text current, either in a curses window just under the screen or, where
 * the terminal has no room for that, in the terminal's title. New figures are stored and the
 * terminal is asked to present them; it calls back into refresh, which composes the text and
 * compares it with what was last drawn or titled, so unchanged text is not sent again. The
 * terminal must outlive the object, whose destructor still calls it.
 */
#include "platform/linux/status_row.h"

#include <ncursesw/curses.h>

#include <array>

#include "platform/linux/fd_write.h"
#include "platform/linux/terminal.h"
#include "platform/screen.h"

namespace orbi {

namespace {

// The row is 80 cells wide, under the screen it belongs to.
constexpr int kRowWidth = TextScreen::kColumns;

}  // namespace

StatusRow::StatusRow(LinuxTerminal& terminal, std::function<LineFacts()> facts,
                     std::string idle_title)
    : terminal_(terminal), facts_(std::move(facts)), idle_title_(std::move(idle_title)) {
    terminal_.setStatusRow(this);
}

StatusRow::~StatusRow() { terminal_.setStatusRow(nullptr); }

void StatusRow::show(const ProgressFigures& figures) {
    figures_ = figures;
    // The figures are stored first because this call can come straight back into refresh, which
    // reads them; if the terminal cannot draw now, a later refresh picks them up.
    terminal_.presentStatus();
}

std::string StatusRow::text() const {
    std::string row = figures_.kind != ProgressFigures::Kind::None
                          ? progressText(figures_, kRowWidth)
                      : facts_ ? lineFactsText(facts_(), kRowWidth)
                               : std::string();
    // Cuts as well as pads, so the loop in refresh can index every cell.
    row.resize(kRowWidth, ' ');
    for (char& ch : row)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F)
            ch = '?';
    return row;
}

void StatusRow::forget() {
    if (window_) ::delwin(window_);
    window_ = nullptr;
    drawn_valid_ = false;
}

std::optional<std::string> StatusRow::refresh(int lines, int columns, unsigned attributes,
                                              short pair, int out_fd) {
    // With 26 lines the window sits at zero-based row 25; with 25 the title branch runs.
    if (lines > TextScreen::kRows && columns >= kRowWidth) {
        if (titled_) setTitle(idle_title_, out_fd);
        titled_ = false;
        std::string row = text();
        if (!window_) {
            window_ = ::newwin(1, kRowWidth, TextScreen::kRows, 0);
            drawn_valid_ = false;
            // The caller still gets the cells, and the next refresh tries to make the window
            // again.
            if (!window_) return row;
        }
        if (drawn_valid_ && row == drawn_) return row;
        std::array<cchar_t, kRowWidth> cells{};
        for (int c = 0; c < kRowWidth; ++c) {
            wchar_t glyph[2] = {static_cast<wchar_t>(row[static_cast<std::size_t>(c)]), 0};
            ::setcchar(&cells[static_cast<std::size_t>(c)], glyph, static_cast<attr_t>(attributes),
                       pair, nullptr);
        }
        // Drawn without moving the window's cursor, so its last cell scrolls nothing.
        mvwadd_wchnstr(window_, 0, 0, cells.data(), kRowWidth);
        ::wnoutrefresh(window_);
        drawn_ = row;
        drawn_valid_ = true;
        return row;
    }
    // No row for it: the progress alone goes to the title, where there is one.
    forget();
    const std::string progress = progressText(figures_, kRowWidth);
    if (progress.empty()) {
        if (titled_) setTitle(idle_title_, out_fd);
        titled_ = false;
        return std::nullopt;
    }
    if (titled_ && progress == title_) return std::nullopt;
    setTitle(progress, out_fd);
    title_ = progress;
    titled_ = true;
    return std::nullopt;
}

void StatusRow::setTitle(const std::string& text, int out_fd) {
    const std::string to = terminalCapability("tsl");
    const std::string from = terminalCapability("fsl");
    // Without both strings the title could not be opened and closed, so nothing is sent.
    if (to.empty() || from.empty()) return;
    const char* start = ::tiparm(to.c_str(), 0);
    if (!start) return;
    std::string bytes = start;
    // A control byte such as ESC in the text would otherwise break into the title sequence.
    for (const char ch : text) bytes.push_back(ch >= 0x20 && ch < 0x7F ? ch : '?');
    bytes += from;
    // A title that cannot be written is no failure of the console.
    static_cast<void>(writeAllBytes(out_fd, bytes));
}

}  // namespace orbi

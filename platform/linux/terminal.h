#pragma once
// The user's terminal as the DOS screen and keyboard. The constructor takes the terminal over
// (ncursesw, raw mode, no echo, colours) and the destructor gives it back in its normal mode
// with the last screen left visible on it, printed with its colours. The screen model is drawn into
// the top-left 80 x 25 cells; a smaller terminal is refused at the start, and while the terminal is
// made smaller later it shows one line saying so instead (the model is drawn again, whole, when it
// is big enough). Keyboard bytes are read straight from the terminal, not through ncurses, and
// decoded by KeyDecoder.
//
// While the object lives the termination signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// ..., see TerminationSignals) end every blocking wait of the platform with
// TerminationRequested, and a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS,
// SIGTRAP) puts the terminal's modes back before the program dies of it. One LinuxTerminal
// per process.
//
// ORBI_MARK_UPDATES (any value but empty) ends every update with one NUL byte, which
// terminals ignore: a program that reads the output (the emulator of a test) knows by it that
// an update is whole.

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/linux/signals.h"
#include "platform/screen.h"
#include "platform/screen_changes.h"

struct screen;
typedef struct screen SCREEN;
struct _win_st;
typedef struct _win_st WINDOW;

namespace orbi {

class StatusRow;  // platform/linux/status_row.h

// A string capability of the terminal description in use (the one a LinuxTerminal loaded);
// empty when it has none.
std::string terminalCapability(const char* name);
// A parameterised string of a description expanded by terminfo (tiparm); the expansion the
// terminal's updates are made with (TerminalStrings::expand).
std::string expandWithTerminfo(const std::string& cap, std::initializer_list<int> parameters);

// Why the terminal on `in_fd` and `out_fd` cannot be used, in the words LinuxTerminal's
// constructor refuses it with: not a terminal, smaller than 80 columns by 25 rows, or of a
// type (`type`, empty for $TERM) without a description; nullopt when it passes. Takes
// nothing over, so a program can refuse its start before it makes any file.
std::optional<std::string> terminalRefusal(int in_fd = STDIN_FILENO, int out_fd = STDOUT_FILENO,
                                           const std::string& type = {});
// Whether the description of the terminal type `type` (empty for $TERM) is found for the
// terminal on `fd`; it is loaded and let go again (newterm loads its own).
bool terminalDescriptionFound(const std::string& type, int fd);

class LinuxTerminal final : public Renderer, public KeySource {
public:
    // `in_fd`, `out_fd`: the terminal (normally standard input and output). `type`: the
    // terminal type, empty for $TERM. Throws std::runtime_error when the terminal cannot be
    // used: not a terminal, an unknown type, or smaller than 80 columns by 25 rows (the
    // message says so and gives the size it has).
    explicit LinuxTerminal(int in_fd = STDIN_FILENO, int out_fd = STDOUT_FILENO,
                           std::string type = {});
    ~LinuxTerminal() override;
    LinuxTerminal(const LinuxTerminal&) = delete;
    LinuxTerminal& operator=(const LinuxTerminal&) = delete;

    // Draws the cells that changed since the last call, then the cursor.
    void present(const TextScreen& screen) override;
    // One byte typed; waits at most `timeout` (kForever: no limit). Throws
    // TerminationRequested on a termination signal, or (as SIGHUP) when the terminal closes.
    std::optional<std::uint8_t> readByte(Millis timeout) override;

    // The sequences the terminal's keys send, by its description (see describedKeys).
    std::vector<KeySequence> keySequences() const;

    // Gives the terminal back in its normal mode (before another program is started in this
    // one's place, see ExecStarter); resume() takes it again and redraws everything on the
    // next present().
    void suspend();
    void resume();

    // The row below the screen (or the title) that `row` keeps, drawn with every update from
    // now on; nullptr: none (the one there was gives up its window).
    void setStatusRow(StatusRow* row);
    // Draws the status row now, when its text has changed (the screen stays as presented).
    void presentStatus();

private:
    struct Style {
        unsigned attributes = 0;
        short pair = 0;
    };
    Style styleOf(const Cell& c) const;
    short pairOf(int fg, int bg) const;
    void openWindow();
    void windowChanged();
    void stopped();
    void draw();
    void drawCell(int row, int column, const Cell& cell);
    void finishDrawing();
    void update();
    void presentChanges(const TextScreen& screen);
    int cursorWanted() const;
    void showCursor();
    std::optional<std::string> refreshStatusRow();
    void normalColours();
    void readTerminalStrings();
    void setUpColours();
    void releaseCurses();

    TerminationSignals signals_;  // first: ncurses leaves handled signals alone
    int in_fd_;
    int out_fd_;
    termios saved_{};
    FILE* in_file_ = nullptr;
    FILE* out_file_ = nullptr;
    SCREEN* screen_ = nullptr;
    WINDOW* window_ = nullptr;
    bool spare_pair_zero_ = false;  // only 64 pairs: 0 on 0 uses pair 0
    // The strings of the terminal's description that updates write, read once when it is
    // taken over, with the colours and the locale it is used in.
    TerminalStrings strings_;
    // Written at the end of every update: one NUL (the padding character terminals ignore)
    // when ORBI_MARK_UPDATES is set, for a program that reads the output (an emulator in a
    // test) and must know when an update is whole; else nothing.
    std::string update_end_;
    bool suspended_ = false;
    bool shown_ = false;   // shows_.cells holds the model as last presented
    bool synced_ = false;  // the terminal shows shows_
    int lines_ = 0;        // the terminal's size as ncurses knows it
    int columns_ = 0;
    int cursor_row_ = 1;  // the model's cursor as last presented
    int cursor_column_ = 1;
    bool cursor_visible_ = true;
    int cursor_state_ = -1;                 // last curs_set value
    std::uint64_t presented_revision_ = 0;  // of the model as last presented
    const TextScreen* presented_screen_ = nullptr;
    StatusRow* status_row_ = nullptr;
    // The terminal as this object last left it: the screen's cells, the colours, the cursor
    // and the status row.
    TerminalShows shows_;
    std::array<std::uint8_t, 256> input_{};
    std::size_t input_pos_ = 0;
    std::size_t input_len_ = 0;
};

}  // namespace orbi

#pragma once
// The console's status row: on a terminal of 26 rows or more, the row below the 80 x 25
// screen, in reverse video. It says what the line is (lineFactsText of the facts its owner
// gives, read anew each time the screen is presented) and, while a transfer or a long
// operation runs, how far it is (progressText). A terminal of exactly 25 rows has no row
// for it: the progress goes to the terminal's title there, when its description has one
// (tsl/fsl), and nowhere else.
//
// LinuxTerminal draws it as part of every update (it calls refresh); show() draws the new
// figures at once. The status row is handed to the terminal for its own life.

#include <functional>
#include <optional>
#include <string>

#include "platform/progress.h"

struct _win_st;
typedef struct _win_st WINDOW;

namespace orbi {

class LinuxTerminal;

class StatusRow final : public ProgressSink {
public:
    // `facts`: what the line is, asked for at each update. `idle_title`: the title put back
    // when a progress shown in the title has ended.
    StatusRow(LinuxTerminal& terminal, std::function<LineFacts()> facts, std::string idle_title);
    ~StatusRow() override;
    StatusRow(const StatusRow&) = delete;
    StatusRow& operator=(const StatusRow&) = delete;

    void show(const ProgressFigures& figures) override;

    // For LinuxTerminal. Brings the row (or the title) up to date for a terminal of `lines`
    // rows and `columns` columns, its cells drawn with `attributes` and colour pair `pair`
    // (the terminal's reverse video); the window is left for the terminal's doupdate.
    // `out_fd` takes the title. Returns the row's cells as text() gives them, or nothing
    // where the terminal has no row for it.
    std::optional<std::string> refresh(int lines, int columns, unsigned attributes, short pair,
                                       int out_fd);
    // The terminal changed its size or was taken over anew: the row is made and drawn again.
    void forget();

    // The row as its 80 cells show it now: blanks to the end, '?' for a byte that is no
    // printable ASCII character.
    std::string text() const;

private:
    void setTitle(const std::string& text, int out_fd);

    LinuxTerminal& terminal_;
    std::function<LineFacts()> facts_;
    std::string idle_title_;
    ProgressFigures figures_;
    WINDOW* window_ = nullptr;
    std::string drawn_;  // the row as last drawn into window_
    bool drawn_valid_ = false;
    std::string title_;    // the progress as last put into the title
    bool titled_ = false;  // a progress is in the title
};

}  // namespace orbi

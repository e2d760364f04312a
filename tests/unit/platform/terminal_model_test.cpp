// The terminal shows exactly the model: a long run of writes, colours, moves, scrolls and
// clears, presented now and then, and after each present the renderer's output, read by a
// terminal emulator (libvterm), holds every cell of the model, in its colours, and the
// cursor where the model has it.

#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <random>
#include <string>

#include "platform/linux/terminal.h"

namespace orbi {
namespace {

// Curses colour numbers of the DOS colours 0-7 (blue is 1 on DOS, 4 on the terminal).
constexpr std::array<int, 8> kTerminalColour{0, 4, 2, 6, 1, 5, 3, 7};

// Wraps one libvterm instance, 80 columns wide. cell() takes the model's one-based rows and
// columns, while cursor() hands back libvterm's zero-based position.
class Emulator {
public:
    explicit Emulator(int rows) {
        vt_ = vterm_new(rows, 80);
        // Glyphs are compared by code point, so a multi-byte character has to be decoded as UTF-8
        // to land in one cell.
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        // Lets the screen layer follow a switch to the alternate buffer, should the output ask for
        // one.
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
        return c;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

private:
    // Owned here and freed by the destructor; screen_ is a part of it and is not freed separately.
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

// Reads what the master has, up to `mark` (written behind the program's output), without it.
std::string readUpTo(int master, const std::string& mark, std::string& held) {
    // The deadline ends the wait if the mark does not arrive, so a lost mark cannot hang the run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (held.find(mark) == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[8192];
        const ssize_t n = ::read(master, buf, sizeof buf);
        // A read may end in the middle of the mark, so the search runs over everything held and
        // not over one buffer.
        if (n > 0) held.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t at = held.find(mark);
    // After a timeout the bytes stay in `held` and the caller gets an empty string.
    if (at == std::string::npos) return {};
    std::string out = held.substr(0, at);
    // With "abc#MARK3#de" held, at is 3 and the mark 7 long: "abc" is returned, 10 characters go,
    // and "de" waits for the next call.
    held.erase(0, at + mark.size());
    return out;
}

::testing::AssertionResult showsTheModel(const Emulator& vt, const TextScreen& model) {
    for (int r = 1; r <= TextScreen::kRows; ++r) {
        for (int c = 1; c <= TextScreen::kColumns; ++c) {
            const Cell& want = model.cell(r, c);
            const VTermScreenCell got = vt.cell(r, c);
            // libvterm reports 0 for a cell with nothing in it, which looks the same as the
            // model's blank.
            const char32_t shown = got.chars[0] == 0 ? U' ' : got.chars[0];
            // A cell in normal colours must use the terminal's own defaults; an explicit white on
            // black would fail here.
            const bool normal = want.colours() == kNormalCell;
            // Foreground 12 is 8 + 4: entry 4 of the table is 1, and the bright half adds 8, so
            // index 9 is expected.
            const bool fg_ok = normal ? VTERM_COLOR_IS_DEFAULT_FG(&got.fg)
                                      : !VTERM_COLOR_IS_DEFAULT_FG(&got.fg) &&
                                            VTERM_COLOR_IS_INDEXED(&got.fg) &&
                                            got.fg.indexed.idx == kTerminalColour[want.fg & 7] +
                                                                      (want.fg >= 8 ? 8 : 0);
            const bool bg_ok = normal ? VTERM_COLOR_IS_DEFAULT_BG(&got.bg)
                                      : !VTERM_COLOR_IS_DEFAULT_BG(&got.bg) &&
                                            VTERM_COLOR_IS_INDEXED(&got.bg) &&
                                            got.bg.indexed.idx == kTerminalColour[want.bg];
            // The reverse attribute is refused because it would swap the colours on display while
            // fg and bg still compared equal.
            if (shown != pcGlyph(want.ch) || !fg_ok || !bg_ok || got.attrs.reverse)
                return ::testing::AssertionFailure()
                       << "cell " << r << "," << c << ": the model has '" << want.ch << "' "
                       << int(want.fg) << " on " << int(want.bg)
                       << ", the terminal shows code point " << static_cast<unsigned>(shown)
                       << " in colours " << got.fg.indexed.idx << " on " << got.bg.indexed.idx
                       << "; model row: " << model.rowText(r);
        }
    }
    const VTermPos pos = vt.cursor();
    if (pos.row + 1 != model.row() || pos.col + 1 != model.column())
        return ::testing::AssertionFailure()
               << "cursor at " << pos.row + 1 << "," << pos.col + 1 << ", the model's at "
               << model.row() << "," << model.column();
    return ::testing::AssertionSuccess();
}

// On a terminal of 25 rows, and on a taller one (whose rows below the screen a scroll must
// leave alone).
class LinuxTerminalModel : public ::testing::TestWithParam<int> {};

TEST_P(LinuxTerminalModel, TheTerminalShowsExactlyTheModelAfterEveryPresent) {
    const int rows = GetParam();
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = static_cast<unsigned short>(rows);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    {
        // The inner block destroys the terminal while its descriptor is still open; slave is
        // closed only afterwards.
        TextScreen screen;
        LinuxTerminal terminal(slave, slave, "xterm-256color");
        screen.setRenderer(&terminal);
        Emulator vt(rows);
        std::string held;
        // The fixed seed repeats the same run, so a step named in a failure can be reached again.
        std::mt19937 random(743);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        for (int step = 0; step < 400; ++step) {
            // Draws 6 to 9 fall to the default, so about four steps in ten write text.
            switch (pick(10)) {
            case 0: screen.locate(1 + pick(25), 1 + pick(80)); break;
            case 1: screen.setColours(pick(16), pick(8)); break;
            case 2: screen.normalColours(); break;
            case 3: screen.reverseColours(); break;
            case 4:
                screen.locate(25, 1 + pick(80));
                screen.endLine();  // scrolls
                break;
            case 5:
                if (pick(20) == 0) screen.clear();
                break;
            default: {
                // One write in four may reach 200 characters, more than two full rows; the others
                // have 1 to 6. The length is at least 1, so text[0] below exists.
                std::string text(static_cast<std::size_t>(1 + pick(pick(4) == 0 ? 200 : 6)), ' ');
                for (char& ch : text) ch = static_cast<char>(pick(3) == 0 ? ' ' : 'A' + pick(26));
                if (pick(15) == 0) text[0] = static_cast<char>(0xB0 + pick(16));  // a box glyph
                screen.write(text);
                break;
            }
            }
            // About two steps in three are not presented, so one flush often has to carry several
            // changes together.
            if (pick(3) != 0) continue;
            screen.flush();
            // The closing # keeps the mark of step 1 from matching the start of step 12's. The
            // random text contains no #.
            const std::string mark = "#MARK" + std::to_string(step) + "#";
            ASSERT_EQ(::write(slave, mark.data(), mark.size()), static_cast<ssize_t>(mark.size()));
            // The same emulator is fed throughout, so output that only updates what changed is
            // still judged on the whole screen.
            vt.feed(readUpTo(master, mark, held));
            ASSERT_TRUE(showsTheModel(vt, screen)) << "after step " << step;
            for (int r = TextScreen::kRows + 1; r <= rows; ++r)
                for (int c = 1; c <= 80; ++c)
                    ASSERT_TRUE(vt.cell(r, c).chars[0] == 0 || vt.cell(r, c).chars[0] == ' ')
                        << "row " << r << " below the screen written, after step " << step;
        }
        // The screen outlives the terminal, which was declared after it, so it must drop its
        // pointer first.
        screen.setRenderer(nullptr);
    }
    ::close(slave);
    ::close(master);
}

INSTANTIATE_TEST_SUITE_P(Rows, LinuxTerminalModel, ::testing::Values(25, 30));

}  // namespace
}  // namespace orbi

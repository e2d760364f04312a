#include "platform/linux/terminal.h"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/failure.h"
#include "platform/fake/fakes.h"

namespace orbi {
namespace {

// A pseudo-terminal of a given size playing the user's terminal; a thread drains what the
// program draws so the program never blocks on a full buffer.
class TerminalPty {
public:
    TerminalPty(unsigned short columns, unsigned short rows) {
        winsize ws{};
        ws.ws_col = columns;
        ws.ws_row = rows;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
        reader_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0) break;
                std::lock_guard<std::mutex> lock(mutex_);
                output_.append(buf, static_cast<std::size_t>(n));
                grown_.notify_all();
            }
        });
    }
    ~TerminalPty() {
        closeMaster();
        if (slave_ >= 0) ::close(slave_);
    }
    // The far end of the terminal goes away (the window is closed).
    void closeMaster() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    int slave() const { return slave_; }
    void type(const std::string& bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::string output() {
        std::lock_guard<std::mutex> lock(mutex_);
        return output_;
    }
    // What the terminal received after `from`, up to a mark written behind it.
    std::string sinceMarked(std::size_t from) {
        const std::string mark = "#MARK" + std::to_string(++marks_) + "#";
        EXPECT_EQ(::write(slave_, mark.data(), mark.size()), static_cast<ssize_t>(mark.size()));
        EXPECT_TRUE(waitFor(mark, from)) << output();
        const std::string out = output();
        return out.substr(from, out.find(mark, from) - from);
    }
    // Waits (at most two seconds, not asserted) until the output holds `text` after `from`.
    bool waitFor(const std::string& text, std::size_t from = 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        return grown_.wait_for(lock, std::chrono::seconds(2), [&] {
            return output_.size() > from && output_.find(text, from) != std::string::npos;
        });
    }

private:
    int master_ = -1;
    int slave_ = -1;
    int marks_ = 0;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable grown_;  // output_ has grown
    std::string output_;
};

// A terminal of 80x25 (xterm-256color) with "* ABC" drawn on its first row, the cursor after
// it (the pty may still be taking the bytes).
struct AbcTerminal {
    TerminalPty pty{80, 25};
    TextScreen screen;
    LinuxTerminal terminal{pty.slave(), pty.slave(), "xterm-256color"};
    AbcTerminal() {
        screen.setRenderer(&terminal);
        screen.write("* ABC");
        screen.flush();
    }
    ~AbcTerminal() { screen.setRenderer(nullptr); }
    AbcTerminal(const AbcTerminal&) = delete;
    AbcTerminal& operator=(const AbcTerminal&) = delete;
};

// Too few rows or too few columns: the message gives the size needed and the size there is.
TEST(LinuxTerminalTest, RefusesATerminalSmallerThan80By25) {
    struct Case {
        unsigned short columns;
        unsigned short rows;
        const char* size;
    };
    for (const Case& c :
         {Case{80, 24, "80 columns and 24 rows"}, Case{79, 30, "79 columns and 30 rows"}}) {
        TerminalPty pty(c.columns, c.rows);
        ASSERT_GE(pty.slave(), 0);
        try {
            LinuxTerminal terminal(pty.slave(), pty.slave(), "xterm-256color");
            ADD_FAILURE() << "a terminal of " << c.size << " was taken";
        } catch (const std::runtime_error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("at least 80 columns and 25 rows"), std::string::npos) << m;
            EXPECT_NE(m.find(c.size), std::string::npos) << m;
        }
    }
}

TEST(LinuxTerminalTest, DrawsKeysAndLeavesTheLastScreenOnTheNormalScreen) {
    TerminalPty pty(100, 30);
    ASSERT_GE(pty.slave(), 0);
    TextScreen screen;
    {
        LinuxTerminal terminal(pty.slave(), pty.slave(), "xterm-256color");
        screen.setRenderer(&terminal);
        screen.locate(3, 5);
        screen.write("ORBI743 READY");
        screen.locate(25, 1);
        screen.reverseColours();
        screen.write("BOTTOM ROW");
        screen.normalColours();
        screen.flush();
        EXPECT_TRUE(pty.waitFor("ORBI743 READY")) << pty.output();
        EXPECT_TRUE(pty.waitFor("BOTTOM ROW")) << pty.output();

        const std::size_t before = pty.output().size();
        screen.locate(3, 5);
        screen.write("orbi");
        screen.flush();
        EXPECT_TRUE(pty.waitFor("orbi", before)) << pty.output();

        Keyboard keyboard(terminal);
        keyboard.setFunctionKeyText(1, "H\r");
        pty.type("\x1bOPq\x7f");
        EXPECT_EQ(keyboard.readKey(Millis{2000}), Key::ch('H'));
        EXPECT_EQ(keyboard.readKey(Millis{2000}), Key::ch(13));
        EXPECT_EQ(keyboard.readKey(Millis{2000}), Key::ch('q'));
        EXPECT_EQ(keyboard.readKey(Millis{2000}), Key::ch(keys::kBackspace));
        EXPECT_EQ(keyboard.readKey(Millis{20}), std::nullopt);
        screen.setRenderer(nullptr);
    }
    // After the alternate screen is left, the rows are printed again (the terminal is back
    // in its normal mode, so each line end goes out as CR LF): the reverse-video row in
    // reverse video (xterm-256color: sgr0, setaf 0, setab 7, the text, sgr0), the rest in the
    // terminal's own colours.
    const std::string sgr0 = "\x1b(B\x1b[m";
    ASSERT_TRUE(pty.waitFor("\x1b[?1049l")) << pty.output();
    EXPECT_TRUE(pty.waitFor("BOTTOM ROW" + sgr0 + "\r\n", pty.output().rfind("\x1b[?1049l")));
    const std::string out = pty.output();
    const auto leave = out.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << out;
    const std::string after = out.substr(leave + 8);
    std::string want = "\r\n\r\n    orbi743 READY\r\n";
    for (int r = 4; r <= 24; ++r) want += "\r\n";
    want += sgr0 + "\x1b[30m\x1b[47mBOTTOM ROW" + sgr0 + "\r\n";
    EXPECT_EQ(after.substr(after.size() - want.size()), want);
}

// An update is written with the strings of the terminal's own description, read when it was
// taken over (xterm-256color: cup, setaf, setab, sgr0), the colours it is left in carried to
// the next update; a model unchanged writes nothing. (Which bytes an update of what change
// takes: screen_changes_test.cpp.)
TEST(LinuxTerminalTest, UpdatesAreWrittenWithTheStringsOfTheTerminalsDescription) {
    AbcTerminal t;
    TerminalPty& pty = t.pty;
    TextScreen& screen = t.screen;
    ASSERT_TRUE(pty.waitFor("* ABC")) << pty.output();
    struct Step {
        const char* name;
        void (*change)(TextScreen&);
        std::string update;  // what the terminal gets
    };
    const Step steps[] = {
        {"a reverse cell on another row",
         [](TextScreen& s) {
             s.locate(3, 2);
             s.reverseColours();
             s.write("R");
             s.normalColours();
         },
         "\x1b[3;2H\x1b[30m\x1b[47mR"},
        {"nothing changed", [](TextScreen& s) { s.locate(s.row(), s.column()); }, ""},
        {"a normal cell after it", [](TextScreen& s) { s.write("n"); }, "\x1b(B\x1b[mn"},
    };
    for (const Step& step : steps) {
        const std::size_t from = pty.output().size();
        step.change(screen);
        screen.flush();
        EXPECT_EQ(pty.sinceMarked(from), step.update) << step.name;
    }
}

// The keys of a terminal, as its description says it sends them (the bytes of each row are
// those `infocmp` shows), decode as the keys they are; "" where the description names no
// such key. Delete on a sun sends DEL, which stays Backspace.
TEST(LinuxTerminalTest, KeysDecodeAsTheTerminalsDescriptionSendsThem) {
    const std::vector<Key> kKeys = {Key::ext(keys::kF1),    Key::ext(keys::kUp),
                                    Key::ext(keys::kDown),  Key::ext(keys::kLeft),
                                    Key::ext(keys::kRight), Key::ext(keys::kHome),
                                    Key::ext(keys::kEnd),   Key::ext(keys::kInsert),
                                    Key::ext(keys::kDelete)};
    struct Row {
        const char* term;
        std::vector<std::string> sent;  // F1, Up, Down, Left, Right, Home, End, Insert, Delete
    };
    const std::string E = "\x1b";
    const std::vector<std::string> xterm = {E + "OP", E + "OA", E + "OB",  E + "OD", E + "OC",
                                            E + "OH", E + "OF", E + "[2~", E + "[3~"};
    const std::vector<std::string> screen = {E + "OP",  E + "OA",  E + "OB",  E + "OD", E + "OC",
                                             E + "[1~", E + "[4~", E + "[2~", E + "[3~"};
    const Row rows[] = {
        {"xterm", xterm},
        {"xterm-256color", xterm},
        {"screen", screen},
        {"tmux-256color", screen},
        {"linux",
         {E + "[[A", E + "[A", E + "[B", E + "[D", E + "[C", E + "[1~", E + "[4~", E + "[2~",
          E + "[3~"}},
        {"vt220", {E + "OP", E + "[A", E + "[B", E + "[D", E + "[C", "", "", E + "[2~", E + "[3~"}},
        {"rxvt-unicode",
         {E + "[11~", E + "[A", E + "[B", E + "[D", E + "[C", E + "[7~", E + "[8~", E + "[2~",
          E + "[3~"}},
        {"sun",
         {E + "[224z", E + "[A", E + "[B", E + "[D", E + "[C", E + "[214z", E + "[220z",
          E + "[247z", ""}},
        {"vt52", {E + "P", E + "A", E + "B", E + "D", E + "C", "", "", "", ""}},
    };
    for (const Row& row : rows) {
        TerminalPty pty(80, 25);
        ASSERT_GE(pty.slave(), 0);
        LinuxTerminal terminal(pty.slave(), pty.slave(), row.term);
        KeyDecoder decoder(terminal.keySequences());
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            if (row.sent[i].empty()) continue;
            ScriptedKeys typed;
            typed.type(row.sent[i] + "q");
            EXPECT_EQ(decoder.next(typed, Millis{0}), kKeys[i]) << row.term << " key " << i;
            EXPECT_EQ(decoder.next(typed, Millis{0}), Key::ch('q')) << row.term << " key " << i;
        }
        ScriptedKeys typed;
        typed.type("\x7f\x1b");
        EXPECT_EQ(decoder.next(typed, Millis{0}), Key::ch(keys::kBackspace)) << row.term;
        EXPECT_EQ(decoder.next(typed, Millis{0}), Key::ch(keys::kEsc)) << row.term;
    }
}

TEST(LinuxTerminalTest, AClearedLastScreenPrintsNothing) {
    TerminalPty pty(80, 25);
    ASSERT_GE(pty.slave(), 0);
    TextScreen screen;
    {
        LinuxTerminal terminal(pty.slave(), pty.slave(), "xterm-256color");
        screen.setRenderer(&terminal);
        screen.write("GONE");
        screen.flush();
        screen.clear();
        screen.flush();
        screen.setRenderer(nullptr);
    }
    // Whatever the end wrote is in the output before this mark.
    ASSERT_EQ(::write(pty.slave(), "#END#", 5), 5);
    ASSERT_TRUE(pty.waitFor("#END#")) << pty.output();
    const std::string out = pty.output();
    const auto leave = out.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos) << out;
    const std::string after = out.substr(leave, out.rfind("#END#") - leave);
    EXPECT_EQ(after.find('\n'), std::string::npos) << "printed after the end: " << after;
    EXPECT_EQ(after.find("GONE"), std::string::npos) << after;
}

TEST(LinuxTerminalTest, ClosedTerminalEndsTheProgram) {
    TerminalPty pty(80, 25);
    ASSERT_GE(pty.slave(), 0);
    LinuxTerminal terminal(pty.slave(), pty.slave(), "xterm-256color");
    pty.closeMaster();
    EXPECT_THROW(terminal.readByte(Millis{2000}), TerminationRequested);
}

}  // namespace
}  // namespace orbi

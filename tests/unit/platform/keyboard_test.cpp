#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fake/fakes.h"
#include "platform/screen.h"

namespace orbi {
namespace {

// Bytes in bursts: a pause (no byte within any wait) separates the bursts, as when the
// operator types Esc and then, after a while, another key.
class BurstKeys final : public KeySource {
public:
    explicit BurstKeys(std::vector<std::string> bursts) : bursts_(bursts.begin(), bursts.end()) {}
    std::optional<std::uint8_t> readByte(Millis timeout) override {
        waits.push_back(timeout);
        // A used-up burst is dropped and reported once as a pause: {"\x1b", "a"} gives Esc,
        // nullopt, a, nullopt. With paused_ set, the next call skips further empty bursts, so
        // several in a row still make one pause.
        while (!bursts_.empty() && bursts_.front().empty()) {
            bursts_.pop_front();
            if (!paused_) {
                paused_ = true;
                return std::nullopt;
            }
        }
        paused_ = false;
        if (bursts_.empty()) return std::nullopt;
        auto b = static_cast<std::uint8_t>(bursts_.front().front());
        bursts_.front().erase(0, 1);
        return b;
    }
    std::vector<Millis> waits;

private:
    std::deque<std::string> bursts_;
    bool paused_ = false;
};

std::vector<Key> decodeAll(std::vector<std::string> bursts,
                           std::vector<KeySequence> described = {}) {
    BurstKeys src(std::move(bursts));
    KeyDecoder d(std::move(described));
    std::vector<Key> out;
    for (int guard = 0; guard < 100; ++guard) {
        auto k = d.next(src, Millis{0});
        if (!k) {
            // a pause between bursts, or the end
            k = d.next(src, Millis{0});
            if (!k) break;
        }
        out.push_back(*k);
    }
    return out;
}

Key ch(int c) { return Key::ch(c); }
Key ext(int c) { return Key::ext(c); }

TEST(KeyDecoder, Table) {
    struct Case {
        const char* name;
        std::vector<std::string> bursts;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"printable", {"aZ9 "}, {ch('a'), ch('Z'), ch('9'), ch(' ')}},
        {"control byte", {"\x01\x1a"}, {ch(1), ch(26)}},
        {"byte above 127", {"\xe9"}, {ch(0xE9)}},
        {"DEL is Backspace", {"\x7f"}, {ch(8)}},
        {"BS is Backspace", {"\x08"}, {ch(8)}},
        {"CR is Enter", {"\r"}, {ch(13)}},
        {"LF is Enter", {"\n"}, {ch(13)}},
        {"lone Esc", {"\x1b"}, {ch(27)}},
        {"Esc then a letter later", {"\x1b", "a"}, {ch(27), ch('a')}},
        {"Esc and a letter at once", {"\x1bx"}, {ch(27), ch('x')}},
        {"Esc Esc", {"\x1b\x1b"}, {ch(27), ch(27)}},
        {"Esc then [ later", {"\x1b[", ""}, {ch(27), ch('[')}},
        {"F1 SS3", {"\x1bOP"}, {ext(keys::kF1)}},
        {"F4 SS3", {"\x1bOS"}, {ext(keys::kF1 + 3)}},
        {"F1 CSI 11~", {"\x1b[11~"}, {ext(keys::kF1)}},
        {"F5 CSI 15~", {"\x1b[15~"}, {ext(keys::kF1 + 4)}},
        {"F6 CSI 17~", {"\x1b[17~"}, {ext(keys::kF1 + 5)}},
        {"F10 CSI 21~", {"\x1b[21~"}, {ext(keys::kF1 + 9)}},
        {"F11 CSI 23~", {"\x1b[23~"}, {ext(keys::kF11)}},
        {"F12 CSI 24~", {"\x1b[24~"}, {ext(keys::kF12)}},
        {"F1 Linux console", {"\x1b[[A"}, {ext(keys::kF1)}},
        {"F5 Linux console", {"\x1b[[E"}, {ext(keys::kF1 + 4)}},
        {"arrows CSI",
         {"\x1b[A\x1b[B\x1b[C\x1b[D"},
         {ext(keys::kUp), ext(keys::kDown), ext(keys::kRight), ext(keys::kLeft)}},
        {"arrows SS3",
         {"\x1bOA\x1bOB\x1bOC\x1bOD"},
         {ext(keys::kUp), ext(keys::kDown), ext(keys::kRight), ext(keys::kLeft)}},
        {"home and end",
         {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH\x1bOF"},
         {ext(keys::kHome), ext(keys::kEnd), ext(keys::kHome), ext(keys::kEnd), ext(keys::kHome),
          ext(keys::kEnd), ext(keys::kHome), ext(keys::kEnd)}},
        {"editing keys",
         {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
         {ext(keys::kInsert), ext(keys::kDelete), ext(keys::kPageUp), ext(keys::kPageDown)}},
        {"unknown tilde number", {"\x1b[99~x"}, {ext(0), ch('x')}},
        {"unknown CSI final", {"\x1b[Zq"}, {ext(0), ch('q')}},
        {"modified arrow", {"\x1b[1;5Aq"}, {ext(0), ch('q')}},
        {"modified F5", {"\x1b[15;2~q"}, {ext(0), ch('q')}},
        {"unknown SS3", {"\x1bOzq"}, {ext(0), ch('q')}},
        {"mouse-like CSI with intermediate", {"\x1b[?25 hq"}, {ext(0), ch('q')}},
        {"keypad Enter SS3", {"\x1bOM"}, {ch(13)}},
        {"keypad digit SS3", {"\x1bOq"}, {ch('1')}},
        {"sequence cut short", {"\x1b[1", "q"}, {ext(0), ch('q')}},
        {"control byte inside a sequence", {"\x1b[1\r"}, {ext(0), ch(13)}},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeAll(c.bursts), c.keys) << c.name;
}

TEST(KeyDecoder, WaitsForTheRestOfAnEscapeSequenceOnlyBriefly) {
    BurstKeys src({"\x1b"});
    KeyDecoder d;
    auto k = d.next(src, kForever);
    ASSERT_TRUE(k);
    EXPECT_EQ(*k, ch(27));
    // The first wait is the caller's, for a key at all; the second is for what may follow the Esc.
    // Were the second unlimited too, a lone Esc would not be delivered until another key was
    // pressed.
    ASSERT_EQ(src.waits.size(), 2u);
    EXPECT_EQ(src.waits[0], kForever);
    EXPECT_EQ(src.waits[1], KeyDecoder::kEscDelay);
}

TEST(KeyDecoder, NothingInTime) {
    ScriptedKeys src;
    KeyDecoder d;
    EXPECT_FALSE(d.next(src, Millis{0}));
}

// Which sequences of a description are taken: those beginning with Esc or another control
// byte without a meaning here; not those beginning with a printable character, nor those
// that begin with (or are) BS, DEL, CR, LF or Ctrl-C.
TEST(DescribedKeys, TakesTheSequencesThatBeginWithAFreeControlByte) {
    const std::map<std::string, std::string> description = {
        {"kf1", "\x1b[224z"},
        {"kf12", "\x01"
                 "L\r"},
        {"kcuu1", "\x0b"},
        {"kcud1", "\n"},
        {"kcub1", "\x08"},
        {"kcuf1", "\x0c"},
        {"khome", "H"},
        {"kdch1", "\x7f"},
        {"kend", "\x03"
                 "E"},
        {"kich1", "\x1bQ"},
        {"kbs", "\x7f"},
    };
    const auto table = describedKeys([&](const char* name) {
        const auto it = description.find(name);
        return it == description.end() ? std::string() : it->second;
    });
    EXPECT_EQ(table, (std::vector<KeySequence>{{"\x1b[224z", ext(keys::kF1)},
                                               {"\x01"
                                                "L\r",
                                                ext(keys::kF12)},
                                               {"\x0b", ext(keys::kUp)},
                                               {"\x0c", ext(keys::kRight)},
                                               {"\x1bQ", ext(keys::kInsert)}}));
}

// The description's sequences come first, the longest they make; bytes that make none are
// decoded as before, none of them lost.
TEST(KeyDecoder, TheDescribedSequencesComeFirst) {
    const std::vector<KeySequence> described = {
        {"\x1bP", ext(keys::kF1)}, {"\x1b[1~", ext(keys::kHome)},  {"\x1b[11~", ext(keys::kF1 + 1)},
        {"\x0b", ext(keys::kUp)},  {"\x1b[224z", ext(keys::kF12)},
    };
    struct Case {
        const char* name;
        std::vector<std::string> bursts;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"one the decoder knows otherwise", {"\x1bPx"}, {ext(keys::kF1), ch('x')}},
        {"a control byte alone",
         {"a\x0b"
          "b"},
         {ch('a'), ext(keys::kUp), ch('b')}},
        {"the shorter of two", {"\x1b[1~\x1b[11~"}, {ext(keys::kHome), ext(keys::kF1 + 1)}},
        {"unknown to the decoder", {"\x1b[224z"}, {ext(keys::kF12)}},
        {"a known one no description names", {"\x1b[A\x1bOP"}, {ext(keys::kUp), ext(keys::kF1)}},
        {"Esc, then a key",
         {"\x1b"
          "a"},
         {ch(27), ch('a')}},
        {"Esc alone", {"\x1b", ""}, {ch(27)}},
        {"Esc, a pause, then P", {"\x1b", "", "P"}, {ch(27), ch('P')}},
        {"a described start that ends otherwise", {"\x1b[12~"}, {ext(keys::kF1 + 1)}},
        {"a described start cut short", {"\x1b[22", "", "x"}, {ext(0), ch('x')}},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeAll(c.bursts, described), c.keys) << c.name;
}

struct KeyboardFixture : ::testing::Test {
    // Declared before keyboard, which is built on a reference to it: members are constructed in
    // this order and destroyed in reverse.
    ScriptedKeys script;
    Keyboard keyboard{script};
    std::vector<Key> readAll() {
        std::vector<Key> out;
        while (auto k = keyboard.readKey(Millis{0})) out.push_back(*k);
        return out;
    }
};

TEST_F(KeyboardFixture, FunctionKeyTextIsDeliveredKeyByKey) {
    keyboard.setFunctionKeyText(1, "H\r");
    script.type("\x1bOP"
                "a"
                "\x1b[11~"
                "\x1bOQ");
    EXPECT_EQ(readAll(),
              (std::vector<Key>{ch('H'), ch(13), ch('a'), ch('H'), ch(13), ext(keys::kF1 + 1)}));
}

TEST_F(KeyboardFixture, EmptyTextMakesAnOrdinaryKeyAgain) {
    keyboard.setFunctionKeyText(1, "H\r");
    keyboard.setFunctionKeyText(1, "");
    script.type("\x1bOP");
    EXPECT_EQ(readAll(), (std::vector<Key>{ext(keys::kF1)}));
}

// Keys already typed are returned without the call, even by waitKey. A wait of zero cannot block
// and makes no call either; only the 500 ms wait on the empty script does.
TEST_F(KeyboardFixture, BeforeWaitRunsOnlyWhenTheKeyboardWouldBlock) {
    int waits = 0;
    keyboard.setBeforeWait([&] { ++waits; });
    script.type("ab");
    EXPECT_EQ(keyboard.readKey(Millis{500}), ch('a'));
    EXPECT_EQ(keyboard.waitKey(), ch('b'));
    EXPECT_EQ(waits, 0);
    EXPECT_FALSE(keyboard.readKey(Millis{0}));
    EXPECT_EQ(waits, 0);
    EXPECT_FALSE(keyboard.readKey(Millis{500}));
    EXPECT_EQ(waits, 1);
}

TEST_F(KeyboardFixture, TakingEscTakesTheEscOnlyAndKeepsTheOtherKeysInOrder) {
    keyboard.setFunctionKeyText(1, "H\r");
    EXPECT_FALSE(keyboard.takeTypedKey(Key::ch(keys::kEsc)));
    script.type("ab"
                "\x1bOP");
    EXPECT_FALSE(keyboard.takeTypedKey(Key::ch(keys::kEsc)));
    script.type("\x1b"
                "c"
                "\x1b");
    EXPECT_TRUE(keyboard.takeTypedKey(Key::ch(keys::kEsc)));
    EXPECT_EQ(readAll(),
              (std::vector<Key>{ch('a'), ch('b'), ch('H'), ch(13), ch('c'), ch(keys::kEsc)}));
    EXPECT_FALSE(keyboard.takeTypedKey(Key::ch(keys::kEsc)));
}

// Bytes in virtual time on `clock`, each `gap` after the one before; a wait shorter than what
// is left of the gap passes it by that much. `add` puts bytes behind the ones left, `gap` after
// the last one taken (or after now, when all are taken).
class PacedKeys final : public KeySource {
public:
    PacedKeys(ManualClock& clock, std::string bytes, Millis gap)
        : clock_(clock), bytes_(std::move(bytes)), gap_(gap), left_(gap) {}
    std::optional<std::uint8_t> readByte(Millis timeout) override {
        if (pos_ >= bytes_.size()) {
            if (timeout == kForever) throw std::logic_error("waits for ever after the last key");
            clock_.sleepFor(timeout);
            return std::nullopt;
        }
        if (timeout != kForever && timeout < left_) {
            left_ -= timeout;
            clock_.sleepFor(timeout);
            return std::nullopt;
        }
        clock_.sleepFor(left_);
        left_ = gap_;
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }

private:
    ManualClock& clock_;
    std::string bytes_;
    Millis gap_;
    Millis left_;
    std::size_t pos_ = 0;
};

// How often the screen is drawn (the before-wait call) while keys come `gap` apart.
struct Pacing {
    const char* name;
    Millis gap;
    int keys;
    int most_draws;  // while the keys come, the first wait included
    // GoogleTest finds this function through its argument type and prints the case name instead of
    // the bytes of the struct.
    friend void PrintTo(const Pacing& p, std::ostream* os) { *os << p.name; }
};

class KeyboardPacing : public ::testing::TestWithParam<Pacing> {};

TEST_P(KeyboardPacing, DrawsAPasteInBurstsAndEachTypedKey) {
    const Pacing& p = GetParam();
    ManualClock clock;
    PacedKeys source(clock, std::string(static_cast<std::size_t>(p.keys), 'x'), p.gap);
    Keyboard keyboard(source, &clock);
    int draws = 0;
    keyboard.setBeforeWait([&] { ++draws; });
    for (int i = 0; i < p.keys; ++i) ASSERT_EQ(keyboard.waitKey(), Key::ch('x')) << i;
    EXPECT_LE(draws, p.most_draws);
    EXPECT_GE(draws, 1);
    // When the keys stop, what they did is drawn.
    const int during = draws;
    EXPECT_FALSE(keyboard.readKey(Millis{500}));
    EXPECT_EQ(draws, during + 1);
}

INSTANTIATE_TEST_SUITE_P(Gaps, KeyboardPacing,
                         ::testing::Values(
                             // 10 KB handed on a byte at a time: drawn once per kBurstKeys keys,
                             // not per key (and once after the first key, which came alone).
                             Pacing{"PasteByteByByte", Millis{1}, 10240,
                                    10240 / Keyboard::kBurstKeys + 2},
                             // Typing: every key is drawn before the next one comes.
                             Pacing{"Typing", Millis{150}, 20, 20}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// When the screen is drawn after the keys typed: at once for a key that came alone, and for
// keys that came together once the keyboard has been left a while (the command they made was
// carried out); within kBurstGap of the last key of a paste.
TEST(KeyboardBurst, WhatTheKeysDidIsDrawnWithoutWaitingUnlessMoreOfAPasteMayCome) {
    struct Case {
        const char* name;
        std::string keys;
        Millis gap;          // between the keys
        Millis away;         // the time the keys' work takes, the keyboard not asked
        Millis drawn_after;  // from the next wait to the draw
    };
    const Case cases[] = {
        {"a key typed alone", "a", Millis{150}, Millis{0}, Millis{0}},
        {"keys typed one by one", "b\r", Millis{150}, Millis{0}, Millis{0}},
        {"a command typed, then carried out", "b\r", Millis{150}, Millis{40}, Millis{0}},
        {"a pasted line, then carried out", "b 0 100\r", Millis{0}, Millis{40}, Millis{0}},
        {"a pasted line carried out at once", "b 0 100\r", Millis{0}, Millis{0},
         Keyboard::kBurstGap},
        {"a pasted line, partly carried out", "b 0 100\r", Millis{0}, Millis{4},
         Keyboard::kBurstGap - Millis{4}},
        {"a paste in pieces", "b 0 100\r", Millis{2}, Millis{0}, Keyboard::kBurstGap},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        clock.sleepFor(std::chrono::seconds(1));
        PacedKeys source(clock, c.keys, c.gap);
        Keyboard keyboard(source, &clock);
        std::optional<TimePoint> drawn;
        keyboard.setBeforeWait([&] { drawn = clock.now(); });
        for (char k : c.keys) {
            const auto key = keyboard.waitKey();
            ASSERT_EQ(key, Key::ch(k == '\r' ? keys::kEnter : k)) << c.name;
            drawn.reset();
        }
        clock.sleepFor(c.away);
        const TimePoint asked = clock.now();
        EXPECT_FALSE(keyboard.readKey(Millis{500})) << c.name;
        ASSERT_TRUE(drawn) << c.name;
        EXPECT_EQ(*drawn - asked, c.drawn_after) << c.name;
    }
}

TEST(KeyboardBurst, ATypedKeyIsDrawnEvenWhenTheWaitIsShorterThanTheBurstGap) {
    ManualClock clock;
    PacedKeys source(clock, "ab", Millis{150});
    Keyboard keyboard(source, &clock);
    int draws = 0;
    keyboard.setBeforeWait([&] { ++draws; });
    ASSERT_EQ(keyboard.waitKey(), Key::ch('a'));
    const int before = draws;
    EXPECT_FALSE(keyboard.readKey(Keyboard::kBurstGap / 2));
    EXPECT_EQ(draws, before + 1);
}

TEST_F(KeyboardFixture, BlockingOnAnEmptyScriptFailsTheTest) {
    // The std::logic_error passes through the keyboard, so a test that reads one key too many
    // fails instead of waiting for ever.
    EXPECT_THROW(keyboard.waitKey(), std::logic_error);
}

// A look for one key among those typed so far takes only the first of it; the rest stay, in
// their order and as keys (a function key with its text), for the next reads.
TEST(KeyboardTypedKey, TakesTheFirstMatchAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::string typed;
        bool found;
        std::vector<Key> left;
    };
    const std::vector<Case> cases = {
        {"nothing typed", "", false, {}},
        {"only other keys", "ab", false, {Key::ch('a'), Key::ch('b')}},
        {"between other keys",
         "a\x03"
         "b",
         true,
         {Key::ch('a'), Key::ch('b')}},
        {"twice", "\x03\x03", true, {Key::ch(3)}},
        {"after a cursor key and F1",
         "\x1b[A\x1bOP\x03",
         true,
         {Key::ext(keys::kUp), Key::ch('H'), Key::ch(keys::kEnter)}},
    };
    for (const Case& c : cases) {
        ScriptedKeys script;
        Keyboard keyboard(script);
        keyboard.setFunctionKeyText(1, "H\r");
        script.type(c.typed);
        EXPECT_EQ(keyboard.takeTypedKey(Key::ch(keys::kCtrlC)), c.found) << c.name;
        std::vector<Key> left;
        while (auto k = keyboard.readKey(Millis{0})) left.push_back(*k);
        EXPECT_EQ(left, c.left) << c.name;
    }
}

TEST(ReadLine, EchoesInCurrentColoursAndReturnsTheLine) {
    struct Case {
        const char* name;
        std::string typed;
        std::string line;
        std::string shown;  // from the start column, trailing blanks dropped
    };
    const Case cases[] = {
        {"plain", "2\r", "2", "2"},
        {"LF ends too", "abc\n", "abc", "abc"},
        {"backspace erases",
         "12\x7f"
         "3\r",
         "13", "13"},
        {"backspace on empty line", "\x08\x08x\r", "x", "x"},
        {"extended keys ignored", "\x1b[A1\x1bOP\r", "1", "1"},
        {"control keys ignored", "a\x01\tb\r", "ab", "ab"},
        {"lower case kept", "Ab c\r", "Ab c", "Ab c"},
    };
    for (const Case& c : cases) {
        TextScreen screen;
        ScriptedKeys script;
        Keyboard keyboard(script);
        screen.locate(5, 10);
        screen.setColours(14, 1);
        script.type(c.typed);
        EXPECT_EQ(readLine(screen, keyboard), c.line) << c.name;
        std::string shown = screen.text(5, 10, 20);
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(screen.row(), 5) << c.name;
        EXPECT_EQ(screen.column(), 10 + static_cast<int>(c.line.size())) << c.name;
        EXPECT_TRUE(script.empty()) << c.name;
        if (!c.line.empty()) {
            EXPECT_EQ(screen.cell(5, 10), (Cell{static_cast<std::uint8_t>(c.line[0]), 14, 1}))
                << c.name;
        }
    }
}

}  // namespace
}  // namespace orbi

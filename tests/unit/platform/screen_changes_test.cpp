// The update of a terminal from what it shows to the screen model, as bytes, from a table of
// cases with the bytes written out by hand: for the strings of xterm-256color (automatic
// margins with the delayed wrap, sixteen colours), of a terminal of eight colours whose last
// cell scrolls it (automatic margins without the delayed wrap, no parameterised moves along
// the row), and of one without automatic margins or colours, whose cuf1 is a blank.

#include "platform/screen_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/linux/terminal.h"

namespace orbi {
namespace {

const std::string kCup = "\x1b[%i%p1%d;%p2%dH";
const std::string kCsr = "\x1b[%i%p1%d;%p2%dr";
const std::string kCub = "\x1b[%p1%dD";
const std::string kCuf = "\x1b[%p1%dC";
const std::string kHpa = "\x1b[%i%p1%dG";
const std::string kSetaf256 = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
const std::string kSetab256 = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
const std::string kSetaf8 = "\x1b[3%p1%dm";
const std::string kSetab8 = "\x1b[4%p1%dm";

// What the strings above expand to, written out by hand (the test below holds them against
// terminfo's own expansion).
std::string byHand(const std::string& cap, std::initializer_list<int> parameters) {
    const int* p = parameters.begin();
    auto n = [](int v) { return std::to_string(v); };
    if (cap == kCup) return "\x1b[" + n(p[0] + 1) + ";" + n(p[1] + 1) + "H";
    if (cap == kCsr) return "\x1b[" + n(p[0] + 1) + ";" + n(p[1] + 1) + "r";
    if (cap == kCub) return "\x1b[" + n(p[0]) + "D";
    if (cap == kCuf) return "\x1b[" + n(p[0]) + "C";
    if (cap == kHpa) return "\x1b[" + n(p[0] + 1) + "G";
    if (cap == kSetaf256) return p[0] < 8 ? "\x1b[3" + n(p[0]) + "m" : "\x1b[9" + n(p[0] - 8) + "m";
    if (cap == kSetab256)
        return p[0] < 8 ? "\x1b[4" + n(p[0]) + "m" : "\x1b[10" + n(p[0] - 8) + "m";
    if (cap == kSetaf8) return "\x1b[3" + n(p[0]) + "m";
    if (cap == kSetab8) return "\x1b[4" + n(p[0]) + "m";
    ADD_FAILURE() << "expanded a string the terminal has no use for: " << cap;
    return {};
}

TerminalStrings xterm() {
    TerminalStrings t;
    t.cup = kCup;
    t.sgr0 = "\x1b(B\x1b[m";
    t.setaf = kSetaf256;
    t.setab = kSetab256;
    t.bold = "\x1b[1m";
    t.rev = "\x1b[7m";
    t.ind = "\n";
    t.csr = kCsr;
    t.cr = "\r";
    t.cub1 = "\b";
    t.cuf1 = "\x1b[C";
    t.cub = kCub;
    t.cuf = kCuf;
    t.hpa = kHpa;
    t.expand = byHand;
    t.colours = TerminalColours::Sixteen;
    t.am = true;
    t.xenl = true;
    t.utf8 = true;
    return t;
}

// Eight colours, automatic margins without the delayed wrap, moves along the row by cub1 and
// cuf1 alone.
TerminalStrings eightColoursLastCellScrolls() {
    TerminalStrings t = xterm();
    t.sgr0 = "\x1b[m";
    t.setaf = kSetaf8;
    t.setab = kSetab8;
    t.cub.clear();
    t.cuf.clear();
    t.hpa.clear();
    t.colours = TerminalColours::Eight;
    t.xenl = false;
    return t;
}

// No automatic margins, no colours, no scroll region; cuf1 a blank; no UTF-8.
TerminalStrings monochromeNoMargins() {
    TerminalStrings t = eightColoursLastCellScrolls();
    t.setaf.clear();
    t.setab.clear();
    t.csr.clear();
    t.cuf1 = " ";
    t.colours = TerminalColours::None;
    t.am = false;
    t.utf8 = false;
    return t;
}

const TerminalStrings kXterm = xterm();
// xterm where NO_COLOR is set: the status row in reverse video alone.
const TerminalStrings kXtermPlainStatus = [] {
    TerminalStrings t = xterm();
    t.plain_status_row = true;
    return t;
}();
const TerminalStrings kEight = eightColoursLastCellScrolls();
const TerminalStrings kMono = monochromeNoMargins();

// The status row's 80 cells.
std::string row80(std::string text) {
    text.resize(TextScreen::kColumns, ' ');
    return text;
}

std::size_t at(int row, int column) {
    return static_cast<std::size_t>((row - 1) * TextScreen::kColumns + (column - 1));
}

// The screen of most cases: "* ABC" on row 1, the cursor after it at 1,6.
void abc(TextScreen& s) { s.write("* ABC"); }

// Rows 1 to 25 each "LINE n", the cursor after the last at 25,8.
void lines(TextScreen& s) {
    for (int r = 1; r <= TextScreen::kRows; ++r) {
        s.locate(r, 1);
        s.write("LINE " + std::to_string(r));
    }
}

// The change of most cases: `text` written from row, column.
std::function<void(TextScreen&)> writeAt(int row, int column, std::string text) {
    return [=](TextScreen& s) {
        s.locate(row, column);
        s.write(text);
    };
}

// The change of the scrolls (with `lines` before): `rows` line ends from row 25, then "NEW".
std::function<void(TextScreen&)> scrolledBy(int rows) {
    return [=](TextScreen& s) {
        s.locate(TextScreen::kRows, 1);
        for (int i = 0; i < rows; ++i) s.endLine();
        s.write("NEW");
    };
}

struct Case {
    const char* name;
    const TerminalStrings* strings = &kXterm;
    TerminalSize size = {25, 80};
    void (*before)(TextScreen&) = abc;  // what the terminal was brought up to date with
    std::function<void(TerminalShows&)> known = nullptr;  // what else is known of the terminal
    std::function<void(TextScreen&)> change = nullptr;    // the model after that
    std::optional<std::string> status = std::nullopt;     // the status row's cells
    std::string want;
    bool redraw = false;
};

// The terminal as a whole redraw leaves it: the model's cells, the normal colours, the
// cursor at the model's.
TerminalShows broughtUpToDate(const TextScreen& s) {
    TerminalShows shows;
    for (int r = 1; r <= TextScreen::kRows; ++r)
        for (int c = 1; c <= TextScreen::kColumns; ++c) shows.cells[at(r, c)] = s.cell(r, c);
    shows.colours = kNormalCell;
    shows.row = s.row();
    shows.column = s.column();
    return shows;
}

TEST(ScreenChangesTest, TheUpdateFromWhatTheTerminalShowsToTheModel) {
    const std::string reverse = "\x1b[30m\x1b[47m";  // 0 on 7 in xterm's colours
    const Case cases[] = {
        {.name = "a changed cell at the cursor",
         .change = [](TextScreen& s) { s.write("D"); },
         .want = "D"},
        {.name = "nothing changed", .want = ""},
        {.name = "the cursor alone, to another row",
         .change = [](TextScreen& s) { s.locate(3, 2); },
         .want = "\x1b[3;2H"},
        {.name = "Backspace erases the last character",
         .change =
             [](TextScreen& s) {
                 s.locate(1, 5);
                 s.write(" ");
                 s.locate(1, 5);
             },
         .want = "\b \b"},
        {.name = "one column on", .change = writeAt(1, 7, "Y"), .want = "\x1b[CY"},
        {.name = "two columns on", .change = writeAt(1, 8, "Y"), .want = "\x1b[2CY"},
        {.name = "far back along the row: the column",
         .before =
             [](TextScreen& s) {
                 abc(s);
                 s.locate(1, 75);
             },
         .change = writeAt(1, 5, "x"),
         .want = "\x1b[5Gx"},
        {.name = "the first column", .change = [](TextScreen& s) { s.locate(1, 1); }, .want = "\r"},
        {.name = "another row", .change = writeAt(3, 2, "R"), .want = "\x1b[3;2HR"},
        {.name = "a run of cells", .change = [](TextScreen& s) { s.write("DEF"); }, .want = "DEF"},
        {.name = "two runs on a row",
         .change =
             [](TextScreen& s) {
                 s.locate(1, 10);
                 s.write("X");
                 s.locate(1, 20);
                 s.write("Y");
             },
         .want = "\x1b[4CX\x1b[9CY"},
        {.name = "the cursor not known: the absolute move",
         .known = [](TerminalShows& k) { k.row = k.column = -1; },
         .change = [](TextScreen& s) { s.write("D"); },
         .want = "\x1b[1;6HD"},
        {.name = "a reverse cell, then a normal one",
         .change =
             [](TextScreen& s) {
                 s.reverseColours();
                 s.write("R");
                 s.normalColours();
                 s.write("n");
             },
         .want = reverse + "R\x1b(B\x1b[mn"},
        {.name = "the colours left by the update before",
         .known =
             [](TerminalShows& k) {
                 k.colours = Cell{' ', 0, 7};
             },
         .change =
             [](TextScreen& s) {
                 s.reverseColours();
                 s.write("Q");
             },
         .want = "Q"},
        {.name = "the colours not known: a reset first",
         .known = [](TerminalShows& k) { k.colours.reset(); },
         .change = [](TextScreen& s) { s.write("D"); },
         .want = "\x1b(B\x1b[mD"},
        {.name = "yellow on blue in sixteen colours",
         .change =
             [](TextScreen& s) {
                 s.setColours(14, 1);
                 s.write("Y");
             },
         .want = "\x1b[93m\x1b[44mY"},
        {.name = "yellow on blue in eight colours: bold for the bright one",
         .strings = &kEight,
         .change =
             [](TextScreen& s) {
                 s.setColours(14, 1);
                 s.write("Y");
                 s.normalColours();
                 s.write("n");
             },
         .want = "\x1b[1m\x1b[33m\x1b[44mY\x1b[mn"},
        {.name = "without colours: reverse video and bold",
         .strings = &kMono,
         .change =
             [](TextScreen& s) {
                 s.reverseColours();
                 s.write("R");
                 s.setColours(15, 0);
                 s.write("B");
                 s.normalColours();
                 s.write("n");
             },
         .want = "\x1b[7mR\x1b[m\x1b[1mB\x1b[mn"},
        {.name = "a blank cuf1 is no move",
         .strings = &kMono,
         .change = writeAt(1, 8, "Y"),
         .want = "\x1b[1;8HY"},
        {.name = "a box glyph in UTF-8",
         .change = [](TextScreen& s) { s.write("\xB3"); },
         .want = "\xE2\x94\x82"},
        {.name = "a box glyph without UTF-8",
         .strings = &kMono,
         .change = [](TextScreen& s) { s.write("\xB3"); },
         .want = "?"},
        {.name = "a scroll", .before = lines, .change = scrolledBy(1), .want = "\r\nNEW"},
        {.name = "a scroll of two rows",
         .before = lines,
         .change = scrolledBy(2),
         .want = "\r\n\nNEW"},
        {.name = "a scroll on a taller terminal, bounded to the screen's rows",
         .size = {30, 80},
         .before = lines,
         .change = scrolledBy(1),
         .want = "\x1b[1;25r\x1b[25;1H\n\x1b[1;30r\x1b[25;1HNEW"},
        {.name = "the last cell with the delayed wrap",
         .known = [](TerminalShows& k) { k.cells[at(25, 80)].ch = 'X'; },
         .want = "\x1b[25;80H \x1b[1;6H"},
        {.name = "the last cell without automatic margins",
         .strings = &kMono,
         .known = [](TerminalShows& k) { k.cells[at(25, 80)].ch = 'X'; },
         .want = "\x1b[25;80H \x1b[1;6H"},
        {.name = "the last cell with automatic margins without the delayed wrap: a redraw",
         .strings = &kEight,
         .known =
             [](TerminalShows& k) {
                 k.cells[at(24, 1)].ch = 'Y';
                 k.cells[at(25, 80)].ch = 'X';
             },
         .want = "\x1b[24;1H ",
         .redraw = true},
        {.name = "the screen's last cell on a wider terminal whose last cell scrolls it",
         .strings = &kEight,
         .size = {25, 100},
         .known = [](TerminalShows& k) { k.cells[at(25, 80)].ch = 'X'; },
         .want = "\x1b[25;80H \x1b[1;6H"},
        {.name = "the status row not known: all of it",
         .size = {26, 80},
         .status = row80("ONLINE"),
         .want = "\x1b[26;1H" + reverse + row80("ONLINE") + "\x1b[1;6H"},
        {.name = "the status row without colours: reverse video alone",
         .strings = &kXtermPlainStatus,
         .size = {26, 80},
         .status = row80("ONLINE"),
         .want = "\x1b[26;1H\x1b[7m" + row80("ONLINE") + "\x1b[1;6H"},
        {.name = "the status row as shown: nothing",
         .size = {26, 80},
         .known = [](TerminalShows& k) { k.status = row80("ONLINE"); },
         .status = row80("ONLINE"),
         .want = ""},
        {.name = "a changed cell, then a changed figure of the status row",
         .size = {26, 80},
         .known = [](TerminalShows& k) { k.status = row80("RX 00100 OF 00800"); },
         .change = [](TextScreen& s) { s.write("D"); },
         .status = row80("RX 00200 OF 00800"),
         .want = "D\x1b[26;6H" + reverse + "2\x1b[1;7H"},
        {.name = "status changes eight cells apart: one stretch",
         .size = {26, 80},
         .known = [](TerminalShows& k) { k.status = row80("X01234567Y"); },
         .status = row80("Z01234567W"),
         .want = "\x1b[26;1H" + reverse + "Z01234567W\x1b[1;6H"},
        {.name = "status changes nine cells apart: two stretches",
         .size = {26, 80},
         .known = [](TerminalShows& k) { k.status = row80("X012345678Y"); },
         .status = row80("Z012345678W"),
         .want = "\x1b[26;1H" + reverse + "Z\x1b[9CW\x1b[1;6H"},
        {.name = "the status row's last cell left blank where writing it scrolls",
         .strings = &kEight,
         .size = {26, 80},
         .status = row80("ONLINE"),
         .want = "\x1b[26;1H" + reverse + row80("ONLINE").substr(0, 79) + "\x1b[1;6H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen model;
        c.before(model);
        TerminalShows known = broughtUpToDate(model);
        if (c.known) c.known(known);
        if (c.change) c.change(model);
        const ScreenUpdate u = screenChanges(*c.strings, c.size, model, c.status, known);
        EXPECT_EQ(u.bytes, c.want);
        EXPECT_EQ(u.redraw, c.redraw);
        if (u.redraw) continue;
        // The terminal shows the model now, and an update at once after writes nothing.
        for (int r = 1; r <= TextScreen::kRows; ++r)
            for (int col = 1; col <= TextScreen::kColumns; ++col)
                ASSERT_EQ(u.shows.cells[at(r, col)], model.cell(r, col)) << r << "," << col;
        EXPECT_EQ(u.shows.row, model.row());
        EXPECT_EQ(u.shows.column, model.column());
        EXPECT_EQ(screenChanges(*c.strings, c.size, model, c.status, u.shows).bytes, "");
    }
}

// After the status row in reverse video alone the terminal's colours are not known: the next
// cell, in the normal colours, begins with a reset, and the screen's own colours stay.
TEST(ScreenChangesTest, ThePlainStatusRowLeavesNoReverseBehind) {
    TextScreen model;
    abc(model);
    TerminalShows known = broughtUpToDate(model);
    const ScreenUpdate first =
        statusChanges(kXtermPlainStatus, {26, 80}, row80("ONLINE"), 1, 6, known);
    EXPECT_EQ(first.bytes, "\x1b[26;1H\x1b[7m" + row80("ONLINE") + "\x1b[1;6H");
    model.write("D");
    const ScreenUpdate second =
        screenChanges(kXtermPlainStatus, {26, 80}, model, row80("ONLINE"), first.shows);
    EXPECT_EQ(second.bytes, "\x1b(B\x1b[mD");
    model.setColours(1, 7);
    model.write("E");
    const ScreenUpdate third =
        screenChanges(kXtermPlainStatus, {26, 80}, model, row80("ONLINE"), second.shows);
    EXPECT_EQ(third.bytes, "\x1b[34m\x1b[47mE") << "the screen's own colours";
}

// Between updates of the screen, new figures of the status row: the stretch that changed,
// then the cursor back where the screen has it.
TEST(ScreenChangesTest, TheStatusRowAloneBetweenUpdates) {
    TextScreen model;
    abc(model);
    TerminalShows known = broughtUpToDate(model);
    known.status = row80("RX 00100 OF 00800");
    const ScreenUpdate u = statusChanges(kXterm, {26, 80}, row80("RX 00200 OF 00800"), 1, 6, known);
    EXPECT_EQ(u.bytes, "\x1b[26;6H\x1b[30m\x1b[47m2\x1b[1;6H");
    EXPECT_EQ(u.shows.status, row80("RX 00200 OF 00800"));
    EXPECT_EQ(statusChanges(kXterm, {26, 80}, row80("RX 00200 OF 00800"), 1, 6, u.shows).bytes, "");
    EXPECT_EQ(statusChanges(kXterm, {25, 80}, std::nullopt, 1, 6, known).bytes, "");
}

// The expansions the table is written with are terminfo's own.
TEST(ScreenChangesTest, TheExpansionsByHandAreTerminfos) {
    for (const std::string* cap : {&kCup, &kCsr})
        for (int a : {0, 9, 24})
            for (int b : {0, 9, 79})
                EXPECT_EQ(expandWithTerminfo(*cap, {a, b}), byHand(*cap, {a, b})) << *cap;
    for (const std::string* cap : {&kCub, &kCuf, &kHpa})
        for (int a : {0, 1, 9, 10, 79})
            EXPECT_EQ(expandWithTerminfo(*cap, {a}), byHand(*cap, {a})) << *cap;
    for (int colour = 0; colour < 16; ++colour) {
        EXPECT_EQ(expandWithTerminfo(kSetaf256, {colour}), byHand(kSetaf256, {colour}));
        EXPECT_EQ(expandWithTerminfo(kSetab256, {colour}), byHand(kSetab256, {colour}));
    }
    for (int colour = 0; colour < 8; ++colour) {
        EXPECT_EQ(expandWithTerminfo(kSetaf8, {colour}), byHand(kSetaf8, {colour}));
        EXPECT_EQ(expandWithTerminfo(kSetab8, {colour}), byHand(kSetab8, {colour}));
    }
}

}  // namespace
}  // namespace orbi

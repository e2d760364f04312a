#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/field_input.h"
#include "platform/fake/fakes.h"
#include "platform/screen.h"

namespace orbi {
namespace {

struct Field : ::testing::Test {
    TextScreen screen;
    ScriptedKeys keys;
    Keyboard keyboard{keys};
};

using ConsoleReadField = Field;

TEST(ConsoleReadFieldTable, TextLengthAndLastKey) {
    struct Case {
        const char* what;
        std::string typed;
        int max_length;
        bool dot_ends;
        std::string text;
        int length;
        Key last_key;
    };
    const std::vector<Case> cases = {
        {"lower case to capitals", "p 0 100\r", 50, false, "P 0 100", 7, Key::ch(13)},
        {"underscore becomes a question mark", "a_b\r", 50, false, "A?B", 3, Key::ch(13)},
        {"the other codes above 90", "[\\]^`{|}~\r", 50, false, ";<=>@[\\]^", 9, Key::ch(13)},
        {"codes above 127 move down by 32", "\xE1\r", 50, false, "\xC1", 1, Key::ch(13)},
        {"Enter alone", "\r", 50, false, "", 0, Key::ch(13)},
        {"Backspace on an empty field does nothing", "\b\bAB\r", 50, false, "AB", 2, Key::ch(13)},
        {"Backspace removes the last character", "ABC\bD\r", 50, false, "ABD", 3, Key::ch(13)},
        {"DEL arrives as Backspace", "ABC\x7F\r", 50, false, "AB", 2, Key::ch(13)},
        {"the third character ends a field of three", "123", 3, false, "123", 3, Key::ch('3')},
        {"the filling character is the capital", "12q", 3, false, "12Q", 3, Key::ch('Q')},
        {"Esc keeps the text with length 0", "12\x1b", 50, false, "12", 0, Key::ch(27)},
        {"Esc after a Backspace", "123\b\x1b", 50, false, "12", 0, Key::ch(27)},
        {"a dot ends the field", "3F.", 9, true, "3F.", 2, Key::ch('.')},
        {"a dot alone", ".", 9, true, ".", 0, Key::ch('.')},
        {"a dot is a character without dot_ends", "3.F\r", 9, false, "3.F", 3, Key::ch(13)},
        {"control keys are not kept",
         "A\x02"
         "B\r",
         50, false, "AB", 2, Key::ch(13)},
        {"cursor and function keys do nothing", "A\x1b[A\x1b[D\x1bOQ\x1b[15~B\r", 50, false, "AB",
         2, Key::ch(13)},
        {"fifty characters end the command line", std::string(50, 'x') + "yz", 50, false,
         std::string(50, 'X'), 50, Key::ch('X')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextScreen screen;
        ScriptedKeys keys;
        Keyboard keyboard{keys};
        keys.type(c.typed);
        FieldResult r = readField(screen, keyboard, c.max_length, c.dot_ends);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.length, c.length);
        EXPECT_EQ(r.last_key, c.last_key);
        EXPECT_EQ(r.escaped(), c.last_key == Key::ch(27));
        EXPECT_EQ(screen.foreground(), 7);
        EXPECT_EQ(screen.background(), 0);
    }
}

TEST_F(ConsoleReadField, EchoesInReverseVideoFromTheCursor) {
    screen.locate(5, 10);
    keys.type("ab\r");
    screen.setCursorVisible(false);
    readField(screen, keyboard, 50, false);
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(screen.text(5, 10, 2), "AB");
    for (int c : {10, 11}) {
        EXPECT_EQ(screen.cell(5, c).fg, 0);
        EXPECT_EQ(screen.cell(5, c).bg, 7);
    }
    // Enter is not echoed and the line is not ended.
    EXPECT_EQ(screen.cell(5, 12), kNormalCell);
    EXPECT_EQ(screen.row(), 5);
    EXPECT_EQ(screen.column(), 12);
}

TEST_F(ConsoleReadField, BackspaceErasesTheCellInNormalColours) {
    keys.type("ABC\b\r");
    FieldResult r = readField(screen, keyboard, 50, false);
    EXPECT_EQ(r.text, "AB");
    EXPECT_EQ(screen.text(1, 1, 3), "AB ");
    EXPECT_EQ(screen.cell(1, 2).bg, 7);
    EXPECT_EQ(screen.cell(1, 3), kNormalCell);
    EXPECT_EQ(screen.column(), 3);
}

TEST_F(ConsoleReadField, BackspaceOnAnEmptyFieldLeavesTheScreen) {
    screen.locate(3, 5);
    // The star stands just left of the field, where a Backspace without a check for empty would
    // erase it.
    screen.write("*");
    keys.type("\b\r");
    readField(screen, keyboard, 50, false);
    EXPECT_EQ(screen.text(3, 5, 1), "*");
    EXPECT_EQ(screen.column(), 6);
}

TEST_F(ConsoleReadField, ControlKeyIsShownButNotKept) {
    keys.type("\x02"
              "A\r");
    FieldResult r = readField(screen, keyboard, 50, false);
    EXPECT_EQ(r.text, "A");
    EXPECT_EQ(screen.cell(1, 1).ch, 0x02);
    EXPECT_EQ(screen.cell(1, 1).bg, 7);
    EXPECT_EQ(screen.cell(1, 2).ch, 'A');
}

TEST_F(ConsoleReadField, DotIsEchoedInReverseVideo) {
    keys.type("3F.");
    readField(screen, keyboard, 9, true);
    EXPECT_EQ(screen.text(1, 1, 3), "3F.");
    EXPECT_EQ(screen.cell(1, 3).bg, 7);
}

TEST_F(ConsoleReadField, EscIsNotEchoed) {
    keys.type("12\x1b");
    readField(screen, keyboard, 50, false);
    EXPECT_EQ(screen.text(1, 1, 3), "12 ");
    EXPECT_EQ(screen.column(), 3);
}

}  // namespace
}  // namespace orbi

/*
 * Types scripted bytes through a Keyboard into readNumberField and checks the text it returns, the
 * key that ended it and the bytes it left unread. Each table case builds its own screen and keys,
 * so no typed byte carries over to the next. A second test looks at the cells, cursor and colour
 * left on the screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/fake/fakes.h"
#include "platform/screen.h"

namespace orbi {
namespace {

TEST(LauncherNumberField, EntryAndLastKey) {
    struct Case {
        const char* what;
        std::string typed;
        std::string entry;
        Key last_key;
        std::string left_unread;
    };
    const std::vector<Case> cases = {
        {"a digit", "3\r", "3", Key::ch(13), ""},
        {"lower case to capitals", "a\r", "A", Key::ch(13), ""},
        {"Enter alone", "\r", "", Key::ch(13), ""},
        {"the fifth character ends the field", "123456", "12345", Key::ch('5'), "6"},
        {"Backspace erases", "4\b2\r", "2", Key::ch(13), ""},
        {"Backspace on an empty field does nothing", "\b\b1\r", "1", Key::ch(13), ""},
        {"cursor and function keys do nothing", "\x1b[A1\x1bOP\r", "1", Key::ch(13), ""},
        {"control characters are not kept", "1\x02\t\r", "1", Key::ch(13), ""},
        {"Escape empties the entry", "12\x1b", "", Key::ch(27), ""},
    };
    for (const auto& c : cases) {
        TextScreen screen;
        ScriptedKeys keys;
        Keyboard keyboard{keys};
        keys.type(c.typed);
        const NumberEntry e = readNumberField(screen, keyboard);
        EXPECT_EQ(e.text, c.entry) << c.what;
        EXPECT_EQ(e.last_key, c.last_key) << c.what;
        // A zero wait ends the loop once the script is used up; after "123456" it collects just
        // "6", since the field ended at '5' without Enter.
        std::string rest;
        while (auto k = keyboard.readKey(Millis{0})) rest.push_back(static_cast<char>(k->code));
        EXPECT_EQ(rest, c.left_unread) << c.what;
    }
}

TEST(LauncherNumberField, EchoInReverseVideoAndBackspaceErasesInNormalColours) {
    TextScreen screen;
    ScriptedKeys keys;
    Keyboard keyboard{keys};
    screen.locate(25, 72);
    // Q lands in column 72 and 4 in 73; Backspace blanks 73 and leaves the cursor there.
    keys.type("q4\b\r");
    readNumberField(screen, keyboard);
    EXPECT_EQ(screen.text(25, 72, 2), "Q ");
    EXPECT_EQ(screen.cell(25, 72), (Cell{'Q', 0, 7}));
    EXPECT_EQ(screen.cell(25, 73), kNormalCell);
    EXPECT_EQ(screen.column(), 73);
    EXPECT_EQ(screen.foreground(), 7);
}

}  // namespace
}  // namespace orbi

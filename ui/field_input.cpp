#include "ui/field_input.h"

#include "platform/screen.h"

namespace orbi {

FieldResult readField(TextScreen& screen, Keyboard& keyboard, int max_length, bool dot_ends) {
    const Keyboard::LineQuestion asking(keyboard);
    FieldResult r;
    screen.reverseColours();
    screen.setCursorVisible(true);

    for (;;) {
        Key key = keyboard.waitKey();
        // Function, cursor and other two-byte keys do nothing here.
        if (key.extended) continue;
        if (key.code == keys::kBackspace && r.length == 0) continue;

        if (key.code == keys::kEsc) {
            // The characters typed so far stay in `text`; the length says the field was
            // abandoned.
            r.length = 0;
            r.last_key = key;
            break;
        }
        // Lower case to capitals; the same shift moves the other codes above 90 as well.
        if (key.code > 90) key.code -= 32;

        if (dot_ends && key.code == '.') {
            screen.putGlyph('.');
            r.text.push_back('.');
            r.last_key = key;
            break;
        }
        if (key.code == keys::kEnter) {
            r.last_key = key;
            break;
        }
        if (key.code == keys::kBackspace) {
            --r.length;
            screen.normalColours();
            screen.write("\b \b");
            screen.reverseColours();
            r.text.resize(static_cast<std::size_t>(r.length));
            continue;
        }

        const auto ch = static_cast<std::uint8_t>(key.code);
        screen.putGlyph(ch);
        // Control keys are echoed as their symbol but not kept.
        if (key.code < 32) continue;

        r.text.push_back(static_cast<char>(ch));
        ++r.length;
        if (r.length >= max_length) {
            r.last_key = key;
            screen.normalColours();
            // An answer that goes on past the field is refused there (a job's line).
            keyboard.fieldFilled(max_length);
            break;
        }
    }
    screen.normalColours();
    return r;
}

}  // namespace orbi

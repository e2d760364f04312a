#pragma once
// The one line editor of the program: reads a field key by key at the cursor, echoing in
// reverse video, upper-casing, with Backspace and Esc, ending by itself when full.

#include <string>

#include "platform/keyboard.h"

namespace orbi {

class TextScreen;

struct FieldResult {
    std::string text;  // what was stored, plus a final "." when a dot ended the field
    int length = 0;    // characters stored (the final dot not counted); 0 after Esc
    Key last_key;      // Enter, Esc, "." or the character that filled the field
    bool escaped() const { return !last_key.extended && last_key.code == keys::kEsc; }
};

FieldResult readField(TextScreen& screen, Keyboard& keyboard, int max_length, bool dot_ends);

}  // namespace orbi

/*
 * Writes prompts and blank rows at fixed places and turns a single key into a Confirmation. The
 * reverse-video helpers build on each other, so the return to normal colours is made in one place,
 * writeReverse.
 */
#include "ui/prompt_rows.h"

#include <string>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace orbi {

namespace {

constexpr int kClearedWidth = 79;
constexpr int kPromptRow = 25;
constexpr int kSpace = 32;
constexpr const char* kConfirmPrompt =
    "Press <CR> to confirm ,<SPACE> to reselect or <ESC> to exit";

}  // namespace

void clearScreenRow(TextScreen& screen, int row) {
    screen.locate(row, 1);
    screen.write(std::string(kClearedWidth, ' '));
}

void writeReverse(TextScreen& screen, std::string_view text) {
    screen.reverseColours();
    screen.write(text);
    screen.normalColours();
}

void writeReverseAt(TextScreen& screen, int row, int column, std::string_view text) {
    screen.locate(row, column);
    writeReverse(screen, text);
}

Confirmation askConfirmation(TextScreen& screen, Keyboard& keyboard) {
    // The prompt stays on row 25 after the answer, so a caller that needs the row empty has to
    // clear it.
    writeReverseAt(screen, kPromptRow, 1, kConfirmPrompt);
    for (;;) {
        const Key key = keyboard.waitKey();
        if (key.extended) continue;
        if (key.code == keys::kEnter) return Confirmation::Confirm;
        if (key.code == kSpace) return Confirmation::Reselect;
        if (key.code == keys::kEsc) return Confirmation::Exit;
    }
}

}  // namespace orbi

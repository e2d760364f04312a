#include "launcher/launcher.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/models.h"
#include "launcher/prog_typ.h"
#include "platform/failure.h"
#include "platform/program_start.h"
#include "platform/screen.h"

namespace orbi {

namespace {

constexpr int kMessageRow = 23;
constexpr int kPromptRow = 25;
constexpr int kFieldLength = 5;
constexpr int kMissingRow = 15;  // and 16: the program PROG.TYP names is not installed

constexpr std::array<std::string_view, 7> kBanner{
    "******************  QUORVEL  ORBITANE  *****************",
    "*                                                      *",
    "*      REMOTE  CONTROL  UTILITY  PACKAGE  FOR  THE     *",
    "*        QUORVEL'S  MODEL-716/742/743  PROGRAMMER      *",
    "*                    -REVISION 2.2 -                   *",
    "*                                                      *",
    "******************  QUORVEL  ORBITANE  *****************",
};

constexpr std::string_view kNumberPrompt =
    "Please select programmer type and press <cr>,or press <esc> to exit";
constexpr std::string_view kImproper = "IMPROPER NUMBER,reenter";
constexpr std::string_view kSelected = "you have selected ";
constexpr std::string_view kConfirmPrompt =
    "press <cr> to confirm ,<space> to reselect or <esc> to exit";
constexpr std::string_view kDiskOrFileError = "DISK OR FILE ERROR,press <esc> to exit";

void writeReversed(TextScreen& screen, int row, int column, std::string_view text) {
    screen.locate(row, column);
    screen.reverseColours();
    screen.write(text);
    screen.normalColours();
}

// 79 blanks: the 80th of row 25 would scroll the screen.
void blankRow(TextScreen& screen, int row) {
    screen.locate(row, 1);
    screen.write(std::string(TextScreen::kColumns - 1, ' '));
}

void showBanner(TextScreen& screen) {
    screen.clear();
    for (std::size_t i = 0; i < kBanner.size(); ++i)
        writeReversed(screen, static_cast<int>(i) + 1, 15, kBanner[i]);
}

void showModelList(TextScreen& screen) {
    for (const ProgrammerModel& m : kModels) {
        std::string line = " " + std::to_string(m.number) + " -" + std::string(m.menu_text);
        line.resize(40, ' ');
        // The row follows from the model number, not from its place in the table: model 1 goes on
        // row 10, below the banner's rows 1 to 7. Each line is cut or filled to 40 characters,
        // columns 23 to 62, so the reversed block has an even edge.
        writeReversed(screen, 9 + m.number, 23, line);
    }
}

// A two-byte key whose code happens to equal that of Enter, space or Escape must not count as that
// key.
bool isKey(const Key& key, int code) { return !key.extended && key.code == code; }

// Keys without echo until one of Enter, space or Escape.
Key waitConfirmationKey(Keyboard& keyboard) {
    for (;;) {
        const Key key = keyboard.waitKey();
        if (isKey(key, keys::kEnter) || isKey(key, ' ') || isKey(key, keys::kEsc)) return key;
    }
}

LauncherEnd ending(TextScreen& screen, LauncherEnd end) {
    screen.normalColours();
    screen.clear();
    // The terminal shows the cleared screen, so nothing of the menu is left behind.
    screen.flush();
    return end;
}

// The failure text is not shown on the screen; it travels back in the result for the caller to
// report.
LauncherEnd errorDisplay(LauncherServices& s, const std::string& failure) {
    blankRow(s.screen, kPromptRow);
    blankRow(s.screen, kMessageRow);
    writeReversed(s.screen, kPromptRow, 1, kDiskOrFileError);
    while (!isKey(s.keyboard.waitKey(), keys::kEsc)) {
    }
    return ending(s.screen, LauncherEnd{true, failure});
}

// Starts the program of `model`, which replaces this one. Returns only when it could not be
// started: why, or nothing when the start returned without a failure.
std::optional<PlatformError> tryStart(LauncherServices& s, int model) {
    try {
        s.starter.replaceWith(std::string(modelNumbered(model).program), s.program_arguments);
    } catch (const PlatformError& e) {
        return e;
    }
    return std::nullopt;
}

LauncherEnd notStarted(LauncherServices& s, int model,
                       const std::optional<PlatformError>& failure) {
    if (!failure)
        return errorDisplay(s, "the program of model " + std::to_string(model) + " did not start");
    // PROG.TYP keeps the number: the next start tries the same program again.
    showBanner(s.screen);
    return errorDisplay(s, failure->what());
}

// Rows 15 and 16 of the menu when the program PROG.TYP names is not installed: what is
// wrong and what the choice does. They stay until the launcher ends.
void showMissingProgram(TextScreen& screen, int model) {
    const std::string program(modelNumbered(model).program);
    screen.locate(kMissingRow, 1);
    screen.write("PROG.TYP remembers model " + std::to_string(model) + ", but " + program +
                 " is not installed beside orbimenu.");
    screen.locate(kMissingRow + 1, 1);
    screen.write("Select the connected model again: the choice replaces PROG.TYP.");
}

// The number prompt and the confirmation; the chosen model, or 0 after Escape.
int chooseModel(LauncherServices& s) {
    TextScreen& screen = s.screen;
    for (;;) {
        writeReversed(screen, kPromptRow, 1, kNumberPrompt);
        screen.write("    ");
        const NumberEntry entry = readNumberField(screen, s.keyboard);
        if (entry.escaped()) return 0;
        const bool valid =
            entry.text.size() == 1 && entry.text[0] >= '1' && entry.text[0] < '1' + kModelCount;
        if (!valid) {
            writeReversed(screen, kMessageRow, 1, kImproper);
            blankRow(screen, kPromptRow);
            continue;
        }
        const int model = entry.text[0] - '0';
        blankRow(screen, kPromptRow);
        blankRow(screen, kMessageRow);
        writeReversed(screen, kMessageRow, 1,
                      std::string(kSelected) + std::string(modelNumbered(model).menu_text));
        screen.write("     ");
        writeReversed(screen, kPromptRow, 1, kConfirmPrompt);
        const Key key = waitConfirmationKey(s.keyboard);
        if (isKey(key, keys::kEsc)) return 0;
        if (isKey(key, keys::kEnter)) return model;
        blankRow(screen, kPromptRow);
        blankRow(screen, kMessageRow);
    }
}

}  // namespace

NumberEntry readNumberField(TextScreen& screen, Keyboard& keyboard) {
    NumberEntry entry;
    screen.reverseColours();
    screen.setCursorVisible(true);
    for (;;) {
        Key key = keyboard.waitKey();
        if (key.extended) continue;
        // Nothing is left to erase; pop_back further down needs a non-empty text.
        if (key.code == keys::kBackspace && entry.text.empty()) continue;
        if (key.code == keys::kEsc) {
            entry.text.clear();
            entry.last_key = key;
            screen.normalColours();
            screen.endLine();
            break;
        }
        // Lower-case letters to capitals; the other codes above 90 move down alike.
        if (key.code > 90) key.code -= 32;
        if (key.code == keys::kEnter) {
            entry.last_key = key;
            break;
        }
        if (key.code == keys::kBackspace) {
            entry.text.pop_back();
            // The erased cell is blanked in normal colours, so the reversed field shrinks with the
            // text.
            screen.normalColours();
            screen.write("\b \b");
            screen.reverseColours();
            continue;
        }
        if (key.code < ' ') continue;
        screen.putGlyph(static_cast<std::uint8_t>(key.code));
        entry.text.push_back(static_cast<char>(key.code));
        // The fifth character ends the field without Enter.
        if (static_cast<int>(entry.text.size()) == kFieldLength) {
            entry.last_key = key;
            break;
        }
    }
    screen.normalColours();
    return entry;
}

LauncherEnd runLauncher(LauncherServices& s) {
    s.screen.normalColours();
    s.screen.clear();
    s.screen.flush();

    int model = 0;
    try {
        model = readStoredModel(s.files);
    } catch (const PlatformError& e) {
        return errorDisplay(s, e.what());
    }
    // A remembered program that is not there (its model not installed) brings the menu back
    // with a word on why, rather than the same error display at every start.
    int missing = 0;
    if (model != 0) {
        std::optional<PlatformError> failure = tryStart(s, model);
        if (!failure || failure->kind != Failure::FileNotFound)
            return notStarted(s, model, failure);
        missing = model;
    }

    showBanner(s.screen);
    showModelList(s.screen);
    if (missing != 0) showMissingProgram(s.screen, missing);
    model = chooseModel(s);
    if (model == 0) return ending(s.screen, LauncherEnd{});
    try {
        writeStoredModel(s.files, model);
    } catch (const PlatformError& e) {
        return errorDisplay(s, e.what());
    }
    return notStarted(s, model, tryStart(s, model));
}

}  // namespace orbi

#include "devices/device_selection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/field_input.h"
#include "devices/device_library.h"
#include "ui/page_window.h"
#include "ui/prompt_rows.h"
#include "link/configuration.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "platform/scoped_set.h"
#include "platform/screen.h"
#include "records/messages.h"
#include "records/programmer_config.h"

namespace orbi {

namespace {

constexpr int kPromptRow = 25;
constexpr int kResultRow = 23;
constexpr int kWarningRow = 24;
constexpr int kCodeFieldLength = 6;
constexpr std::size_t kCodeLength = 4;
constexpr int kChoiceFieldLength = 5;
constexpr int kManufacturerPageSize = 34;
constexpr int kDeviceTypePageSize = 32;
constexpr int kManufacturerTop = 4;  // first row of the manufacturer entries
constexpr int kDeviceTypeTop = 6;    // first row of the device-type entries
constexpr int kRightColumn = 40;
constexpr std::size_t kLeftWidth = 39;        // columns 1-39
constexpr std::size_t kMakerRightWidth = 41;  // columns 40-80
constexpr std::size_t kTypeRightWidth = 40;   // columns 40-79
constexpr std::size_t kNameAndCode = 19;      // device text 1-19: type name and code
constexpr std::size_t kTypeMenuTail = 14;     // blanks after the device-type menu's title

constexpr const char* kDeviceCodeLabel = "** DEVICE CODE            - ";
constexpr const char* kChoicePrompt =
    " Enter <C> for DEVICE CODE, <T> for DEVICE TYPE, <ESC> to EXIT";
constexpr const char* kCodePrompt = " Enter code to SELECT DEVICE,or <ESC> to EXIT ";
constexpr const char* kManufacturerPrompt =
    "Select manufacturer and press <CR>,or press <ESC> to EXIT";
constexpr const char* kManufacturerPaging =
    "Press <N> for next page, <P> for previous page, or <CR> to continue";
constexpr const char* kDeviceTypePrompt = "Select type and press <CR> ,or press <ESC> to exit";
constexpr const char* kDeviceTypePaging =
    "Press <N> for next page,<P> for previous page, or <CR> to continue";
constexpr const char* kImproperNumber = "IMPROPER NUMBER,reenter";
constexpr const char* kSelected = "You have selected ";
constexpr const char* kDeviceTypeTitle = "DEVICE TYPE SELECTION MENU";
constexpr const char* kDeviceTypeHeading = "DEVICE NUMBER     CODE    743 REV.";
constexpr const char* kUnsupported =
    " W A R N I N G ! Selected device not supported by your programmer version ";
constexpr const char* kContact =
    "                 Contact QUORVEL for latest update                        ";

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

const std::string& entryText(const DeviceLibrary& library, int n) {
    return library.entries[static_cast<std::size_t>(n - 1)];
}

// An empty line, the device-code line, and the cursor on the row below it.
void showDeviceCodeLine(Exchange& x) {
    x.screen.endLine();
    x.screen.write(kDeviceCodeLabel + x.config.current_device_code);
    x.screen.endLine();
}

// Shows a message of the dialog, which goes on: the command does not end with it.
void reportAndGoOn(Exchange& x, int number) { reportError(x.messages, x.screen, number); }

// quiet_messages is on while a selection exchange runs, also when it is abandoned.
bool sendQuietly(Exchange& x, const std::string& code) {
    ScopedSet quiet(x.messages.quiet_messages, true);
    return sendDeviceSelection(x, code);
}

// A field of `length` characters after `prompt` on row 25 and four blanks.
FieldResult readPromptedField(Exchange& x, std::string_view prompt,
                              int length = kChoiceFieldLength) {
    writeReverseAt(x.screen, kPromptRow, 1, prompt);
    x.screen.write("    ");
    return readField(x.screen, x.keyboard, length, false);
}

// True when no code was sent, or the last one sent was taken.
bool selectDeviceByCode(Exchange& x, int device_line_row) {
    TextScreen& screen = x.screen;
    bool taken = true;
    for (;;) {
        const FieldResult f = readPromptedField(x, kCodePrompt, kCodeFieldLength);
        if (f.length == 0) break;
        if (f.length > static_cast<int>(kCodeLength)) {
            reportAndGoOn(x, msg::kParameterTooLong);
            clearScreenRow(screen, kPromptRow);
            screen.endLine();
            continue;
        }
        const std::string entry = "0000" + f.text.substr(0, static_cast<std::size_t>(f.length));
        const bool accepted = sendQuietly(x, entry.substr(entry.size() - kCodeLength));
        taken = accepted;
        clearScreenRow(screen, kPromptRow);
        if (accepted) break;
        reportAndGoOn(x, msg::kDeviceError);
        screen.endLine();
    }
    // The device-code line is written again where the command wrote it.
    clearScreenRow(screen, kPromptRow);
    screen.locate(device_line_row - 2, 1);
    showDeviceCodeLine(x);
    return taken;
}

// The entries of the page on screen in two columns from row `top`, each row as `row` gives
// it, blank-filled to the column's width; when the right column is one entry short, the
// place of its missing entry is blanked too. The colours in force are used.
template <class Row>
void drawColumns(TextScreen& screen, const PageWindow& w, int top, std::size_t right_width,
                 Row row) {
    for (int k = 0; k < w.left_rows; ++k) {
        screen.locate(top + k, 1);
        screen.write(padded(row(w.first + 1 + k), kLeftWidth));
    }
    const int right_rows = w.count_on_page - w.left_rows;
    for (int k = 0; k < right_rows; ++k) {
        screen.locate(top + k, kRightColumn);
        screen.write(padded(row(w.first + w.left_rows + 1 + k), right_width));
    }
    if (w.right_short) {
        screen.locate(top + right_rows, kRightColumn);
        screen.write(std::string(right_width, ' '));
    }
}

void drawManufacturerPage(TextScreen& screen, const DeviceLibrary& library, PageWindow& w) {
    selectPage(w);
    screen.clear();
    writeReverseAt(screen, 2, 1, padded(library.title, TextScreen::kColumns));
    screen.reverseColours();
    drawColumns(screen, w, kManufacturerTop, kMakerRightWidth,
                [&](int n) { return "* " + entryNumber(n) + "-" + entryText(library, n); });
    screen.normalColours();
}

// Entry number, type name and code, three blanks, the revision text.
std::string deviceTypeRow(const DeviceLibrary& library, int n) {
    const std::string& text = entryText(library, n);
    const std::string_view tail =
        text.size() > kNameAndCode ? std::string_view(text).substr(kNameAndCode) : "";
    return entryNumber(n) + "-" + text.substr(0, kNameAndCode) + "   " + std::string(tail);
}

void drawDeviceTypePage(TextScreen& screen, const DeviceLibrary& library, PageWindow& w) {
    screen.clear();
    screen.reverseColours();
    screen.locate(2, 1);
    screen.write(padded(library.section_title, kLeftWidth) + kDeviceTypeTitle +
                 std::string(kTypeMenuTail, ' '));
    selectPage(w);
    const std::pair<int, std::size_t> columns[] = {{1, kLeftWidth},
                                                   {kRightColumn, kTypeRightWidth}};
    for (const auto& [column, width] : columns) {
        screen.locate(4, column);
        screen.write(padded(kDeviceTypeHeading, width));
        screen.locate(5, column);
        screen.write(std::string(width, ' '));
    }
    drawColumns(screen, w, kDeviceTypeTop, kTypeRightWidth,
                [&](int n) { return deviceTypeRow(library, n); });
    screen.normalColours();
}

void showUnsupportedWarning(TextScreen& screen) {
    writeReverseAt(screen, kResultRow, 1, kUnsupported);
    writeReverseAt(screen, kWarningRow, 1, kContact);
}

// A menu's window over `total` entries: the page drawn, and drawn again for as long as the
// operator turns the pages; the number entry follows for the page on screen.
template <class Draw>
PageWindow pageMenu(Exchange& x, int page_size, int total, std::string_view paging, Draw draw) {
    PageWindow w;
    w.page_size = page_size;
    w.total = total;
    countPages(w);
    do {
        draw(w);
    } while (pageThroughMenu(x.screen, x.keyboard, w, paging));
    return w;
}

// The number entry of a menu whose page is on screen, and the confirmation of the entry
// chosen: the entry's number once confirmed; nullopt after Esc at the entry or at the
// confirmation. `selected` gives the text after "You have selected " for an entry. The
// device-type menu (`warning_rows`) blanks rows 24 and 23 before each entry's own message,
// where a refusal's warning may stand; the manufacturer menu writes five blanks after its
// selection instead, over what is left of an earlier message on row 23.
template <class Selected>
std::optional<int> chooseEntry(Exchange& x, const PageWindow& w, std::string_view prompt,
                               bool warning_rows, Selected selected) {
    TextScreen& screen = x.screen;
    const auto blankWarningRows = [&] {
        if (!warning_rows) return;
        clearScreenRow(screen, kWarningRow);
        clearScreenRow(screen, kResultRow);
    };
    for (;;) {
        const FieldResult f = readPromptedField(x, prompt);
        if (f.escaped()) return std::nullopt;
        const auto n = readMenuChoice(f.text, f.length, w);
        if (!n) {
            blankWarningRows();
            writeReverseAt(screen, kResultRow, 1, kImproperNumber);
            clearScreenRow(screen, kPromptRow);
            continue;
        }
        clearScreenRow(screen, kPromptRow);
        blankWarningRows();
        writeReverseAt(screen, kResultRow, 1, kSelected + selected(*n));
        if (!warning_rows) screen.write("     ");

        switch (askConfirmation(screen, x.keyboard)) {
        case Confirmation::Exit: return std::nullopt;
        case Confirmation::Confirm: return n;
        case Confirmation::Reselect:
            clearScreenRow(screen, kResultRow);
            if (warning_rows) clearScreenRow(screen, kWarningRow);
            clearScreenRow(screen, kPromptRow);
            break;
        }
    }
}

// The device-type menu of one manufacturer; returns when a device was accepted or on Esc:
// true when no device was sent, or the last one sent was taken.
bool runDeviceTypeMenu(Exchange& x, DeviceLibrary& library, const std::string& manufacturer) {
    TextScreen& screen = x.screen;
    findManufacturerSection(library, manufacturer);
    readDeviceTypes(library);

    const PageWindow w =
        pageMenu(x, kDeviceTypePageSize, library.entryCount(), kDeviceTypePaging,
                 [&](PageWindow& page) { drawDeviceTypePage(screen, library, page); });

    bool taken = true;
    for (;;) {
        const auto n = chooseEntry(x, w, kDeviceTypePrompt, true,
                                   [&](int entry) { return entryText(library, entry); });
        if (!n) return taken;
        taken = sendQuietly(x, deviceCodeOf(library, *n));
        if (taken) return true;
        clearScreenRow(screen, kPromptRow);
        clearScreenRow(screen, kResultRow);
        showUnsupportedWarning(screen);
    }
}

// Done when no device was sent, or the last one sent was taken; a device file that cannot be
// read ends it with its message.
StepEnd runManufacturerMenu(Exchange& x, FileSystem& files, InstalledSamples* samples) {
    TextScreen& screen = x.screen;
    DeviceLibrary library;  // closes the file on every way out
    if (!openDeviceLibrary(library, files, samples))
        return {true, reportError(x.messages, screen, msg::kDeviceFileError)};

    const PageWindow w =
        pageMenu(x, kManufacturerPageSize, library.entryCount(), kManufacturerPaging,
                 [&](PageWindow& page) { drawManufacturerPage(screen, library, page); });

    const auto n = chooseEntry(x, w, kManufacturerPrompt, false,
                               [&](int entry) { return entryText(library, entry); });
    bool taken = true;
    if (n) {
        // A copy: the device types take the place of the manufacturers in `entries`.
        const std::string manufacturer = entryText(library, *n);
        taken = runDeviceTypeMenu(x, library, manufacturer);
    }
    screen.clear();
    showDeviceCodeLine(x);
    return {taken, {}};
}

}  // namespace

bool sendDeviceSelection(Exchange& x, const std::string& code) {
    if (!sendCommand(x, protocol::deviceLine(code)).succeeded()) return false;
    x.config.current_device_code = code;
    return queryDevice(x).succeeded();
}

StepEnd selectDevice(Exchange& x, FileSystem& files, InstalledSamples* samples) {
    TextScreen& screen = x.screen;
    showDeviceCodeLine(x);
    const int device_line_row = screen.row();
    for (;;) {
        writeReverseAt(screen, kPromptRow, 1, kChoicePrompt);
        const Key key = x.keyboard.waitKey();
        screen.write("    ");
        if (key.extended) continue;
        if (key.code != keys::kEnter && key.code != keys::kBackspace) {
            screen.reverseColours();
            screen.putGlyph(static_cast<std::uint8_t>(key.code));
            screen.normalColours();
        }
        switch (key.code) {
        case keys::kEnter:
        case keys::kEsc: clearScreenRow(screen, kPromptRow); return {true, {}};
        case 'C':
        case 'c':
            clearScreenRow(screen, kPromptRow);
            return {selectDeviceByCode(x, device_line_row), {}};
        case 'T':
        case 't': return runManufacturerMenu(x, files, samples);
        default: break;
        }
    }
}

}  // namespace orbi

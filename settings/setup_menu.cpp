#include "settings/setup_menu.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "ui/field_input.h"
#include "ui/page_window.h"
#include "ui/prompt_rows.h"
#include "link/configuration.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "platform/scoped_set.h"
#include "platform/screen.h"
#include "records/decimal.h"
#include "records/serial_formats.h"
#include "records/serial_settings.h"
#include "records/setup_record.h"
#include "settings/serial_format.h"
#include "settings/setup_description.h"
#include "records/messages.h"

namespace orbi {

namespace {

constexpr int kPromptRow = 25;
constexpr int kResultRow = 24;
constexpr int kFieldLength = 5;
constexpr int kFirstItemRow = 4;
constexpr int kLeftColumn = 1, kLeftValueColumn = 25;
constexpr int kRightColumn = 40, kRightValueColumn = 65;
constexpr std::size_t kLeftValueWidth = 15;   // columns 25-39
constexpr std::size_t kRightValueWidth = 16;  // columns 65-80
constexpr int kHighestTypedNumber = 99;
constexpr int kFirstModeItem = 17;

int choiceOf(const SetupState& setup, int item) {
    return setup.setup_choices[static_cast<std::size_t>(item)];
}

// The value shown for an item: the name of its current choice, or for an item that takes a
// number the choice + 1 after a blank. A choice beyond the item's names shows nothing.
std::string valueText(const SetupItemText& text, int choice) {
    if (text.options.empty()) return " " + std::to_string(choice + 1);
    if (choice < 0 || choice >= static_cast<int>(text.options.size())) return {};
    return text.options[static_cast<std::size_t>(choice)];
}

void drawMenu(TextScreen& screen, const SetupDescription& items, const SetupState& setup) {
    screen.clear();
    writeReverseAt(screen, 2, 1, " *** SETUP *** ");
    screen.endLine();
    const int left_rows = splitColumns(kSetupItems).left_rows;
    for (int item = 1; item <= kSetupItems; ++item) {
        const bool left = item <= left_rows;
        const int row = kFirstItemRow + (left ? item - 1 : item - 1 - left_rows);
        const SetupItemText& text = items[static_cast<std::size_t>(item - 1)];
        screen.locate(row, left ? kLeftColumn : kRightColumn);
        screen.write(entryNumber(item) + "-" + text.title);
        screen.locate(row, left ? kLeftValueColumn : kRightValueColumn);
        screen.write(valueText(text, choiceOf(setup, item))
                         .substr(0, left ? kLeftValueWidth : kRightValueWidth));
    }
}

void writeCommandLine(TextScreen& screen) {
    clearScreenRow(screen, kPromptRow);
    screen.locate(kPromptRow, 5);
    screen.write("Change (");
    writeReverse(screen, "1... " + std::to_string(kSetupItems) + " ");
    screen.write(")     ");
    writeReverse(screen, "S");
    screen.write("ave     ");
    writeReverse(screen, "R");
    screen.write("ecall     ");
    writeReverse(screen, "F");
    screen.write("actory     ");
    writeReverse(screen, "ESC");
    screen.write("ape     ");
}

// The typed text as a number, for a text that is not a letter command.
double typedNumber(const FieldResult& f) {
    return leadingNumber(std::string_view(f.text).substr(0, static_cast<std::size_t>(f.length)));
}

// While `send` runs the programmer's messages are held back (quiet_messages; the reply still
// carries its status message): a refusal is shown by showRefusal, where the menu's redraw
// does not wipe it.
template <class Send>
Reply quietly(Exchange& x, Send&& send) {
    ScopedSet quiet(x.messages.quiet_messages, true);
    return send();
}

// A setup change the programmer refused: its message (from the status word of the reply
// that refused it) on row 24 of the item screen and " Hit any key to continue " on row 25,
// until a key; then the menu goes on, drawn from the copy of the setup the programmer holds.
void showRefusal(Exchange& x, ShownMessage refusal) {
    TextScreen& screen = x.screen;
    clearScreenRow(screen, kResultRow);
    const std::string& message = x.messages.table.text(refusal.number);
    if (!message.empty()) writeReverseAt(screen, kResultRow, 1, " " + message + " ");
    clearScreenRow(screen, kPromptRow);
    writeReverseAt(screen, kPromptRow, 1, " Hit any key to continue ");
    x.keyboard.waitKey();
}

// Recall ("g") or factory setup ("i"): the programmer's record, device code and device read
// again. Not done when the programmer refuses "[" (the command ends); the message its
// exchanges reported last, if any.
StepEnd reloadSetup(Exchange& x, std::string_view command) {
    x.screen.normalColours();
    x.screen.clear();
    ShownMessage shown = sendCommand(x, command).status;
    // A refused "j" carries no record: the program's copy stays as it was.
    const Reply record = sendCommand(x, protocol::kSetupQuery);
    shown = later(shown, record.status);
    if (record.succeeded()) takeSetupRecord(x.setup.record, record.text);
    parseSetupRecord(x.setup, x.link.settings);
    const Reply code = queryDeviceCode(x);
    shown = later(shown, code.status);
    if (!code.succeeded()) return {false, shown};
    return {true, later(shown, queryDevice(x).status)};
}

// One item's screen: its choices with "* " at the current one, or the typed number; a new
// choice is applied. Returns on Esc or after the change: true when the change was refused.
bool showSetupItem(Exchange& x, FileSystem& files, InstalledSamples* samples, int item) {
    TextScreen& screen = x.screen;
    for (;;) {
        const SetupDescription items = readSetupDescription(files, samples);
        const SetupItemText& text = items[static_cast<std::size_t>(item - 1)];
        const int choice = choiceOf(x.setup, item);
        const int count = static_cast<int>(text.options.size());

        screen.clear();
        writeReverseAt(screen, 2, 1, text.title + ":");
        int highest = kHighestTypedNumber;
        if (count > 0) {
            screen.endLine();
            screen.locate(4, 1);
            for (int k = 1; k <= count; ++k) {
                screen.write(k == choice + 1 ? "* " : "  ");
                screen.write(entryNumber(k) + "-" + text.options[static_cast<std::size_t>(k - 1)]);
                screen.endLine();
            }
            screen.locate(kPromptRow, 1);
            screen.write("Select " + text.title + "(");
            writeReverse(screen, "1... " + std::to_string(count) + " ");
            screen.write("),or press ");
            highest = count;
        } else {
            screen.write("     " + std::to_string(choice + 1) + " ");
            screen.locate(kPromptRow, 1);
            screen.write("Enter  " + text.title);
            writeReverse(screen, "value");
            screen.write(" ,or press ");
        }
        writeReverse(screen, "<ESC>");
        screen.write(" for SETUP menu    ");
        highest = std::min(highest, highestKnownChoice(item));

        const FieldResult f = readField(screen, x.keyboard, kFieldLength, false);
        if (f.escaped()) return false;
        const double v = typedNumber(f);
        if (v < 1 || v > highest) continue;
        return applySetupChoice(x, item, wholeNumber(v));
    }
}

}  // namespace

int highestKnownChoice(int item) {
    if (item == 1) return kSerialFormatCount;
    if (item == 2) return kBaudCount;
    if (item >= kFirstModeItem) return 3;
    return kHighestTypedNumber;
}

bool applySetupChoice(Exchange& x, int item, int choice) {
    const SetupState before = x.setup;
    const SerialFormat format_before = x.link.settings.format;
    x.setup.setup_choices[static_cast<std::size_t>(item)] = choice - 1;
    if (item >= kFirstModeItem) {
        const Reply mode =
            quietly(x, [&] { return sendCommand(x, protocol::modeLine(item, choice)); });
        if (mode.succeeded()) return false;
        x.setup = before;
        showRefusal(x, mode.status);
        return true;
    }
    SerialSettings& serial = x.link.settings;
    setSerialFormat(serial, x.setup, formatOfNumber(choiceOf(x.setup, 1) + 1).value());
    const bool baud = item == 2;
    if (baud) serial.baud_index = choiceOf(x.setup, 2);
    announceBaudChange(x.link, baud);
    storeSetupChoice(x.setup, serial, item);
    const Reply written = quietly(x, [&] { return writeSetupRecord(x); });
    if (written.succeeded()) return false;

    // Refused: the change is not taken. The program's copy goes back to what it was and is
    // then read again from the programmer, which may have taken part of the record.
    x.setup = before;
    serial.format = format_before;
    const Reply record = quietly(x, [&] { return sendCommand(x, protocol::kSetupQuery); });
    if (record.succeeded()) {
        takeSetupRecord(x.setup.record, record.text);
        parseSetupRecord(x.setup, serial);
    }
    showRefusal(x, written.status);
    return true;
}

StepEnd runSetupMenu(Exchange& x, FileSystem& files, InstalledSamples* samples) {
    TextScreen& screen = x.screen;
    ShownMessage shown;  // what a refused save or recall reported, until a refusal is shown
    for (;;) {
        drawMenu(screen, readSetupDescription(files, samples), x.setup);
        for (;;) {
            writeCommandLine(screen);
            const FieldResult f = readField(screen, x.keyboard, kFieldLength, false);
            if (f.escaped()) {
                screen.clear();
                return {true, shown};
            }
            const std::string typed = f.text.substr(0, static_cast<std::size_t>(f.length));
            if (typed == "S") {
                screen.normalColours();
                screen.clear();
                shown = later(shown, sendCommand(x, protocol::kSaveSetup).status);
                break;
            }
            if (typed == "R" || typed == "F") {
                const std::string_view reload =
                    typed == "R" ? protocol::kRecallSetup : protocol::kFactorySetup;
                const StepEnd reloaded = reloadSetup(x, reload);
                shown = later(shown, reloaded.shown);
                if (!reloaded.done) return {false, shown};
                break;
            }
            const double v = typedNumber(f);
            if (v >= 1 && v <= kSetupItems) {
                if (showSetupItem(x, files, samples, wholeNumber(v))) shown = {};
                break;
            }
        }
    }
}

}  // namespace orbi

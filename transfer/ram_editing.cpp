#include "transfer/ram_editing.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/field_input.h"
#include "link/exchange.h"
#include "records/setup_record.h"
#include "platform/screen.h"
#include "link/protocol.h"
#include "platform/failure.h"
#include "records/abandon.h"
#include "records/hex.h"
#include "records/messages.h"
#include "records/parameter_memory.h"
#include "records/serial_formats.h"
#include "records/programmer_config.h"

namespace orbi {

namespace {

constexpr int kFieldLength = 9;
constexpr int kDisplayStepItem = 18;
constexpr std::uint32_t kDisplayStep = 160;      // bytes, choices 1 and 2 of item 18
constexpr std::uint32_t kShortDisplayStep = 40;  // bytes, choice 3
constexpr std::int32_t kEditWindow = 128;
constexpr std::int32_t kLongFill = 1000;  // bytes; longer fills lengthen short patterns
constexpr std::size_t kShortPattern = 8;
constexpr std::size_t kLengthenedPattern = 100;
constexpr int kWritesPerDot = 10;
constexpr int kErasedTextColumn = 11;

enum class Entry { Escape, Dot, Empty, Value, Invalid };

struct ByteEntry {
    Entry kind = Entry::Empty;
    std::uint8_t value = 0;
    int row = 1;  // the row of the byte's line after the field's line end
};

// Reads one byte field at the cursor and ends its line. A value is the last two characters
// of "00" followed by the field.
ByteEntry readByte(Exchange& x) {
    FieldResult f = readField(x.screen, x.keyboard, kFieldLength, true);
    x.screen.endLine();
    ByteEntry e;
    e.row = x.screen.row() - 1;  // the line end moved to the next row, or scrolled
    if (f.escaped()) {
        e.kind = Entry::Escape;
    } else if (!f.text.empty() && f.text.front() == '.') {
        e.kind = Entry::Dot;
    } else if (f.length == 0) {
        e.kind = Entry::Empty;
    } else {
        const std::string digits = "00" + f.text;
        const HexValue h = parseHex(std::string_view(digits).substr(digits.size() - 2));
        e.kind = h.ok ? Entry::Value : Entry::Invalid;
        e.value = static_cast<std::uint8_t>(h.value);
    }
    return e;
}

// Message 4 with the cursor on the byte's row; the byte is asked again below it.
ShownMessage reportSyntaxError(Exchange& x, int row) {
    x.screen.locate(row, 1);
    return reportError(x.messages, x.screen, msg::kSyntaxError);
}

std::uint32_t valueOf(const std::string& hex) { return parseHex(hex).value; }

// The format in force selected again on the way out of an abandoned EDIT RAM or FILL (Ctrl-C
// broke off a wait): at once, under the time-out, so that a line that does not answer holds
// the operator one time-out window at most. Unanswered, the selection stays due for the next
// command (restoreFormatIfDue). The abandonment goes on up with what the switch back came
// to: the status message a refusal brought (the later message stands), and a run's bound
// on silence that passed in the status query after it.
void restoreOnTheWayOut(Exchange& x, CommandAbandoned& abandoned) {
    ReplyOptions armed;
    armed.under_time_out = true;
    try {
        abandoned.shown = later(abandoned.shown, restoreFormatIfDue(x, armed).shown);
    } catch (const CommandAbandoned&) {
    } catch (const ReplyTimedOut& timed_out) {
        if (timed_out.bound == SilenceBound::RunLimit) abandoned.run_limit_passed = true;
    } catch (const PlatformError&) {
    }
}

// Runs `steps` with the programmer switched to BINARY (not when it refuses the switch), then
// switches it back to the format in force: every return of `steps` comes back here, and an
// abandonment on the way (Ctrl-C) tries the switch back before it goes on up. Done when the
// format in force was taken again; the message that stands of the switch, the steps (which
// return theirs) and the switch back.
template <class Steps>
StepEnd inBinary(Exchange& x, Steps&& steps) {
    markFormatRestoreDue(x.link, true);
    ShownMessage shown;
    try {
        const Reply binary = sendCommand(x, protocol::formatLine(SerialFormat::Binary));
        shown = binary.succeeded() ? steps() : binary.status;
    } catch (CommandAbandoned& abandoned) {
        restoreOnTheWayOut(x, abandoned);
        throw;
    }
    const StepEnd back = restoreFormatIfDue(x);
    return {back.done, later(shown, back.shown)};
}

// Steps of EDIT RAM in BINARY (inBinary); the message that stands.
ShownMessage editWindow(Exchange& x, ParameterMemory& memory, std::size_t length) {
    TextScreen& screen = x.screen;
    std::string address = memory.ram_init;
    screen.reverseColours();
    screen.write("ADDRESS DATA  NEW-DATA");
    screen.normalColours();
    screen.endLine();
    const ReplyOptions whole_window(ReplyMode::RawStream,
                                    outputBlockEnd(SerialFormat::Binary, length));
    const Reply block_reply = sendCommand(x, protocol::kOutputBlock, whole_window);
    // A reply shorter than the window holds no window to edit.
    if (!block_reply.succeeded()) return block_reply.status;
    if (block_reply.text.size() < length) return {};
    std::string window = block_reply.text.substr(0, length);

    bool changed = false;
    // "SYNTAX ERROR" stands until a value is typed: a byte typed again clears it.
    ShownMessage shown;
    for (std::size_t i = 0; i < window.size();) {
        memory.ram_init = address;
        screen.write(" " + address + "    " + hexDigits(static_cast<std::uint8_t>(window[i]), 2) +
                     "    ");
        const ByteEntry e = readByte(x);
        if (e.kind == Entry::Escape) return shown;
        if (e.kind == Entry::Dot) {
            if (!changed) return shown;
            break;
        }
        if (e.kind == Entry::Invalid) {
            shown = reportSyntaxError(x, e.row);
            continue;
        }
        if (e.kind == Entry::Value) {
            window[i] = static_cast<char>(e.value);
            changed = true;
            shown = {};
        }
        address = nextAddress(address);
        ++i;
    }
    if (changed) writeRaw(x, protocol::rawLine(protocol::kInputBlock));
    pause(x);
    if (changed) shown = later(shown, sendCommand(x, window).status);
    return shown;
}

// Where the entry of a FILL ended (the byte position), and the message that stands.
struct FillEntry {
    int byte_number = 1;
    ShownMessage shown;
};

// Steps of FILL in BINARY (inBinary).
FillEntry fillBlock(Exchange& x, ParameterMemory& memory, const RamBlock& block) {
    TextScreen& screen = x.screen;
    int k = 1;
    ShownMessage shown;  // as in EDIT RAM: a value typed clears "SYNTAX ERROR"
    std::string pattern;
    screen.reverseColours();
    screen.write("BYTE NO. DATA");
    screen.normalColours();
    screen.endLine();
    while (k <= block.byte_count) {
        screen.write(" " + formatHex5(static_cast<std::uint32_t>(k)) + "   : ");
        const ByteEntry e = readByte(x);
        if (e.kind == Entry::Escape) return {k, shown};
        if (e.kind == Entry::Dot) break;
        if (e.kind == Entry::Invalid) {
            shown = reportSyntaxError(x, e.row);
            continue;
        }
        if (e.kind == Entry::Empty) {
            const int row = screen.row();
            screen.locate(e.row, kErasedTextColumn);
            screen.write(x.config.erased_text);
            screen.locate(row, 1);
            pattern.push_back(static_cast<char>(x.config.erased_value));
        } else {
            pattern.push_back(static_cast<char>(e.value));
            shown = {};
        }
        ++k;
    }
    if (pattern.empty()) return {k, shown};

    screen.write("*** Wait ***");
    screen.endLine();
    // The dots start on the row below: every line sent starts them on the cursor's row.
    const std::string length_line =
        protocol::valueLine(block.byte_count_hex, protocol::Register::Length);
    const Reply length_reply = sendCommand(x, length_line);
    if (!length_reply.succeeded()) return {k, later(shown, length_reply.status)};
    writeRaw(x, protocol::rawLine(protocol::kInputBlock));
    // Few large writes: a short pattern of a long fill is doubled up to 100 bytes or more.
    if (block.byte_count > kLongFill && pattern.size() < kShortPattern)
        while (pattern.size() < kLengthenedPattern) pattern += pattern;
    pause(x);
    const auto total = static_cast<std::size_t>(block.byte_count);
    std::size_t sent = 0;
    for (int writes = 1; sent + pattern.size() <= total; ++writes) {
        writeRaw(x, pattern);
        sent += pattern.size();
        if (writes % kWritesPerDot == 0) progressDot(x);
    }
    if (sent < total) writeRaw(x, std::string_view(pattern).substr(0, total - sent));
    writeRaw(x, protocol::kLineEnd);
    shown = later(shown, readReply(x).status);
    memory.ram_init = formatHex5(static_cast<std::uint32_t>(block.end_address));
    return {k, shown};
}

}  // namespace

std::string nextAddress(const std::string& text) { return formatHex5(valueOf(text) + 1); }

Listing displayRam(Exchange& x, ParameterMemory& memory) {
    // Escape leaves the listing after any piece and every wait for the next one, also of a
    // listing that never ends; the address stays.
    EscapeLeavesWaits leave(x.link);
    ReplyOptions options(ReplyMode::ListPieces);
    options.on_piece = [&](std::string_view piece) {
        x.screen.write(piece.substr(0, piece.size() - kTerminatorLength));
        x.screen.flush();
        if (x.keyboard.takeTypedKey(Key::ch(keys::kEsc))) throw EscapePressed{};
        return true;
    };
    Reply reply;
    try {
        reply = sendCommand(x, protocol::kListing, options);
    } catch (const EscapePressed&) {
        dropListPieces(x.link);
        x.screen.endLine();
        // The rest of the listing is dropped, not shown; a further Escape stops waiting for it.
        drainLine(x);
        return {ListingEnd::Left, {}};
    }
    dropListPieces(x.link);
    if (!reply.succeeded()) return {ListingEnd::Refused, reply.status};
    const std::uint32_t step =
        x.setup.setup_choices[kDisplayStepItem] == 2 ? kShortDisplayStep : kDisplayStep;
    memory.ram_init = formatHex5(valueOf(memory.ram_init) + step);
    x.screen.endLine();
    return {ListingEnd::Shown, {}};
}

StepEnd editRam(Exchange& x, ParameterMemory& memory, const RamBlock& block) {
    x.screen.endLine();
    std::int32_t length = kEditWindow;
    std::string length_text = "0080";
    if (block.start_address + kEditWindow >= x.config.ram_size) {
        length = x.config.ram_size - block.start_address;
        length_text = hexDigits(static_cast<std::uint32_t>(length), 4);
    }
    // Nothing has been switched yet when the programmer refuses the length.
    const Reply length_reply =
        sendCommand(x, protocol::valueLine(length_text, protocol::Register::Length));
    if (!length_reply.succeeded()) return stepEnd(length_reply);
    return inBinary(x, [&] { return editWindow(x, memory, static_cast<std::size_t>(length)); });
}

namespace {

// The RAM start and length lines of a block of `length` bytes at `address`.
Reply sendRamBlock(Exchange& x, std::uint32_t address, std::size_t length) {
    return sendLines(x, {protocol::valueLine(formatHex5(address), protocol::Register::RamStart),
                         protocol::valueLine(formatHex5(static_cast<std::uint32_t>(length)),
                                             protocol::Register::Length)});
}

}  // namespace

std::optional<std::string> readRamBytes(Exchange& x, std::uint32_t address, std::size_t length) {
    if (!sendRamBlock(x, address, length).succeeded()) return std::nullopt;
    std::optional<std::string> bytes;
    const StepEnd back = inBinary(x, [&] {
        const ReplyOptions whole(ReplyMode::RawStream,
                                 outputBlockEnd(SerialFormat::Binary, length));
        const Reply reply = sendCommand(x, protocol::kOutputBlock, whole);
        if (reply.succeeded() && reply.text.size() >= length) bytes = reply.text.substr(0, length);
        return reply.status;
    });
    return back.done ? bytes : std::nullopt;
}

StepEnd writeRamBytes(Exchange& x, std::uint32_t address, std::string_view bytes) {
    const Reply block = sendRamBlock(x, address, bytes.size());
    if (!block.succeeded()) return stepEnd(block);
    bool written = false;
    const StepEnd back = inBinary(x, [&] {
        writeRaw(x, protocol::rawLine(protocol::kInputBlock));
        pause(x);
        const Reply reply = sendCommand(x, bytes);
        written = reply.succeeded();
        return reply.status;
    });
    return {back.done && written, back.shown};
}

StepEnd restoreFormatIfDue(Exchange& x) { return restoreFormatIfDue(x, {}); }

StepEnd restoreFormatIfDue(Exchange& x, const ReplyOptions& options) {
    if (!formatRestoreDue(x.link)) return {true, {}};
    const Reply reply = sendCommand(x, protocol::formatLine(x.link.settings.format), options);
    markFormatRestoreDue(x.link, false);
    return stepEnd(reply);
}

FillEnd fillRam(Exchange& x, ParameterMemory& memory, const RamBlock& block) {
    FillEnd end;
    const StepEnd binary = inBinary(x, [&] {
        const FillEntry entry = fillBlock(x, memory, block);
        end.byte_number = entry.byte_number;
        return entry.shown;
    });
    end.done = binary.done;
    end.shown = binary.shown;
    return end;
}

}  // namespace orbi

/*
 * Puts serial numbers into parts a set has already passed, by borrowing the user RAM for one small
 * programming pass per socket. The check before the first set fixes the field's placement and
 * proves the RAM there is erased; stampSet relies on both and does nothing without a placement.
 * Each part then goes through a fixed order: take a number, select its socket alone, write the
 * RAM, program, verify, write the erased bytes back. The selection is restored once, after the
 * last part.
 */
#include "console/serial_stamping.h"

#include <algorithm>

#include "console/command_loop.h"
#include "console/program_state.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "link/sockets.h"
#include "platform/serial_numbers.h"
#include "records/command_table.h"
#include "records/hex.h"
#include "transfer/ram_editing.h"

namespace orbi {

namespace {

// Why a step failed: the programmer's status message its failure reply brought, else the
// console's message shown last.
std::string failureText(const ProgramState& s, ShownMessage status, const char* what) {
    // Message number 0 stands for no message, and the result is then `what` alone.
    const int n = status ? status.number : s.messages.last_message_shown;
    const std::string& text = n ? s.messages.table.text(n) : std::string();
    return std::string(what) + (text.empty() ? "" : ": " + text);
}

// The device operation of command-table row `row` (PROGRAM, VERIFY) over the field alone:
// its RAM start, length and device start lines, then its letter; done when `socket`
// succeeded (with the status message of a refusal).
StepEnd fieldOperation(ProgramState& s, const SerialPlacement& p, int socket, int row) {
    const auto line = [](std::uint32_t v, protocol::Register r) {
        return protocol::valueLine(formatHex5(v), r);
    };
    const Reply lines =
        sendLines(s.exchange, {line(serialOperationStart(p, socket), protocol::Register::RamStart),
                               line(p.words, protocol::Register::Length),
                               line(p.device_word, protocol::Register::DeviceStart)});
    // The operation's letter is not sent after a refused line, since it would run with a start or
    // length left from before.
    if (!lines.succeeded()) return stepEnd(lines);
    const Reply reply = sendCommand(s.exchange, protocol::operationLine(s.commands.row(row)));
    // A reply that succeeded is not enough: this socket must also be among those it lists.
    return {reply.succeeded() && hasSocket(succeededSockets(reply.text), socket), reply.status};
}

// The serial file's number and the part's line on the screen.
void showPart(ProgramState& s, const PartSerial& part) {
    std::string line = "** SERIAL NUMBER " + std::to_string(part.socket) + "      - " +
                       (part.number ? std::to_string(*part.number) : std::string("none"));
    if (!part.passed) line += "  FAILED: " + part.reason;
    s.screen.write(line);
    s.screen.endLine();
}

}  // namespace

std::optional<std::string> SerialStamping::check(ProgramState& s) {
    std::string why;
    placement_ = placeSerialField(field_, s.config, s.setup, why);
    if (!placement_) return why;
    const SerialPlacement& p = *placement_;
    const auto erased = static_cast<char>(s.config.erased_value);
    // The expected bytes double as the bytes to restore: once the check has passed, the RAM is
    // known to hold exactly these.
    image_.assign(p.ram_bytes, erased);
    // With a stride each socket has its own RAM block, and all four are read because the sockets
    // to be stamped are not known yet; without one a single read covers them.
    const int blocks = p.socket_stride ? 4 : 1;
    for (int socket = 1; socket <= blocks; ++socket) {
        std::optional<std::string> held;
        if (!runGuarded(s,
                        [&] {
                            held =
                                readRamBytes(s.exchange, serialRamAddress(p, socket), p.ram_bytes);
                        }) ||
            !held)
            return "the image's bytes at the serial field cannot be read from the user RAM";
        // Compares lengths too, so a short read is refused as well.
        if (*held != image_) {
            const std::vector<std::uint8_t> bytes(held->begin(), held->end());
            return "the image holds " + serialBytesText(bytes) +
                   " at the serial field (RAM address " + formatHex5(serialRamAddress(p, socket)) +
                   "), not the erased value " + s.config.erased_text +
                   ": a field is programmed once, from erased";
        }
    }
    return std::nullopt;
}

bool SerialStamping::stampPart(ProgramState& s, PartSerial& part) {
    const SerialPlacement& p = *placement_;
    // The number is used up here, before anything is sent, so a failure in a later step spends it.
    // The two early returns below give true because the programmer is still untouched.
    const SerialNumberTaken taken = numbers_.take();
    if (!taken.number) {
        part.failed_step = kSerialStep;
        part.reason = taken.why;
        return true;
    }
    part.number = taken.number;
    const std::optional<std::vector<std::uint8_t>> bytes = serialBytes(field_, *taken.number);
    // The check before the run looked at one number; a later one may not fit.
    if (!bytes) {
        part.failed_step = kSerialStep;
        part.reason = "the number " + std::to_string(*taken.number) + " does not fit a field of " +
                      std::to_string(field_.bytes) + (field_.bytes == 1 ? " byte" : " bytes");
        return true;
    }
    part.bytes = serialBytesText(*bytes);
    // The field's whole words: on a 16-bit device an odd last byte keeps the image's.
    std::string ram = image_;
    std::copy(bytes->begin(), bytes->end(), ram.begin());
    const auto fail = [&](const char* step, std::string reason) {
        part.failed_step = step;
        part.reason = std::move(reason);
    };
    const std::uint32_t address = serialRamAddress(p, part.socket);
    // Bit 0 is socket 1, so socket 3 gives 1 << 2 = 4.
    const int alone = 1 << (part.socket - 1);
    // Stays true if the selection is refused, as the RAM has not been written by then; from the
    // write on it is false until the restore succeeds.
    bool ram_back = true;
    const bool ran = runGuarded(s, [&] {
        const Reply alone_selected =
            sendCommand(s.exchange, protocol::socketsLine(static_cast<unsigned>(alone)));
        if (!alone_selected.succeeded())
            return fail("SELECT SOCKETS",
                        failureText(s, alone_selected.status, "the socket was not selected alone"));
        ram_back = false;
        StepEnd step = writeRamBytes(s.exchange, address, ram);
        if (!step.done) {
            fail("EDIT RAM",
                 failureText(s, step.shown, "the number was not written into the user RAM"));
        } else if (step = fieldOperation(s, p, part.socket, cmd::kProgram); !step.done) {
            fail("PROGRAM", failureText(s, step.shown, "the serial field was not programmed"));
        } else if (step = fieldOperation(s, p, part.socket, cmd::kVerify); !step.done) {
            fail("VERIFY", failureText(s, step.shown, "the serial field did not verify"));
        } else {
            part.passed = true;
        }
        // Runs after a failed step too, even a failed write, which may have changed some bytes. If
        // it is refused after a good verify, the part still passes but the run ends.
        ram_back = writeRamBytes(s.exchange, address, image_).done;
    });
    // A reason already noted is kept: the line may fail during the restore, after the step that
    // really failed.
    if (!ran && part.failed_step.empty())
        fail(kSerialStep, "the stamping was abandoned (the line failed)");
    if (!ran) part.passed = false;
    return ran && ram_back;
}

// `run_over` must come in false, or no part is stamped. With `passed` = 5, sockets 1 and 3 are
// tried in that order.
std::vector<PartSerial> SerialStamping::stampSet(ProgramState& s, int passed, bool& run_over) {
    std::vector<PartSerial> parts;
    if (!placement_) return parts;
    for (int socket = 1; socket <= 4; ++socket) {
        if (!hasSocket(passed, socket)) continue;
        PartSerial& part = parts.emplace_back();
        part.socket = socket;
        if (run_over) {
            // No number is taken for these parts, so none is spent.
            part.failed_step = kSerialStep;
            part.reason = "not stamped: the user RAM could not be put back after the part before";
        } else if (!stampPart(s, part)) {
            run_over = true;
        }
        showPart(s, part);
    }
    // Stamping leaves one socket selected alone, so the set's own selection is sent again. After a
    // failed restore this is skipped, as no set follows.
    if (!parts.empty() && !run_over) {
        const auto selection = static_cast<unsigned>(s.config.selected_sockets & 0xF);
        // An empty selection counts as not put back and ends the run, as does a lost line; a
        // refused command sets `run_over` inside.
        const bool back =
            selection != 0 && runGuarded(s, [&] {
                if (!sendCommand(s.exchange, protocol::socketsLine(selection)).succeeded())
                    run_over = true;
            });
        if (!back) run_over = true;
    }
    return parts;
}

}  // namespace orbi

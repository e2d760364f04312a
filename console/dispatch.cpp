// The handlers of the command table's rows, and the completion step after each command.

#include "records/abandon.h"
#include "console/command_end.h"
#include "console/command_loop.h"
#include "console/program_state.h"
#include "ui/screens.h"
#include "devices/device_selection.h"
#include "link/configuration.h"
#include "link/connection.h"
#include "link/device_operations.h"
#include "link/exchange.h"
#include "link/sockets.h"
#include "settings/setup_menu.h"
#include "transfer/file_transfer.h"
#include "transfer/ram_editing.h"
#include "transfer/split_size_directory.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbi {

namespace {

void advancePastDevice(ProgramState& s) {
    advancePastDeviceBlock(s.memory, s.block, s.config, s.setup);
}

CommandOutcome doneIf(bool done) {
    CommandOutcome outcome;
    outcome.done = done;
    return outcome;
}

const CommandOutcome kDone = doneIf(true);

// What a handler came to: the command's outcome, and the message its operation reported on
// the way, if any (which dispatchCommand puts into the outcome).
struct Handled {
    CommandOutcome outcome;
    ShownMessage shown;
};

Handled handled(const StepEnd& end) { return {doneIf(end.done), end.shown}; }

// An operation on the sockets' devices: done, with the results shown for its sockets.
CommandOutcome socketsDone(std::vector<SocketResult> results) {
    CommandOutcome outcome = kDone;
    outcome.socket_results = std::move(results);
    return outcome;
}

// The result step of an operation the programmer did when its letter went: the steps its
// row's traits name, in their order, none for a row without them. The sockets' results are
// those of the checksums when it shows them (they carry the checksums), else those of the
// socket result.
Handled operationResults(ProgramState& s) {
    const CommandRow& row = s.commands.row(s.params.command_index);
    if (row.has(trait::kToBlockEnd)) advanceToBlockEnd(s.memory, s.block);
    std::optional<std::string> ram_checksum;
    if (row.has(trait::kRamChecksum)) ram_checksum = showRamChecksum(s.exchange);
    std::optional<std::vector<SocketResult>> results;
    if (row.has(trait::kDeviceChecksums)) results = showDeviceChecksums(s.exchange);
    if (row.has(trait::kSocketResult)) {
        std::vector<SocketResult> shown = showSocketResult(s.exchange);
        if (!results) results = std::move(shown);
    }
    if (row.has(trait::kPastDeviceBlock)) advancePastDevice(s);
    CommandOutcome outcome = results ? socketsDone(std::move(*results)) : kDone;
    outcome.checksum = std::move(ram_checksum);
    return {outcome, {}};
}

// A failure reply to "B" judged every selected device bad: the command fails, with a
// failed result for each of them.
Handled blankCheckDevice(ProgramState& s) {
    BlankCheckEnd end = blankCheck(s.exchange);
    if (end.kind == BlankCheckEnd::Kind::Refused) return {doneIf(false), end.shown};
    CommandOutcome outcome = socketsDone(std::move(end.sockets));
    outcome.done = end.kind == BlankCheckEnd::Kind::Judged;
    return {outcome, end.shown};
}

Handled socketSelection(ProgramState& s) { return handled(selectSockets(s.exchange)); }

Handled deviceSelection(ProgramState& s) {
    return handled(selectDevice(s.exchange, s.files, &s.samples));
}

Handled setupMenu(ProgramState& s) {
    return handled(runSetupMenu(s.exchange, s.files, &s.samples));
}

Handled help(ProgramState& s) {
    showHelp(s.screen, s.keyboard, s.commands);
    return {kDone, {}};
}

// The messages of the connection check and the configuration query stand as the command's
// unless the configuration's own step reports a later one.
Handled programmerConfig(ProgramState& s) {
    const ShownMessage linked = establishLink(s.exchange);
    const StepEnd finished = finishConfiguration(s.exchange);
    return {doneIf(finished.done), later(linked, finished.shown)};
}

[[noreturn]] Handled quit(ProgramState&) { throw QuitRequested{}; }

// The parameter step leaves the list command to DISPLAY RAM, which shows the listing as it
// arrives; a refused listing ends the command as a refused parameter step does.
Handled displayRamListing(ProgramState& s) {
    const Listing listing = displayRam(s.exchange, s.memory);
    if (listing.end == ListingEnd::Refused) throw CommandAbandoned{listing.shown};
    return {doneIf(listing.end == ListingEnd::Shown), {}};
}

Handled editRamWindow(ProgramState& s) { return handled(editRam(s.exchange, s.memory, s.block)); }

Handled fillRamBlock(ProgramState& s) {
    const FillEnd end = fillRam(s.exchange, s.memory, s.block);
    s.fill_byte_number = end.byte_number;
    return {doneIf(end.done), end.shown};
}

// FILE DIRECTORY sends nothing: a listing is a success.
Handled fileDirectory(ProgramState& s) {
    listDirectory(s.screen, s.files, s.memory.file_name);
    return {kDone, {}};
}

Handled transferred(const TransferEnd& end, const std::string& file) {
    CommandOutcome outcome = doneIf(end.done);
    outcome.file = file;
    outcome.bytes = end.bytes;
    outcome.kept = end.kept;
    return {outcome, end.shown};
}

Handled receive(ProgramState& s) {
    return transferred(receiveFile(s.exchange, s.memory, s.block, s.files, &*s.transfer),
                       s.memory.file_name);
}

Handled transmit(ProgramState& s) {
    return transferred(transmitFile(s.exchange, s.memory, s.block, s.files, &*s.transfer),
                       s.memory.file_name);
}

Handled defaultLength(ProgramState& s) {
    const bool typed = !s.params.words[1].empty();
    return {kDone, setDefaultLength(s.screen, s.messages, s.config,
                                    typed ? s.params.padded[1] : std::string())};
}

Handled splitRam(ProgramState& s) {
    showSplit(s.screen, s.memory, s.block, s.config);
    return {kDone, {}};
}

// A handler runs once the parameter step has gone through (the programmer took every line
// sent, the letter too) and returns what the command came to: done for one that only shows
// or moves the console's own records; for one that talks to the programmer itself, what its
// operation returned; for an operation on the sockets' devices, the results it showed; and
// the message its operation reported, if any.
using Handler = Handled (*)(ProgramState&);

constexpr Handler kHandlers[cmd::kRowCount] = {
    blankCheckDevice,   // 0  B   BLANK CHECK
    operationResults,   // 1  CD  CHECKSUM DUT
    operationResults,   // 2  CR  CHECKSUM RAM
    operationResults,   // 3  CL  CLEAR RAM
    operationResults,   // 4  CM  COMPLEMENT
    operationResults,   // 5  DL  DELETE RAM
    displayRamListing,  // 6  D   DISPLAY RAM
    editRamWindow,      // 7  E   EDIT RAM
    operationResults,   // 8  ER  EEPROM ERASE
    operationResults,   // 9  ET  EEPROM TEST
    fileDirectory,      // 10 FD  FILE DIRECTORY
    fillRamBlock,       // 11 F   FILL
    help,               // 12 H   HELP
    operationResults,   // 13 I   ILLEGAL BIT CHECK
    operationResults,   // 14 M   MOVE BLOCK RAM
    operationResults,   // 15 P   PROGRAM
    programmerConfig,   // 16 PC  PROGRAMMER CONFIG.
    quit,               // 17 Q   QUIT
    operationResults,   // 18 R   READ DUT
    receive,            // 19 RX  RECEIVE
    deviceSelection,    // 20 SD  SELECT DEVICE
    socketSelection,    // 21 SS  SELECT SOCKETS
    setupMenu,          // 22 SU  SETUP
    operationResults,   // 23 SH  SHUFFLE RAM
    defaultLength,      // 24 S   SIZE(DEFAULT LENGTH)
    splitRam,           // 25 SP  SPLIT RAM
    transmit,           // 26 TX  TRANSMIT
    operationResults,   // 27 V   VERIFY
};

}  // namespace

CommandOutcome dispatchCommand(ProgramState& s, ShownMessage before) {
    Handled h = kHandlers[s.params.command_index](s);
    takeShownMessage(s.messages.table, later(before, h.shown), h.outcome);
    return h.outcome;
}

void finishCommand(ProgramState& s, CommandOutcome& outcome) {
    const CommandRow& row = s.commands.row(s.params.command_index);
    if (row.has(trait::kNoEndReport)) return;
    if (row.has(trait::kNoEndReportBeforeSecondByte) && s.fill_byte_number < 2) return;
    if (outcome.done) {
        s.screen.endLine();
        s.screen.endLine();
        s.screen.write("*** DONE ***");
        s.screen.endLine();
        s.screen.endLine();
        return;
    }
    const ShownMessage status = queryProgrammerError(s.exchange);
    // The programmer's status tells why, when no message has yet.
    if (outcome.message_text.empty() && status)
        outcome.message_text = s.messages.table.text(status.number);
}

}  // namespace orbi

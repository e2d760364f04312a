// The handlers of the command table's rows, and the completion step after each command.

#include "records/abandon.h"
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

namespace orbi {

namespace {

void advancePastDevice(ProgramState& s) {
    advancePastDeviceBlock(s.memory, s.block, s.config, s.setup);
}

bool deviceChecksums(ProgramState& s) {
    showDeviceChecksums(s.exchange);
    return true;
}

bool deviceChecksumsAndAdvance(ProgramState& s) {
    showDeviceChecksums(s.exchange);
    advancePastDevice(s);
    return true;
}

bool deviceChecksumsSocketsAndAdvance(ProgramState& s) {
    showDeviceChecksums(s.exchange);
    showSocketResult(s.exchange);
    advancePastDevice(s);
    return true;
}

bool socketResult(ProgramState& s) {
    showSocketResult(s.exchange);
    return true;
}

bool socketResultAndAdvance(ProgramState& s) {
    showSocketResult(s.exchange);
    advancePastDevice(s);
    return true;
}

bool advanceToEnd(ProgramState& s) {
    advanceToBlockEnd(s.memory, s.block);
    return true;
}

bool ramChecksum(ProgramState& s) {
    advanceToBlockEnd(s.memory, s.block);
    showRamChecksum(s.exchange);
    return true;
}

bool blankCheckDevice(ProgramState& s) { return blankCheck(s.exchange); }

bool socketSelection(ProgramState& s) { return selectSockets(s.exchange); }

bool deviceSelection(ProgramState& s) {
    selectDevice(s.exchange, s.files);
    return s.link.succeeded;
}

bool setupMenu(ProgramState& s) {
    runSetupMenu(s.exchange, s.files);
    return s.link.succeeded;
}

bool help(ProgramState& s) {
    showHelp(s.screen, s.keyboard, s.commands);
    return true;
}

bool programmerConfig(ProgramState& s) {
    establishLink(s.exchange);
    finishConfiguration(s.exchange);
    return s.link.succeeded;
}

[[noreturn]] bool quit(ProgramState&) { throw QuitRequested{}; }

// The programmer did the work when the letter was sent.
bool nothing(ProgramState&) { return true; }

// The parameter step leaves the list command to DISPLAY RAM, which shows the listing as it
// arrives; a refused listing ends the command as a refused parameter step does.
bool displayRamListing(ProgramState& s) {
    if (!displayRam(s.exchange, s.memory)) throw CommandAbandoned{};
    return s.link.succeeded;
}

bool editRamWindow(ProgramState& s) {
    editRam(s.exchange, s.memory, s.block);
    return s.link.succeeded;
}

bool fillRamBlock(ProgramState& s) {
    s.fill_byte_number = fillRam(s.exchange, s.memory, s.block);
    return s.link.succeeded;
}

// FILE DIRECTORY sends nothing: a listing is a success.
bool fileDirectory(ProgramState& s) {
    listDirectory(s.screen, s.files, s.memory.file_name);
    return true;
}

bool receive(ProgramState& s) {
    receiveFile(s.exchange, s.memory, s.block, s.files);
    return s.link.succeeded;
}

bool transmit(ProgramState& s) {
    transmitFile(s.exchange, s.memory, s.block, s.files);
    return s.link.succeeded;
}

bool defaultLength(ProgramState& s) {
    const bool typed = !s.params.words[1].empty();
    setDefaultLength(s.screen, s.messages, s.config, typed ? s.params.padded[1] : std::string());
    return true;
}

bool splitRam(ProgramState& s) {
    showSplit(s.screen, s.memory, s.block, s.config);
    return true;
}

// A handler runs once the parameter step has gone through (the programmer took every line
// sent, the letter too) and returns whether the command was done: true for one that only
// shows or moves the console's own records, the link's outcome of its last exchange for one
// that talks to the programmer itself.
using Handler = bool (*)(ProgramState&);

constexpr Handler kHandlers[cmd::kRowCount] = {
    blankCheckDevice,                  // 0  B   BLANK CHECK
    deviceChecksums,                   // 1  CD  CHECKSUM DUT
    ramChecksum,                       // 2  CR  CHECKSUM RAM
    advanceToEnd,                      // 3  CL  CLEAR RAM
    advanceToEnd,                      // 4  CM  COMPLEMENT
    nothing,                           // 5  DL  DELETE RAM
    displayRamListing,                 // 6  D   DISPLAY RAM
    editRamWindow,                     // 7  E   EDIT RAM
    socketResult,                      // 8  ER  EEPROM ERASE
    socketResult,                      // 9  ET  EEPROM TEST
    fileDirectory,                     // 10 FD  FILE DIRECTORY
    fillRamBlock,                      // 11 F   FILL
    help,                              // 12 H   HELP
    socketResultAndAdvance,            // 13 I   ILLEGAL BIT CHECK
    nothing,                           // 14 M   MOVE BLOCK RAM
    deviceChecksumsSocketsAndAdvance,  // 15 P   PROGRAM
    programmerConfig,                  // 16 PC  PROGRAMMER CONFIG.
    quit,                              // 17 Q   QUIT
    deviceChecksumsAndAdvance,         // 18 R   READ DUT
    receive,                           // 19 RX  RECEIVE
    deviceSelection,                   // 20 SD  SELECT DEVICE
    socketSelection,                   // 21 SS  SELECT SOCKETS
    setupMenu,                         // 22 SU  SETUP
    nothing,                           // 23 SH  SHUFFLE RAM
    defaultLength,                     // 24 S   SIZE(DEFAULT LENGTH)
    splitRam,                          // 25 SP  SPLIT RAM
    transmit,                          // 26 TX  TRANSMIT
    deviceChecksumsSocketsAndAdvance,  // 27 V   VERIFY
};

}  // namespace

CommandOutcome dispatchCommand(ProgramState& s) {
    const int index = s.params.command_index;
    const CommandRow& row = s.commands.row(index);
    const bool done = kHandlers[index](s);
    CommandOutcome outcome;
    outcome.done = done && s.messages.error_number == 0;
    outcome.message = s.messages.error_number;
    // An operation on the sockets' devices (a row that waits and shows the sockets): the last
    // reply, the answer to its letter, names the sockets that succeeded.
    if (row.socketsMark() && row.waitMark() && done)
        outcome.sockets = succeededSockets(s.link.last_reply);
    return outcome;
}

void finishCommand(ProgramState& s, const CommandOutcome& outcome) {
    const int index = s.params.command_index;
    if (index == cmd::kHelp || index == cmd::kProgrammerConfig || index == cmd::kDisplayRam)
        return;
    if (index == cmd::kFill && s.fill_byte_number < 2) return;
    if (outcome.done) {
        s.screen.endLine();
        s.screen.endLine();
        s.screen.write("*** DONE ***");
        s.screen.endLine();
        s.screen.endLine();
        return;
    }
    queryProgrammerError(s.exchange);
}

}  // namespace orbi

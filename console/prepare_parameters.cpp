// The parameter step of a typed command: remembered values replaced by typed ones, shown one
// per slot, sent with their suffixes, then the command's own letter.

#include <string>

#include "console/command_loop.h"
#include "console/program_state.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "link/sockets.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "transfer/file_transfer.h"

namespace orbi {

namespace {

// The remembered field a parameter type reads and writes.
std::string* rememberedField(ParameterMemory& m, char type) {
    switch (type) {
    case 'R':
    case 'S': return &m.ram_init;
    case 'L': return &m.length;
    case 'D': return &m.dvc_init;
    case 'U':
    case 'T': return &m.up_limit;
    case 'I': return &m.init_adr;
    default: return nullptr;
    }
}

// Refuses, before anything is sent, a file name DOS cannot make and, for a command that
// makes its file, a target that cannot be made or replaced; the failure goes to the handler
// ("BAD FILE NAME", ...).
void checkFileName(ProgramState& s, const CommandRow& row) {
    atSite(FailureSite::TransferFile, [&] { checkedFileName(s.memory.file_name); });
    if (row.has(trait::kMakesFile)) checkReceiveTarget(s.files, s.memory.file_name);
}

// The block of the command being prepared must fit the user RAM after one wrap.
bool blockFits(const ProgramState& s) { return s.block.end_address <= s.config.ram_size; }

// Sends one value line. A command that Escape leaves in every wait on the programmer may be
// left so in the waits for these lines too. No operation has started yet, so no status is
// asked for: the command ends at the prompt.
Reply sendValue(ProgramState& s, const CommandRow& row, const std::string& line) {
    if (!row.has(trait::kEscapeLeavesWaits)) return sendCommand(s.exchange, line);
    EscapeLeavesWaits leave(s.link);
    try {
        return sendCommand(s.exchange, line);
    } catch (const EscapePressed&) {
        endInterrupted(s.exchange, false);
    }
}

// A run's policy wants other sockets selected (the survivors of a set, or the set's own
// selection again): the programmer is told before the operation; done when it took it.
StepEnd sendRunSelection(ProgramState& s) {
    if (!s.run_selection) return {true, {}};
    const int wanted = *s.run_selection;
    if (wanted == 0 || wanted == s.config.selected_sockets) return {true, {}};
    const Reply reply =
        sendCommand(s.exchange, protocol::socketsLine(static_cast<unsigned>(wanted)));
    if (reply.succeeded()) s.config.selected_sockets = wanted;
    return stepEnd(reply);
}

}  // namespace

void storeParameters(ProgramState& s) {
    const ParameterSet& p = s.params;
    const CommandRow& row = s.commands.row(p.command_index);
    ParameterMemory& m = s.memory;
    bool names_file = p.kind == LineKind::Directory;
    for (int slot = 1; slot <= 4; ++slot) {
        const char type = row.parameterType(slot);
        if (type == 'F') names_file = true;
        std::string* field = rememberedField(m, type);
        if (field && !p.words[slot].empty()) *field = p.padded[slot];
    }
    if (names_file) m.file_name = p.file_name;
}

ParameterStepEnd prepareParameters(ProgramState& s) {
    const ParameterSet& p = s.params;
    const int index = p.command_index;
    const CommandRow& row = s.commands.row(index);
    ParameterMemory& m = s.memory;

    if (row.deviceOperation()) {
        const StepEnd selected = sendRunSelection(s);
        if (!selected.done) return {ParameterStep::Stopped, selected.shown};
    }
    if (!m.last_command_index || *m.last_command_index != index) m.ram_init = "00000";
    storeParameters(s);
    s.block = computeRamBlock(m, s.config);
    if (row.has(trait::kStoresOnly)) return {ParameterStep::Sent, {}};

    for (int slot = 1; slot <= 4; ++slot) {
        const char type = row.parameterType(slot);
        const ParameterType* t = parameterTypeOf(type);
        if (!t) continue;
        s.screen.write(t->label);
        if (type == 'F') {
            s.screen.write(m.file_name);
            s.screen.endLine();
            checkFileName(s, row);
            continue;
        }
        const std::string value = rememberedField(m, type)->substr(0, 5);
        s.screen.write(value);
        s.screen.endLine();
        if (type == 'L' && !blockFits(s))
            return {ParameterStep::Stopped,
                    reportError(s.messages, s.screen, msg::kRamLimitsOverflow)};
        if (!row.sendsSlot(slot)) continue;
        const Reply sent = sendValue(s, row, protocol::parameterLine(value, *t));
        if (!sent.succeeded()) return {ParameterStep::Stopped, sent.status};
    }

    if (row.socketsMark()) showSelectedSockets(s.screen, s.config.selected_sockets);
    if (row.waitMark()) {
        s.screen.write("*** Wait ***");
        s.screen.endLine();
    }
    markLongOperation(s.link, row.waitMark());
    if (row.has(trait::kLetterByHandler) || row.programmerLetter() == ' ')
        return {ParameterStep::Sent, {}};
    const Reply letter = sendCommand(s.exchange, protocol::operationLine(row));
    return {letter.succeeded() ? ParameterStep::Sent : ParameterStep::LetterFailed, letter.status};
}

}  // namespace orbi

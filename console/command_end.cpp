#include "console/command_end.h"

#include <string>

#include "console/parser.h"
#include "console/program_state.h"
#include "records/command_listener.h"

namespace orbi {

void takeShownMessage(const MessageTable& table, ShownMessage shown, CommandOutcome& o) {
    o.done = o.done && !shown;
    o.message = shown.from_status ? 0 : shown.number;
    if (shown) o.message_text = table.text(shown.number);
}

CommandOutcome refusedWith(const MessageTable& table, int number) {
    CommandOutcome o;
    takeShownMessage(table, {number, false}, o);
    return o;
}

CommandOutcome failedWith(const MessageTable& table, ShownMessage shown) {
    CommandOutcome o;
    takeShownMessage(table, shown, o);
    return o;
}

CommandOutcome recordedOutcome(const ProgramState& s, CommandOutcome o) {
    // A transfer left by a failure, an abandonment or a termination: its file, the bytes
    // moved and the file kept, as a transfer that returned has them.
    if (s.transfer && o.file.empty()) {
        o.file = s.memory.file_name;
        o.bytes = s.transfer->bytes;
        o.kept = s.transfer->kept;
    }
    if (o.done) return o;
    // The message the operator saw: the handler's text, else the console's message by its
    // number, else the last one shown (the programmer's status after a failed exchange).
    if (o.message_text.empty()) {
        const int shown = o.message > 0 ? o.message : s.messages.last_message_shown;
        o.message_text = s.messages.table.text(shown);
        // The console's own message keeps its number in the record, however it got there.
        if (o.message == 0 && !s.messages.last_shown_is_status) o.message = shown;
    }
    // Else a failure that has no message: the "ERROR" line and its words.
    if (o.message_text.empty()) o.message_text = s.messages.error_line;
    return o;
}
std::string bytesAsRead(std::string_view line) {
    std::string out(line);
    for (char& c : out) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 96) c = static_cast<char>(code + 32);
    }
    return out;
}

void tellCommandEnded(ProgramState& s, std::string_view line, const CommandOutcome& outcome,
                      TimePoint started) {
    if (!s.command_listener) return;
    const std::string command = bytesAsRead(tidyCommandLine(line));
    if (command.find_first_not_of(' ') == std::string::npos) return;
    const CommandOutcome recorded = recordedOutcome(s, outcome);
    s.command_listener->commandEnded(
        {command, recorded, s.config.current_device_code, s.clock.now() - started});
}

}  // namespace orbi

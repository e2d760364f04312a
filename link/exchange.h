#pragma once
// The exchange with the programmer: one command line out, one reply in, judged by its last
// three characters (">" CR LF success, "?" CR LF or "F" CR LF failure). ProgrammerLink owns
// the serial port for the whole run; nothing else reads it.
//
// Time base. The waits of the exchange are kept in the ratio settle : window : dot =
// 10 : 12 : 2 and scaled with the character time of the line rate (see timeBaseFor). Every
// wait is a blocking wait on the port with a timeout; a wait for data ends as soon as data
// arrives.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "link/serial_settings.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace orbi {

struct ProgramState;

struct TimeBase {
    Duration settle;   // longest wait at the start of a polling pass
    Duration window;   // time-out window, quiet window, and pause()
    Duration dot;      // silence per progress dot
};
// The time base at a line rate: one unit is the longer of a floor and a fraction of the
// character time, so replies at 110 baud and a slow programmer at 9600 are both waited for.
TimeBase timeBaseFor(int baud);

// Most that one reply may hold before the link reports a receive-buffer overflow.
constexpr std::size_t kReplyLimit = 64 * 1024;

struct ProgrammerLink {
    explicit ProgrammerLink(SerialPort& p) : port(p) {}

    SerialPort& port;
    SerialSettings settings;

    std::string current_command;
    std::string reply_buffer;
    std::size_t received_length = 0;
    std::string last_reply;
    bool succeeded = false;
    std::vector<std::string> list_pieces;   // 0-based here; piece n is list_pieces[n-1]
    bool timeout_armed = false;
    bool long_operation = false;
    bool baud_change_pending = false;
    int dot_row = 1;
    int dot_count = 0;
    int status_query_depth = 0;             // nesting of queryProgrammerError

    char commandKey() const { return current_command.empty() ? '\0' : current_command[0]; }
};

// Opening and reopening the line under primary_port.
void openPort(ProgramState& s);                 // 9600, receive buffer emptied
void reopenPort(ProgramState& s, int baud_index);

// Writes `text` and CR, then collects and judges the reply. Throws ReplyTimedOut when the
// armed time-out passes on a command other than "H".
void sendCommand(ProgramState& s, std::string_view text);
void readReply(ProgramState& s);
void writeRaw(ProgramState& s, std::string_view bytes);
bool inputPending(ProgramState& s);
void pause(ProgramState& s);
void progressDot(ProgramState& s);
// Sends "F" and reports the message of the first status bit that has one.
void queryProgrammerError(ProgramState& s);

// The message number of the first reported bit of a status reply (bits 24-31, 16-23, 8-15,
// 0-7, each pair from bit 0 up), or 0 when none has a text.
int statusMessage(const ProgramState& s, std::string_view reply);

}  // namespace orbi

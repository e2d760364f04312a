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

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/serial_port.h"
#include "records/messages.h"
#include "records/programmer_config.h"
#include "records/serial_settings.h"
#include "records/setup_record.h"

namespace orbi {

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
// Most that the pieces of one list reply may hold together.
constexpr std::size_t kListLimit = 1024 * 1024;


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

    int line_baud = 9600;                   // rate the port was last opened at
    Duration idle_time{0};                  // silence counted towards the next progress dot
    std::size_t list_bytes = 0;             // characters held in list_pieces
    bool checking_connection = false;       // a connection check (and its dialogue) runs
    bool in_fallback = false;               // the port fallback runs

    char commandKey() const { return current_command.empty() ? '\0' : current_command[0]; }
};

// What the exchange works with: the link (the port and the exchange state), the screen and
// keyboard of the connection dialogue and the progress dots, the clock of every wait, the
// messages a failure reply reports, and the configuration and setup records that a link
// restored by the dialogue reads anew. The console assembles one over its records for the
// run; the link layer takes nothing else of the program.
struct Exchange {
    ProgrammerLink& link;
    TextScreen& screen;
    Keyboard& keyboard;
    Clock& clock;
    Messages& messages;
    ProgrammerConfig& config;
    SetupState& setup;
};

// The time base at the rate the port is open at.
inline TimeBase currentTimeBase(const ProgrammerLink& link) { return timeBaseFor(link.line_baud); }

// Opening and reopening the line under primary_port.
// Start-up opening at 9600 (index 6); bytes already waiting are discarded. A port that cannot
// be had is thrown as PlatformError(SerialUnavailable) to the caller (no fallback).
void openPort(Exchange& x);
// Closes and opens primary_port at the rate of `baud_index`; waiting bytes stay. When the
// port is unavailable the fallback to the alternate port runs (once: unavailable under both
// names ends in the link-down notice, CommandAbandoned).
void reopenPort(Exchange& x, int baud_index);

// Writes `text` and CR, then collects and judges the reply; on return last_reply and
// succeeded are set (after a failure reply, last_reply is still this command's reply, the
// status query's reply having been read in between). Throws ReplyTimedOut when the armed
// time-out passes on a command other than "H".
// A time-out, device fault or I/O error of the port runs the connection check in place of
// the exchange: when a probe is answered at once the exchange has failed (succeeded false)
// and sendCommand returns; a link restored by the dialogue throws CommandAbandoned after the
// configuration query; a link given up shows the link-down notice and throws
// CommandAbandoned. A fault met while a connection check runs only fails the exchange.
// More than kReplyLimit characters in one reply throws PlatformError(SerialOverflow).
// A closed port (both names unavailable earlier) is opened again first; when it still
// cannot be had, the link-down notice follows (CommandAbandoned).
void sendCommand(Exchange& x, std::string_view text);
// Collects and judges a reply without writing first; continues reply_buffer.
void readReply(Exchange& x);
// Writes the bytes unchanged; reads nothing.
void writeRaw(Exchange& x, std::string_view bytes);
// True when a received character waits unread (one look, no wait).
bool inputPending(Exchange& x);
// Waits one window of the time base.
void pause(Exchange& x);
void progressDot(Exchange& x);
// Sends "F" and reports the message of the first status bit that has one. A failure reply
// to "F" starts no further status query.
void queryProgrammerError(Exchange& x);

// The message number of the first reported bit of a status reply (bits 24-31, 16-23, 8-15,
// 0-7, each pair from bit 0 up), or 0 when none has a text.
int statusMessage(const Exchange& x, std::string_view reply);

}  // namespace orbi

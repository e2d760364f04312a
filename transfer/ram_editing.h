#pragma once
// DISPLAY RAM, EDIT RAM and FILL: the programmer's user RAM byte by byte. EDIT RAM and FILL
// exchange raw bytes, so they switch the programmer to the BINARY format for their own use
// and back to the format in force (formatLine) before they return, on every path: when
// Ctrl-C abandons them on a line that does not answer the switch back, before the next command.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/messages.h"

namespace orbi {

struct Exchange;
struct ParameterMemory;
struct RamBlock;
struct ReplyOptions;

// DISPLAY RAM: sends the list command "l" and shows the programmer's listing as it arrives
// (each piece less the three characters the next one repeats), without its prompt. Escape
// after a piece or in a wait for the next one stops the display, also of a listing that
// never ends: the rest of the listing is read and dropped until the line is quiet
// (drainLine; a further Escape stops that wait too), and ram_init stays as it is; otherwise
// ram_init moves on by the display step of setup item 18 (160 bytes, or 40 at its third choice).
// Refused when the programmer refused the listing (with the status message its failure reply
// brought): the command then ends as after a refused parameter step.
enum class ListingEnd {
    Shown,    // the whole listing
    Left,     // Escape left it
    Refused,  // a failure reply
};
struct Listing {
    ListingEnd end = ListingEnd::Shown;
    ShownMessage shown;
};
Listing displayRam(Exchange& x, ParameterMemory& memory);

// EDIT RAM: fetches the window of 128 bytes at start_address (fewer at the end of the user
// RAM), shows one line per byte and takes a new value for each; "." ends the editing, Escape
// discards the changes. A changed window is written back whole. ram_init follows the byte
// shown. Not done when the programmer refused the length, else done when it took the format
// in force again on the way out. The message that stands: the last a refused line brought or
// the entry showed ("SYNTAX ERROR"; a value typed after it clears it), if any.
StepEnd editRam(Exchange& x, ParameterMemory& memory, const RamBlock& block);

// FILL: asks for a pattern of up to byte_count bytes ("." ends it, Enter takes the device's
// erased value, Escape gives up), then sends exactly byte_count bytes of the pattern
// repeated. ram_init moves to the end of the block. Returns the number of the byte position
// the entry ended at (the pattern length + 1, or the position where Escape was pressed),
// which the completion step of the command reads, and whether the programmer took the format
// in force again on the way out; the message that stands, as for EDIT RAM.
struct FillEnd {
    int byte_number = 1;  // the entry's first position, where a refused switch leaves it
    bool done = false;
    ShownMessage shown;
};
FillEnd fillRam(Exchange& x, ParameterMemory& memory, const RamBlock& block);

// Selects the format in force when an abandoned EDIT RAM or FILL left the programmer in
// BINARY (format_restore_due); nothing otherwise. The command loop runs it before the
// parameter step of every command that uses the line. Not done when the programmer refused
// the format (done when nothing was due). Its exchange waits as `options` say
// (under_time_out), else as the link stands.
StepEnd restoreFormatIfDue(Exchange& x);
StepEnd restoreFormatIfDue(Exchange& x, const ReplyOptions& options);

// The `length` bytes of the user RAM at `address`, fetched as EDIT RAM fetches its window
// (the RAM start and length lines, then "O" in BINARY and the format in force again);
// nullopt when the programmer refused a line or sent a shorter block.
std::optional<std::string> readRamBytes(Exchange& x, std::uint32_t address, std::size_t length);
// Writes `bytes` into the user RAM at `address` as EDIT RAM writes its window back ("I" and
// the bytes, in BINARY); not done when the programmer refused a line (with the status
// message the refusal brought, if any).
StepEnd writeRamBytes(Exchange& x, std::uint32_t address, std::string_view bytes);

// The five-digit text of the value of `text` plus 1.
std::string nextAddress(const std::string& text);

}  // namespace orbi

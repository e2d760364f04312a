#pragma once
// The configuration query and screen.

#include <cstdint>
#include <string>
#include <string_view>

#include "link/exchange.h"

namespace orbi {

struct ProgrammerConfig;

// "G", "[", "u", "j", the setup record back, "M" and "R", each reply read into its record;
// the first line the programmer refuses ends the query: its reply, else the last one.
Reply queryConfiguration(Exchange& x);
// "[": current_device_code from characters 2-5 of the reply; the code unchanged when the
// programmer refuses.
Reply queryDeviceCode(Exchange& x);
// "R": device size, width and erased state. The reply is parsed whether or not it succeeded.
Reply queryDevice(Exchange& x);
// The setup record to the programmer: "k" and CR raw, a pause, then the 64 characters as a
// command line (twice, at the old and the new rate, when a baud change is pending).
Reply writeSetupRecord(Exchange& x);
// The replies of the configuration query read into their records, without I/O. Each takes
// the reply as it came, terminator included, and changes only the fields it fills.
// "G": programmer_version, characters 1-4 as the screen shows them.
void takeVersion(ProgrammerConfig& c, std::string_view reply);
// "[": current_device_code, characters 2-5 as the screen shows them.
void takeDeviceCode(ProgrammerConfig& c, std::string_view reply);
// "u": selected_sockets, characters 1-2 read as hex.
void takeSelectedSockets(ProgrammerConfig& c, std::string_view reply);
// "M": ram_top_hex (4 digits of a 7-character reply, else 5, never the terminator),
// ram_size and ram_size_hex.
void takeRamTop(ProgrammerConfig& c, std::string_view reply);
// "R": device_info_read, and each of device size (with default_length), data width (with
// word_shift) and erased state that the reply holds.
void takeDeviceInfo(ProgrammerConfig& c, std::string_view reply);
// "j": the record out of the reply: its first 64 characters, never the terminator; positions
// the reply does not hold keep what the record had.
void takeSetupRecord(std::string& record, std::string_view reply);
// "d17=1" to "d19=1", then the configuration screen; not done when a line was refused (with
// its status message) or the device was not read ("DA or FAM are not correctly installed",
// once a command).
StepEnd finishConfiguration(Exchange& x);
void displayConfiguration(Exchange& x);

// A size in bytes or words shown in kilo units as in the "###K" field: rounded to a whole
// number and right-aligned in three characters; 1000 and more show all their digits
// (1048576 gives "1024K").
std::string kiloField(std::int64_t size);

}  // namespace orbi

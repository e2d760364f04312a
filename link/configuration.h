#pragma once
// The configuration query and screen.

#include <cstdint>
#include <string>
#include <string_view>

namespace orbi {

struct Exchange;
struct Reply;

void queryConfiguration(Exchange& x);
// "[": current_device_code from characters 2-5 of the reply; false (the code unchanged) when
// the programmer refuses.
bool queryDeviceCode(Exchange& x);
// "R": device size, width and erased state. The reply is parsed whether or not it succeeded;
// true when it did.
bool queryDevice(Exchange& x);
// The setup record to the programmer: "k" and CR raw, a pause, then the 64 characters as a
// command line (twice, at the old and the new rate, when a baud change is pending).
Reply writeSetupRecord(Exchange& x);
// The record out of a reply to "j": its first 64 characters, never the terminator; positions
// the reply does not hold keep what the record had.
void takeSetupRecord(std::string& record, std::string_view reply);
void finishConfiguration(Exchange& x);
void displayConfiguration(Exchange& x);

// A size in bytes or words shown in kilo units as in the "###K" field: rounded to a whole
// number and right-aligned in three characters; 1000 and more show all their digits
// (1048576 gives "1024K").
std::string kiloField(std::int64_t size);

}  // namespace orbi

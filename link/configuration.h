#pragma once
// The configuration query and screen.

#include <cstdint>
#include <string>
#include <string_view>

namespace orbi {

struct Exchange;

void queryConfiguration(Exchange& x);
void queryDevice(Exchange& x);
void finishConfiguration(Exchange& x);
void displayConfiguration(Exchange& x);

// A size in bytes or words shown in kilo units as in the "###K" field: rounded to a whole
// number and right-aligned in three characters; 1000 and more show all their digits
// (1048576 gives "1024K").
std::string kiloField(std::int64_t size);

}  // namespace orbi

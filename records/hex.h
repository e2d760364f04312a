#pragma once
// Hexadecimal text and numbers as the program exchanges them.

#include <cstdint>
#include <string>
#include <string_view>

namespace orbi {

struct HexValue {
    std::uint32_t value = 0;  // what the digits before any bad character gave
    std::int16_t small = 0;   // the value when below 32000, else 0
    bool ok = true;           // false: a character other than 0-9, A-F (message 3)
};
// Upper-case hexadecimal digits to a number; stops at the first other character
// ("5X" gives 5, "X5" gives 0, lower case is not a digit).
HexValue parseHex(std::string_view text);

// The digits of value div 65536 without leading zeros ("0" when 0), then value mod 65536
// as four digits: 0x800 gives "00800", 0x1F000 "1F000", 0x100000 "100000".
std::string formatHex5(std::uint32_t value);

// The last `width` characters of `value` in upper-case hex, zero-padded.
std::string hexDigits(std::uint32_t value, int width);

// Upper-case hex digits without leading zeros ("0" for 0).
std::string plainHex(std::uint32_t value);

}  // namespace orbi

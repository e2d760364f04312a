#pragma once
// The command line of sim743: its options (simUsage, the text of --help), the bounds of every
// number it takes, and the refusals of a command line it cannot take.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gnu_options.h"
#include "simulator/programmer.h"

namespace orbi {

// A number the command line or the control channel takes: decimal digits, or "0x" and
// hexadecimal digits (with `hex`, hexadecimal digits alone); with `kilo` a "K" suffix
// multiplies by 1024. simUsage names these bounds.
struct NumberRange {
    std::int64_t lo;
    std::int64_t hi;   // at most 2^32: digits are read one at a time against it
    const char* unit;  // said in a refusal; may be empty
    bool kilo = false;
    bool hex = false;
};
constexpr NumberRange kRamBytes{1024, 0x100000, "bytes, K for 1024", true};
constexpr NumberRange kMilliseconds{0, 60'000, "ms"};
constexpr NumberRange kMicrosPerKbyte{0, 1'000'000, "us"};
constexpr NumberRange kBaud{0, 9600, "baud"};
constexpr NumberRange kSocketMask{0, 0xF, "bit 0 = socket 1", false, true};
constexpr NumberRange kStatusWord{0, 0xFFFFFFFF, "", false, true};
constexpr NumberRange kPatternSeed{0, 0xFFFFFFFF, "", false, true};
constexpr NumberRange kByte{0, 0xFF, "", false, true};

// The value of `text` inside `range`, else nullopt. No length of digits overflows.
std::optional<std::int64_t> numberIn(std::string_view text, const NumberRange& range);
// What a refusal says of a number: "a whole number from 0 to 60000 (ms)".
std::string rangeText(const NumberRange& range);
// A number that is one of the programmer's line rates.
bool isBaud(std::optional<std::int64_t> n);

// The text of sim743 --help.
const char* simUsage();

struct SimOptions {
    SimulatorConfig config;
    std::string link, log, control;
    bool silent = false;
    bool help = false;     // --help or -h: no --link needed
    bool version = false;  // --version: no --link needed
};

// The options of a command line, or the usage error that refuses it (exit status 2).
using ParsedSimArgs = ParsedArgs<SimOptions>;

// The options of `args` (the words after the program's name), read the GNU way
// (platform/gnu_options.h).
ParsedSimArgs parseSimArgs(const std::vector<std::string>& args);

}  // namespace orbi

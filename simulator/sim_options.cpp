/*
 * Turns the command line of sim743 into a SimOptions value and holds its help text. parseSimArgs
 * hands the arguments to parseCommandLine together with the table kSimOptions, whose handlers
 * check a value and store it, and with checkTogether for the rules that span several options.
 * Numeric values go through numberIn, which reports a bad one as nullopt; number and setBaud turn
 * that into an OptionError naming the option and the text given. numberIn, rangeText and isBaud
 * stand outside the unnamed namespaces, so other code can apply the same number rules.
 */
#include "simulator/sim_options.h"

#include <algorithm>
#include <sstream>

#include "platform/gnu_options.h"
#include "simulator/records.h"

namespace orbi {

namespace {

// Written by hand and not derived from kSimOptions, so an option added or changed there has to be
// changed here too. The adjacent literals join into one string, which is why each line carries its
// own newline.
const char* const kUsage =
    "Usage: sim743 --link PATH [options]\n"
    "The simulated model 743 set programmer on a pseudo-terminal.\n"
    "  --link PATH           make the programmer's end of the line reachable at\n"
    "                        PATH: a symbolic link to the pty slave, removed at\n"
    "                        exit; the program under test opens PATH as its port\n"
    "  --ram-size N          user RAM, 1K to 1024K bytes (decimal, 0x hex, or K\n"
    "                        suffix); default 128K\n"
    "  --baud N              own line rate: 110 300 600 1200 2400 4800 9600\n"
    "                        (default 9600)\n"
    "  --think-ms N          think time before each reply, 0 to 60000 ms (default 3)\n"
    "  --op-us-per-kb N      time operations take per KB handled, 0 to 1000000 us\n"
    "                        (default 200)\n"
    "  --socket N=CODE[:blank|:data]\n"
    "                        socket N (1-4) holds a device of CODE, erased (default)\n"
    "                        or with sample content; repeatable\n"
    "  --device CODE         selected device type (default 110C)\n"
    "  --mask HEX            selected sockets, 0 to F, bit 0 = socket 1 (default F)\n"
    "  --firmware TEXT       the firmware version answered to \"G\", 4 characters\n"
    "                        (default 2140)\n"
    "  --setup-record HEX64  start setup record, 64 hex digits (default: the\n"
    "                        factory record)\n"
    "  --no-pace             send replies at once instead of 10 bits per character\n"
    "  --silent              start silent (lines are logged, not answered)\n"
    "  --log FILE            traffic log, one entry per line (\"> line\", \"< reply\",\n"
    "                        \"# note\"), written as it happens; \"# output delivered\"\n"
    "                        once the last byte of a reply to \"O\" has gone out\n"
    "  --control PATH        a FIFO made at PATH (removed at exit) taking one\n"
    "                        command a line:\n"
    "    silent on|off             fail-next XXXXXXXX (8 hex digits)\n"
    "    short-next                malformed-next\n"
    "    stray-next                a stray \">\" CR LF 50 ms after the next reply\n"
    "    stray                     a stray \">\" CR LF at once (\"# stray prompt\n"
    "                              delivered\" in the log once it has gone out)\n"
    "    late-next                 the next reply 1 s late (\"# late reply\n"
    "                              delivered\" in the log once it has gone out)\n"
    "                              the four -next faults take a LINE too: the next\n"
    "                              reply to that line, as in \"malformed-next O\"\n"
    "    answer-k on|off           answer the \"k\" before a setup record\n"
    "    pieces on|off [GAP_MS]    think MS\n"
    "    pace on|off               baud N\n"
    "    hangup                    reconnect\n"
    "    socket N CODE blank|data  socket N empty\n"
    "    socket N mismatch         the next VERIFY finds socket N differing\n"
    "    device CODE               select a device type at the programmer\n"
    "    ram pattern SEED          the whole RAM: byte at address A is the top byte\n"
    "                              of (A + 1) x 9E3779B1 + SEED x 85EBCA6B, SEED 1\n"
    "                              to 8 hex digits\n"
    "    ram fill XX               the whole RAM: the byte XX, 2 hex digits\n"
    "    dump N PATH               socket N's device content, its words' bytes in\n"
    "                              address order, into the file PATH, made whole\n"
    "                              beside it and renamed over it; only a regular\n"
    "                              file is replaced\n"
    "                        MS and GAP_MS from 0 to 60000 (GAP_MS default 20).\n"
    "                        Each command taken is noted in the log as \"# control:\n"
    "                        COMMAND\"; one refused as \"# control: refused: COMMAND:\n"
    "                        REASON\" and on standard error.\n"
    "  --help, -h            this text, and end\n"
    "  --version             the name and version of this program, and end\n"
    "Options take their value as the next word or after \"=\" (--baud=1200); \"--\" ends\n"
    "the options.\n"
    "The PC side's line rate is read from the pty before reply bytes are delivered;\n"
    "replies due while the PC side runs at another rate are lost. While pacing is\n"
    "on, the PC side's bytes reach the programmer one character time apart too, as\n"
    "the line would carry them.\n";

// True for an empty text as well, so a caller that needs digits has to check the length itself.
bool allHexDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return hexValue(c) >= 0; });
}

}  // namespace

const char* simUsage() { return kUsage; }

// The value of `text` inside `range`, else nullopt. No length of digits overflows.
std::optional<std::int64_t> numberIn(std::string_view text, const NumberRange& range) {
    // The suffix is taken off before the digits are read and its factor applied at the end: 128K
    // becomes 128 x 1024 = 131072. A lone K leaves an empty text, refused below.
    std::int64_t factor = 1;
    if (range.kilo && !text.empty() && (text.back() == 'K' || text.back() == 'k')) {
        factor = 1024;
        text.remove_suffix(1);
    }
    int base = 10;
    // A range marked hex reads bare digits, so a 0x prefix is refused there at the x. Elsewhere
    // the prefix switches to base 16, and a bare 0x stays decimal and fails on the x.
    if (range.hex) {
        base = 16;
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        const int digit = hexValue(c);
        // hexValue also knows A to F, so the comparison with base is what keeps letters out of a
        // decimal number. A sign or a blank is refused as well, since it has no digit value.
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * base + digit;
        // Tested after each digit, so value stays small however long the text is. Dividing the
        // bound by the factor keeps the later multiplication inside it: with a bound of 1048576
        // and K, 1024 passes and 1025 does not.
        if (value > range.hi / factor) return std::nullopt;
    }
    value *= factor;
    // The lower bound can be tested only now, as the first digits of a good number may well lie
    // below it.
    if (value < range.lo) return std::nullopt;
    return value;
}

// What a refusal says of a number: "a whole number from 0 to 60000 (ms)".
std::string rangeText(const NumberRange& range) {
    std::ostringstream s;
    // Shows the bounds in the base the value is read in: 0 to 15 reads "from 0 to F".
    if (range.hex) s << std::hex << std::uppercase;
    s << (range.hex ? "a hexadecimal number from " : "a whole number from ") << range.lo << " to "
      << range.hi;
    // Looks at the first character, so unit has to point to a string; an empty one leaves out the
    // brackets.
    if (*range.unit) s << " (" << range.unit << ")";
    return s.str();
}

// Takes the optional straight from numberIn: no number is no rate, and the test for it comes
// before the value is used.
bool isBaud(std::optional<std::int64_t> n) { return n && baudCode(static_cast<int>(*n)) != 0; }

namespace {

// The value of a numeric option inside `range`.
std::int64_t number(const GivenValue& v, const NumberRange& range) {
    // Callers cast the result to narrower types, so the range they pass has to fit the field they
    // store it in.
    if (auto n = numberIn(v.text, range)) return *n;
    throw OptionError(v.option + " takes " + rangeText(range) + ", not \"" + v.text + "\"");
}

void setBaud(SimOptions& o, const GivenValue& v) {
    // Being inside kBaud is not enough, as the rates are single values and not a span; isBaud
    // decides. The rates in the message are typed out by hand and have to follow what baudCode
    // accepts.
    const auto n = numberIn(v.text, kBaud);
    if (!isBaud(n))
        throw OptionError(v.option + " takes one of 110 300 600 1200 2400 4800 9600, not \"" +
                          v.text + "\"");
    o.config.baud = static_cast<int>(*n);
}

// Splits a text such as "2=110C:data" into socket 2, code 110C and sample content. Without a colon
// the socket starts erased. The code is stored as written; nothing here looks it up.
void setSocket(SimOptions& o, const GivenValue& given) {
    const std::string& v = given.text;
    // The length is tested first, so that both characters exist when they are looked at.
    if (v.size() < 2 || v[1] != '=' || v[0] < '1' || v[0] > '4')
        throw OptionError(given.option + " takes N=CODE[:blank|:data] with N from 1 to 4, not \"" +
                          v + "\"");
    std::string code = v.substr(2);
    bool blank = true;
    if (const auto colon = code.find(':'); colon != std::string::npos) {
        // The content word is copied out before the resize below cuts it off the code. It runs to
        // the end of the text, so a second colon makes it an unknown word.
        const std::string kind = code.substr(colon + 1);
        if (kind != "blank" && kind != "data")
            throw OptionError(given.option + ": the content is blank or data, not \"" + kind +
                              "\"");
        blank = kind == "blank";
        code.resize(colon);
    }
    // Sockets are numbered from 1 and the array from 0, so "2=" fills element 1. Writing one
    // element is what lets the option be repeated for other sockets.
    o.config.sockets[static_cast<std::size_t>(v[0] - '1')] = SocketStart{code, blank};
}

void setSetupRecord(SimOptions& o, const GivenValue& v) {
    // 64 digits stand for 32 bytes; the record is kept as text, in the letter case given.
    if (v.text.size() != 64 || !allHexDigits(v.text))
        throw OptionError(v.option + " takes 64 hexadecimal digits, not \"" + v.text + "\"");
    o.config.setup_record = v.text;
}

using Rule = OptionRule<SimOptions>;
constexpr OptionValue kText = OptionValue::Text;
constexpr OptionValue kSwitch = OptionValue::None;

// A row gives the long name, whether a value follows, the handler and, for help, a one-letter
// form. Switch handlers ignore their second argument. The vector is built during start-up, so
// parseSimArgs must not be called from the initializer of a global in another source file.
const std::vector<Rule> kSimOptions = {
    {"help", kSwitch, [](auto& o, auto&) { o.help = true; }, 'h'},
    {"version", kSwitch, [](auto& o, auto&) { o.version = true; }},
    {"link", kText, [](auto& o, auto& v) { o.link = v.text; }},
    {"ram-size", kText,
     [](auto& o, auto& v) {
         o.config.ram_size = static_cast<std::uint32_t>(number(v, kRamBytes));
     }},
    {"baud", kText, setBaud},
    {"think-ms", kText,
     [](auto& o, auto& v) {
         o.config.think_time = std::chrono::milliseconds(number(v, kMilliseconds));
     }},
    {"op-us-per-kb", kText,
     [](auto& o, auto& v) { o.config.time_per_kbyte = Duration{number(v, kMicrosPerKbyte)}; }},
    {"socket", kText, setSocket},
    {"device", kText, [](auto& o, auto& v) { o.config.device_code = v.text; }},
    {"mask", kText,
     [](auto& o, auto& v) {
         // Bit 0 stands for socket 1, so a mask of 5 selects sockets 1 and 3.
         o.config.socket_mask = static_cast<unsigned>(number(v, kSocketMask));
     }},
    {"firmware", kText, [](auto& o, auto& v) { o.config.version = v.text; }},
    {"setup-record", kText, setSetupRecord},
    {"no-pace", kSwitch, [](auto& o, auto&) { o.config.pacing = false; }},
    {"silent", kSwitch, [](auto& o, auto&) { o.silent = true; }},
    {"log", kText, [](auto& o, auto& v) { o.log = v.text; }},
    {"control", kText, [](auto& o, auto& v) { o.control = v.text; }},
};

// --help and --version need no link.
void checkTogether(SimOptions& o, const GivenLine& given) {
    refuseOperands(given);
    // A missing option runs no handler, so its absence has to be looked for here. An empty --link
    // value counts as missing too.
    if (!o.help && !o.version && o.link.empty()) throw OptionError("--link PATH is required");
}

}  // namespace

ParsedSimArgs parseSimArgs(const std::vector<std::string>& args) {
    return parseCommandLine(args, kSimOptions, checkTogether);
}

}  // namespace orbi

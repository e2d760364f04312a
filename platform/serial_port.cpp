/*
 * Turns a DOS option text into a PortOptions value. The text is cut at its commas into trimmed
 * fields, which are then read by position: rate, parity, data bits, stop bits, and after those the
 * modem-line options, which are checked but not stored. An empty field after the rate keeps the
 * default that PortOptions gives. A refused field throws through one helper that quotes the whole
 * text as passed in, so the caller gets a complete result or an exception.
 */
#include "platform/serial_port.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "platform/failure.h"

namespace orbi {

namespace {

// The casts keep std::isspace defined for bytes above 127. A field of blanks comes out empty,
// which the parser treats like an omitted one.
std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

[[noreturn]] void unreadable(const std::string& options, const std::string& why) {
    throw PlatformError(Failure::Other, "serial options \"" + options + "\": " + why);
}

// Six digits at most keep std::stoi within int, and the digits-only test refuses signs and inner
// blanks. An empty field fails too, which makes the rate mandatory: the other callers test for
// empty first.
int smallNumber(const std::string& field, const std::string& options, const char* what) {
    if (field.empty() || field.size() > 6 || !std::all_of(field.begin(), field.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        unreadable(options, std::string("bad ") + what + " \"" + field + "\"");
    return std::stoi(field);
}

}  // namespace

PortOptions parsePortOptions(const std::string& options) {
    std::string text = options;
    // A leading port name ("COM1:9600,...") is allowed.
    if (auto colon = text.find(':'); colon != std::string::npos) text = text.substr(colon + 1);

    std::vector<std::string> fields;
    std::size_t start = 0;
    // The piece after the last comma is stored before the loop ends, so fields[0] exists even for
    // an empty text; "9600,N," gives three fields, the last one empty.
    for (;;) {
        auto comma = text.find(',', start);
        fields.push_back(trimmed(std::string_view(text).substr(start, comma == std::string::npos
                                                                          ? std::string::npos
                                                                          : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }

    PortOptions o;
    static constexpr std::array<int, 8> kRates{110, 150, 300, 600, 1200, 2400, 4800, 9600};
    o.baud = smallNumber(fields[0], options, "rate");
    if (std::find(kRates.begin(), kRates.end(), o.baud) == kRates.end())
        unreadable(options, "unsupported rate " + fields[0]);

    if (fields.size() > 1 && !fields[1].empty()) {
        if (fields[1].size() != 1) unreadable(options, "bad parity \"" + fields[1] + "\"");
        o.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(fields[1][0])));
        if (std::string_view("NEOSM").find(o.parity) == std::string_view::npos)
            unreadable(options, "bad parity \"" + fields[1] + "\"");
    }
    if (fields.size() > 2 && !fields[2].empty()) {
        o.data_bits = smallNumber(fields[2], options, "data bits");
        if (o.data_bits < 5 || o.data_bits > 8)
            unreadable(options, "bad data bits \"" + fields[2] + "\"");
    }
    if (fields.size() > 3 && !fields[3].empty()) {
        o.stop_bits = smallNumber(fields[3], options, "stop bits");
        if (o.stop_bits != 1 && o.stop_bits != 2)
            unreadable(options, "bad stop bits \"" + fields[3] + "\"");
    }
    // The remaining fields (CS, DS, CD, RS, LF, ... with optional time-outs) only switch off
    // modem-line checks, which this platform never makes.
    for (std::size_t i = 4; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        if (f.empty()) continue;
        std::string head;
        // Two letters decide, so a time-out after them is passed over unread: "cs500" is accepted
        // as "CS".
        for (char c : f.substr(0, 2))
            head.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        static constexpr std::array<std::string_view, 11> kKnown{"CS", "DS", "CD", "RS", "OP", "LF",
                                                                 "PE", "AS", "BI", "RB", "TB"};
        if (std::find(kKnown.begin(), kKnown.end(), head) == kKnown.end())
            unreadable(options, "unknown option \"" + f + "\"");
    }
    return o;
}

}  // namespace orbi

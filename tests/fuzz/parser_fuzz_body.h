#pragma once
// One fuzz run of the command-line parser: arbitrary lines, against a configuration the
// first bytes pick, must be tidied to a stable form and either refused with a message of the
// table or accepted as a row of the command table with its parameters in their bounds; the
// screen's cursor stays on the screen.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/parser.h"
#include "console/program_state.h"
#include "platform/fake/fakes.h"
#include "records/hex.h"
#include "tests/fuzz/fuzz_input.h"

namespace orbi {

inline bool tidyIsStable(std::string_view line) {
    const std::string tidy = tidyCommandLine(line);
    if (tidyCommandLine(tidy) != tidy) return false;
    if (tidy.find("  ") != std::string::npos || tidy.find(", ") != std::string::npos) return false;
    if (!tidy.empty() && (tidy.back() == ' ' || tidy.back() == ',')) return false;
    // Only blanks and commas are taken out.
    std::size_t i = 0;
    for (char c : line) {
        if (i < tidy.size() && tidy[i] == c) {
            ++i;
        } else if (c != ' ' && c != ',') {
            return false;
        }
    }
    return i == tidy.size();
}

inline bool runParserFuzz(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    TextScreen screen;
    ScriptedKeys keys;
    Keyboard keyboard(keys);
    MemoryFileSystem files;
    ManualClock clock;
    FakeSerialPort port(clock, nullptr);
    ProgramState s(screen, keyboard, files, clock, port);
    // A configuration read or not yet read: the RAM top from none to 1 MB.
    static constexpr const char* kTops[] = {"",  "7FFF", "1FFFF", "FFFFF",
                                            "0", "FFFF", "3FFFF", "7FFFF"};
    const std::uint8_t head = in.byte();
    s.config.ram_top_hex = kTops[head & 7];
    if (!s.config.ram_top_hex.empty()) {
        s.config.ram_size = static_cast<std::int32_t>(parseHex(s.config.ram_top_hex).value + 1);
        s.config.ram_size_hex = formatHex5(static_cast<std::uint32_t>(s.config.ram_size));
    }
    screen.locate(1 + (head >> 3) % TextScreen::kRows, 1);

    // Lines end at CR; each is parsed as the loop would hand it on.
    std::string line;
    auto parse = [&](const std::string& text) {
        if (!tidyIsStable(text)) return false;
        const ParameterSet p = parseCommandLine(s, text);
        const int n = p.refusal;
        if ((n != 0) != (p.kind == LineKind::Refused)) return false;
        if (n < 0 || n > 65 || (n > 0 && s.messages.table.text(n).empty())) return false;
        if (screen.row() < 1 || screen.row() > TextScreen::kRows || screen.column() < 1 ||
            screen.column() > TextScreen::kColumns)
            return false;
        if (n != 0 || p.kind == LineKind::Empty) return true;
        if (p.command_index < 0 || p.command_index > cmd::kLastIndex) return false;
        if (p.kind != LineKind::Command) return true;
        const CommandRow& row = s.commands.row(p.command_index);
        if (p.parameter_count > row.parameterCount()) return false;
        for (int slot = 1; slot <= 4; ++slot) {
            const auto i = static_cast<std::size_t>(slot);
            if (row.parameterType(slot) == 'F') continue;  // a file name of any length
            if (static_cast<int>(p.words[i].size()) > p.allowed_lengths[i]) return false;
            if (p.allowed_lengths[i] == 5 && p.padded[i].size() != 5) return false;
            if (p.allowed_lengths[i] == 5 && !p.words[i].empty() && !parseHex(p.words[i]).ok)
                return false;
        }
        return true;
    };
    for (char c : in.rest()) {
        if (c != '\r') {
            line.push_back(c);
            continue;
        }
        if (!parse(line)) return false;
        line.clear();
    }
    return parse(line);
}

}  // namespace orbi

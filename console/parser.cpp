#include "console/parser.h"

#include "records/hex.h"
#include "console/program_state.h"
#include "records/messages.h"

namespace orbi {

namespace {

bool isSeparator(char c) { return c == ' ' || c == ','; }

// The last five characters of "00000" followed by `word`.
std::string padFive(std::string_view word) {
    std::string t = "00000";
    t.append(word);
    return t.substr(t.size() - 5);
}

// True when the value text `value` lies above the limit text `limit`. The texts are capital
// hex digits compared from the left, which orders equal-length texts as numbers; a shorter
// text is first filled with leading zeros, so a six-digit limit (a 1 MB RAM, "100000") is
// compared as a number too. An empty limit (no configuration read yet) is below every value.
bool exceedsLimit(const std::string& value, const std::string& limit) {
    if (limit.empty()) return !value.empty();
    std::string a = value, b = limit;
    if (a.size() < b.size()) a.insert(0, b.size() - a.size(), '0');
    if (b.size() < a.size()) b.insert(0, a.size() - b.size(), '0');
    return a > b;
}

// The typed slots whose words are addresses or counts: every parameter type but the file name.
bool isPaddedType(char t) { return t != 'F' && parameterTypeOf(t) != nullptr; }

}  // namespace

std::string tidyCommandLine(std::string_view line) {
    std::string current(line);
    for (;;) {
        std::string next;
        next.reserve(current.size());
        for (std::size_t i = 0; i < current.size(); ++i) {
            // The character after the last one is an appended blank.
            char following = i + 1 < current.size() ? current[i + 1] : ' ';
            if (isSeparator(current[i]) && following == ' ') continue;
            next.push_back(current[i]);
        }
        if (next.size() == current.size()) return current;
        current = std::move(next);
    }
}

ParameterSet parseCommandLine(ProgramState& s, std::string_view line) {
    ParameterSet p;
    Messages& m = s.messages;
    TextScreen& screen = s.screen;
    auto refuse = [&](int number) {
        reportError(m, screen, number);
        p.kind = LineKind::Refused;
        p.refusal = number;
        return p;
    };

    const std::string tidy = tidyCommandLine(line);
    if (tidy.empty()) return p;

    int counter = 0;
    for (char c : tidy) {
        if (isSeparator(c)) {
            ++counter;
        } else if (counter <= 4) {
            p.words[static_cast<std::size_t>(counter)].push_back(c);
        }
    }
    p.parameter_count = counter;

    const std::optional<int> found = s.commands.lookup(p.words[0]);
    if (!found) return refuse(msg::kNoSuchCommand);
    const CommandRow& row = s.commands.row(*found);
    p.command_index = *found;
    m.adapter_messages = row.has(trait::kAdapterMessages);

    if (p.words[1] == "?") {
        p.kind = LineKind::SyntaxQuery;
        screen.endLine();
        return p;
    }
    if (row.has(trait::kDirectoryPattern)) {
        p.file_name = p.words[1];
        p.kind = LineKind::Directory;
        screen.endLine();
        return p;
    }

    const std::string top = padFive(s.config.ram_top_hex);
    bool limit_exceeded = false;
    for (std::size_t slot = 1; slot <= 4; ++slot) {
        const char type = row.parameterType(static_cast<int>(slot));
        const std::string& word = p.words[slot];
        if (type == 'F') {
            p.file_name = word;
            if (word.empty()) return refuse(msg::kNoFileName);
            continue;
        }
        if (isPaddedType(type)) {
            p.allowed_lengths[slot] = 5;
            p.padded[slot] = padFive(word);
            if (type == 'R' && exceedsLimit(p.padded[slot], top)) limit_exceeded = true;
            if ((type == 'L' || type == 'U') && exceedsLimit(p.padded[slot], s.config.ram_size_hex))
                limit_exceeded = true;
        } else {
            p.allowed_lengths[slot] = 0;
        }
        if (static_cast<int>(word.size()) > p.allowed_lengths[slot])
            return refuse(msg::kParameterTooLong);
    }

    if (p.parameter_count > row.parameterCount()) return refuse(msg::kTooManyParameters);

    screen.endLine();
    screen.write("! ");
    screen.write(row.name());
    screen.endLine();

    for (std::size_t slot = 1; slot <= 4 && static_cast<int>(slot) <= p.parameter_count; ++slot) {
        if (p.words[slot].empty() || p.allowed_lengths[slot] == 0) continue;
        if (!parseHex(p.words[slot]).ok) return refuse(msg::kParameterNotHex);
    }
    if (limit_exceeded) return refuse(msg::kRamLimitsOverflow);

    p.kind = LineKind::Command;
    return p;
}

}  // namespace orbi

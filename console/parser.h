#pragma once
// Turns a typed command line into a ParameterSet: tidies blanks and commas, splits it into
// the command word and up to four parameter words, finds the command and checks the
// parameters in a fixed order, refusing the line with a numbered message.

#include <array>
#include <string>
#include <string_view>

namespace orbi {

struct ProgramState;

// What the parser found a command line to be.
enum class LineKind {
    Empty,        // nothing left after tidying
    Refused,      // refused with a message (ParameterSet::refusal), which has been shown
    SyntaxQuery,  // word 1 is "?": the row's syntax line is due; nothing is stored or sent
    Directory,    // FILE DIRECTORY: its pattern is file_name; nothing is sent
    Command,      // recognised and checked: the parameter step is due
};

struct ParameterSet {
    LineKind kind = LineKind::Empty;
    int refusal = 0;                    // Refused: the number of the message shown
    int command_index = -1;             // -1 when no row was recognised
    std::array<std::string, 5> words;   // 0: command word, 1-4: parameter words as typed
    int parameter_count = 0;            // separators in the tidied line
    std::array<std::string, 5> padded;  // slots 1-4: last five of "00000" + word (typed slots)
    std::array<int, 5> allowed_lengths{};
    std::string file_name;  // the word of an F slot, or FILE DIRECTORY's pattern
};

// Runs of blanks to one blank, a blank or comma before a blank removed, until stable.
std::string tidyCommandLine(std::string_view line);

// Parses and checks `line` and returns what it is. Writes the acknowledgement line; on a
// refusal shows the message and returns its number with the line. Stores nothing of what it parsed
// (the parameter step does); file_name is filled for F slots and FILE DIRECTORY even when a
// later check refuses the line.
ParameterSet parseCommandLine(ProgramState& s, std::string_view line);

}  // namespace orbi

// The console's line vocabulary: the lines it builds, and every one of them held against the
// simulated programmer, which answers a line it does not know with "?" CR LF.

#include "link/protocol.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "records/command_table.h"
#include "simulator/programmer.h"
#include "tests/sim/sim_rig.h"

namespace orbi {
namespace {

using protocol::Register;

TEST(Protocol, BuiltLines) {
    struct Case {
        std::string built;
        const char* line;
    };
    const CommandTable table = buildCommandTable();
    const Case cases[] = {
        {protocol::valueLine("00000", Register::RamStart), "00000<"},
        {protocol::valueLine("00100", Register::Length), "00100;"},
        {protocol::valueLine("00000", Register::DeviceStart), "00000:"},
        {protocol::valueLine("08000", Register::FileStart), "08000W"},
        {protocol::parameterLine("0001A", *parameterTypeOf('L')), "0001A;"},
        {protocol::parameterLine("00010", *parameterTypeOf('T')), "00010:"},
        {protocol::operationLine(table.row(cmd::kProgram)), "P"},
        {protocol::socketsLine(0xF), "F="},
        {protocol::socketsLine(0x5), "5="},
        {protocol::deviceLine("110C"), "110C@"},
        {protocol::formatLine(SerialFormat::IntelHex), "DA"},
        {protocol::formatLine(SerialFormat::Motorola), "CA"},
        {protocol::formatLine(SerialFormat::Binary), "1A"},
        {protocol::rawLine(protocol::kInputBlock), "I\r"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.line);
}

TEST(Protocol, ModeLines) {
    struct Case {
        int item, choice;
        const char* line;
    };
    const std::vector<Case> cases{{17, 1, "0]"}, {17, 2, "1]"}, {17, 3, "2]"},
                                  {18, 1, "3]"}, {18, 2, "4]"}, {18, 3, "5]"},
                                  {19, 1, "6]"}, {19, 2, "7]"}, {19, 3, "8]"}};
    for (const auto& c : cases)
        EXPECT_EQ(protocol::modeLine(c.item, c.choice), c.line) << c.item << "/" << c.choice;
    EXPECT_THROW(protocol::modeLine(16, 1), std::out_of_range);
    EXPECT_THROW(protocol::modeLine(17, 4), std::out_of_range);
}

// Every line the console can send, each with a value the programmer takes.
std::vector<std::string> everyLine() {
    std::vector<std::string> lines(protocol::kLetterLines.begin(), protocol::kLetterLines.end());
    for (Register r : protocol::kRegisters) lines.push_back(protocol::valueLine("00010", r));
    for (SerialFormat f : kSerialFormats) lines.push_back(protocol::formatLine(f));
    for (int item = 17; item <= 19; ++item)
        for (int choice = 1; choice <= 3; ++choice)
            lines.push_back(protocol::modeLine(item, choice));
    lines.push_back(protocol::socketsLine(0xF));
    lines.push_back(protocol::deviceLine("110C"));
    const CommandTable table = buildCommandTable();
    for (const CommandRow& row : table.rows)
        if (row.programmerLetter() != ' ') lines.push_back(protocol::operationLine(row));
    for (char type : std::string("RSLDUTFI"))
        if (const ParameterType* t = parameterTypeOf(type); t && t->suffix != '\0')
            lines.push_back(protocol::parameterLine("00010", *t));
    return lines;
}

bool endsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The programmer's answer to `line` on a fresh programmer, with what the protocol has follow
// the two lines that answer only later: the setup record after "k", the end of a stream (CR)
// after "I".
std::string answerTo(const std::string& line) {
    test::SimRig rig;
    std::string answer = rig.send(protocol::rawLine(line));
    if (line == protocol::kRecordFollows)
        answer += rig.send(protocol::rawLine(factorySetupRecord(9600)));
    if (line == protocol::kInputBlock) answer += rig.send(std::string(protocol::kLineEnd));
    return answer;
}

TEST(Protocol, EveryLineIsOneTheProgrammerKnows) {
    const std::vector<std::string> lines = everyLine();
    for (const std::string& line : lines) {
        const std::string answer = answerTo(line);
        EXPECT_TRUE(endsWith(answer, protocol::kSuccessEnd) ||
                    endsWith(answer, protocol::kFailedEnd))
            << "line " << line << " answered " << answer;
    }
}

}  // namespace
}  // namespace orbi

// Typed input an unlucky operator (or a cat on the keyboard) gives: control keys, keys
// the terminal sends as unknown sequences, 8-bit and UTF-8 text, lines past the field,
// keys typed ahead during a long operation, and odd answers in the dialogues. The console
// goes on at its prompt each time, and QUIT still ends it cleanly.

#include <ostream>
#include <string>

#include "harness.h"

namespace orbi::e2e {
namespace {

struct TypedCase {
    const char* name;
    std::string keys;    // typed at the prompt, Enter included where it belongs
    std::string result;  // in the step's output once the console prompts again ("" none)
    friend void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }
};

class E2eTypedInput : public E2eTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(E2eTypedInput, ThePromptComesBackAndQuitEnds) {
    const TypedCase& c = GetParam();
    ASSERT_TRUE(startToPrompt());
    type(c.keys);
    ASSERT_TRUE(c.result.empty() ? waitForPrompt() : waitForOutputThenPrompt(c.result));
    command("q");
    ASSERT_TRUE(waitForExit(0));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, E2eTypedInput,
    ::testing::Values(
        // Raw mode: these are bytes, not signals; a control key is not kept in the line.
        TypedCase{"CtrlCAtThePrompt", "\x03\r", ""},
        TypedCase{"CtrlZAndCtrlBackslash", "\x1a\x1c\r", ""},
        TypedCase{"EveryControlKey",
                  std::string("\x01\x02\x04\x05\x06\x07\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14"
                              "\x15\x16\x17\x18\x19\x1d\x1e\x1f") +
                      "\r",
                  ""},
        // Sequences no key of the program has: read to their end, then nothing.
        TypedCase{"UnknownSequences", "\x1b[99~\x1b[1;5A\x1b[200~\x1bOx\r", ""},
        TypedCase{"BackspaceOnAnEmptyField", "\x7f\x7f\x08\r", ""},
        // Letters past Z are shifted like lower case; what is left is no command.
        TypedCase{"EightBitAndUtf8Text", "\xc3\xa9\xe2\x82\xac\xff\r", "COMMAND DOES NOT EXIST"},
        // The 50th character ends the line: the command is refused as too long, and the
        // rest is typed ahead into the next prompt, where Esc clears it.
        TypedCase{"PastTheFieldLength", "P " + std::string(60, '1') + "\x1b", "PARAMETER TOO LONG"},
        TypedCase{"CommasAndBlanksOnly", " , ,, \r", ""},
        TypedCase{"HexPastTheRam", "p fffff 10\r", "USER RAM LIMITS OVERFLOW"},
        // A word in a slot the row has no parameter for is too long for it (checked first).
        TypedCase{"ParametersPastTheRow", "cl 0 1 2 3 4\r", "PARAMETER TOO LONG"},
        TypedCase{"TooManyParameters", "tx name 0 400 100 5\r", "TOO MANY PARAMETERS"},
        TypedCase{"NotHex", "p 0g\r", "PARAMETER CHAR NOT HEX"},
        // Keys typed while a long operation runs wait for the prompt after it.
        TypedCase{"TypedAheadDuringAnOperation", "p 0 100\rcr 0 10\r", "** CHECKSUM RAM"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Odd answers to the no-connection question and the rate list: asked again, or the link is
// given up, never more.
struct AnswerCase {
    const char* name;
    std::string rate_answers;  // typed at the rate prompt, Enter included
    const char* outcome;       // shown last, before the prompt
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class E2eDialogueAnswer : public E2eTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(E2eDialogueAnswer, AskedAgainOrGivenUp) {
    const AnswerCase& c = GetParam();
    ASSERT_TRUE(startToPrompt());
    ASSERT_TRUE(control("silent on"));
    command("pc");
    ASSERT_TRUE(waitForOutput("NO CONNECTION, CHANGE BAUD RATE (Y/N) ?"));
    type("\x03\x1b[A");  // ignored in the answer
    command("y");
    ASSERT_TRUE(waitForOutput("Select BAUD RATE ( 1.. 7 ) ,or press <ESC> to exit"));
    ASSERT_TRUE(control("silent off"));
    type(c.rate_answers);
    ASSERT_TRUE(waitForOutputThenPrompt(c.outcome));
    command("q");
    ASSERT_TRUE(waitForExit(0));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, E2eDialogueAnswer,
    ::testing::Values(
        AnswerCase{"HugeNumberThenSeven", "99999999999999999999\r7\r", "DEVICE ERASED STATE : FF"},
        AnswerCase{"NegativeZeroAndEightThenSeven", "-1\r0\r8\r7\r", "DEVICE ERASED STATE : FF"},
        AnswerCase{"FractionRoundedToSeven", "6.5\r", "DEVICE ERASED STATE : FF"},
        AnswerCase{"LettersThenSeven", "ab\r7\r", "DEVICE ERASED STATE : FF"},
        // Three characters end the field by themselves: the Enter after them is an empty
        // answer.
        AnswerCase{"ThreeLettersThenEnterGivesUp", "abc\r", "RS-232C NOT OPERATING"},
        AnswerCase{"EscapeGivesUp", "\x1b", "RS-232C NOT OPERATING"},
        AnswerCase{"EmptyGivesUp", "\r", "RS-232C NOT OPERATING"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace orbi::e2e

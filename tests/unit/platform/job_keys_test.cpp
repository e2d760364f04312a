/*
 * Follows a job text until it comes out as keystrokes. parseJob strips comments and the sets mark
 * and leaves the answer lines, JobAnswers deals them out key by key, and a Keyboard turns to its
 * answers when a blocking read finds nothing typed. Tests with a Keyboard put it over a stub
 * source, so each key can be traced to typing or to the job.
 */
#include "platform/job_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake/fakes.h"
#include "platform/keyboard.h"

namespace orbi {
namespace {

TEST(JobFile, CommentsAndTheSetsMarkAreNoAnswers) {
    const JobFile job = parseJob("# a job\r\nSD\nC\n\n--- sets\nP 0 8000 0\r\n#x\nV 0 8000 0");
    EXPECT_EQ(job.answers, (std::vector<std::string>{"SD", "C", "", "P 0 8000 0", "V 0 8000 0"}));
    // An index into answers, not a line number: SD, C and the empty line are 0 to 2, so the first
    // answer after the mark is 3. Comments and the mark are not counted.
    EXPECT_EQ(job.sets_from, 3u);
    EXPECT_EQ(parseJob("A\nB\n").sets_from, 0u);
}

// CR LF, LF and CR alone each end a line, also mixed in one file; a CR LF is one line end,
// never a line end and an empty line.
TEST(JobFile, EveryLineEndEndsALine) {
    const std::vector<std::string> three = {"B", "V 0 100 0", "XYZ"};
    for (const char* text : {"B\r\nV 0 100 0\r\nXYZ\r\n", "B\nV 0 100 0\nXYZ\n",
                             "B\rV 0 100 0\rXYZ\r", "B\rV 0 100 0\r\nXYZ", "B\nV 0 100 0\rXYZ"})
        EXPECT_EQ(parseJob(text).answers, three) << text;
    // Only a CR directly followed by LF folds into one line end; CR CR and LF LF each leave an
    // empty answer between them.
    EXPECT_EQ(parseJob("A\r\rB\n\nC").answers, (std::vector<std::string>{"A", "", "B", "", "C"}));
    EXPECT_EQ(parseJob("# c\rSD\r--- sets\rP\r").answers, (std::vector<std::string>{"SD", "P"}));
}

struct Asking {
    Asked asked;
    Key key;
};

struct AnswerCase {
    // Becomes part of the test's name, so it must be unique and hold nothing but letters, digits
    // or underscores.
    const char* name;
    const char* job;
    std::vector<Asking> asks;
};

class JobAnswering : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(JobAnswering, GivesTheKeysOfEachQuestion) {
    JobAnswers answers(parseJob(GetParam().job));
    for (const Asking& a : GetParam().asks) EXPECT_EQ(answers.answer(a.asked), a.key);
    // A key question skips what is left of a begun line, so this shows that no further line
    // remains, not that the last one was used up.
    EXPECT_THROW(answers.answer(Asked::Key), JobEnded);
}

const Key kEnter = Key::ch(keys::kEnter);
constexpr Asked kLine = Asked::Line;
constexpr Asked kOne = Asked::Key;

// A named key at the end of a line is followed by no Enter: after "<F1>" the next line question
// already gives the A of the line below. An ordinary line such as "SD" gives S, D and then Enter.
INSTANTIATE_TEST_SUITE_P(
    Answers, JobAnswering,
    ::testing::Values(
        AnswerCase{"LineThenEnter",
                   "SD\n",
                   {{kLine, Key::ch('S')}, {kLine, Key::ch('D')}, {kLine, kEnter}}},
        AnswerCase{"OneKeyTakesTheFirstCharacterAndDropsTheRest",
                   "Cxyz\nY\n",
                   {{kOne, Key::ch('C')}, {kOne, Key::ch('Y')}}},
        AnswerCase{"EmptyLineIsEnterForBoth", "\n\n", {{kOne, kEnter}, {kLine, kEnter}}},
        AnswerCase{"NamedKeys",
                   "<ESC>\n<F1>\nA<ESC>\n",
                   {{kOne, Key::ch(keys::kEsc)},
                    {kLine, Key::ext(keys::kF1)},
                    {kLine, Key::ch('A')},
                    {kLine, Key::ch(keys::kEsc)}}},
        AnswerCase{"AKeyQuestionInTheMiddleOfALineTakesTheNextLine",
                   "AB\nN\n",
                   {{kLine, Key::ch('A')}, {kOne, Key::ch('N')}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(JobAnswers, ASetStartsAgainAfterTheMark) {
    JobAnswers answers(parseJob("X\n--- sets\nY\n"));
    EXPECT_EQ(answers.answer(Asked::Key), Key::ch('X'));
    EXPECT_EQ(answers.answer(Asked::Key), Key::ch('Y'));
    EXPECT_THROW(answers.answer(Asked::Key), JobEnded);
    // Goes back to Y, the first answer after the mark, and not to X; it works even though the
    // answers had just run out.
    answers.startSet();
    EXPECT_EQ(answers.answer(Asked::Key), Key::ch('Y'));
}

// Only blocking reads with nothing typed are answered: looks and finite waits see nothing and
// still go to the key source; a line is asked while a LineQuestion lives.
class CountingNothing final : public KeySource {
public:
    // Returns at once whatever the timeout, so even an endless wait cannot hang a test.
    std::optional<std::uint8_t> readByte(Millis timeout) override {
        waits.push_back(timeout);
        return std::nullopt;
    }
    std::vector<Millis> waits;
};

class RecordingAnswers final : public KeyAnswers {
public:
    Key answer(Asked a) override {
        asked.push_back(a);
        return Key::ch('k');
    }
    std::vector<Asked> asked;
};

TEST(JobAnswers, OnlyBlockingReadsAreAnswered) {
    CountingNothing source;
    Keyboard keyboard(source);
    RecordingAnswers answers;
    keyboard.setAnswers(&answers);
    int waits_before = 0;
    keyboard.setBeforeWait([&] { ++waits_before; });
    EXPECT_EQ(keyboard.readKey(Millis{0}), std::nullopt);
    EXPECT_EQ(keyboard.readKey(Millis{250}), std::nullopt);
    EXPECT_FALSE(keyboard.takeTypedKey(Key::ch(keys::kCtrlC)));
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_NE(std::find(source.waits.begin(), source.waits.end(), Millis{250}), source.waits.end());

    EXPECT_EQ(keyboard.waitKey(), Key::ch('k'));
    {
        const Keyboard::LineQuestion line(keyboard);
        EXPECT_EQ(keyboard.waitKey(), Key::ch('k'));
    }
    EXPECT_EQ(keyboard.waitKey(), Key::ch('k'));
    EXPECT_EQ(answers.asked, (std::vector<Asked>{Asked::Key, Asked::Line, Asked::Key}));
    // A lower bound: three blocking reads were answered, and the 250 ms wait may run the hook as
    // well.
    EXPECT_GE(waits_before, 3);
}

TEST(JobAnswers, KeysTypedAheadComeBeforeAnyAnswer) {
    ScriptedKeys source;
    source.type("z");
    Keyboard keyboard(source);
    RecordingAnswers answers;
    keyboard.setAnswers(&answers);
    EXPECT_EQ(keyboard.waitKey(), Key::ch('z'));
    EXPECT_TRUE(answers.asked.empty());
}

// A field that ends at its length leaves the rest of the job line: the next field does not
// get it.
TEST(JobAnswers, ANewLineQuestionDropsTheRestOfTheLineBefore) {
    CountingNothing source;
    Keyboard keyboard(source);
    JobAnswers answers(parseJob("ABCD\nXY\n"));
    keyboard.setAnswers(&answers);
    {
        const Keyboard::LineQuestion field(keyboard);
        EXPECT_EQ(keyboard.waitKey(), Key::ch('A'));
        EXPECT_EQ(keyboard.waitKey(), Key::ch('B'));
    }
    // Both fields ask with Asked::Line, so it is the new LineQuestion that makes the answers drop
    // "CD"; without it the next key would be C.
    const Keyboard::LineQuestion next(keyboard);
    EXPECT_EQ(keyboard.waitKey(), Key::ch('X'));
}

// A field that fills up before the job line's end is refused the line, naming it; a line that
// fills the field exactly fits (its Enter is all that is left), as does one a named key ends.
TEST(JobAnswers, ALineLongerThanItsFieldIsRefused) {
    struct Case {
        const char* job;
        int field;
        const char* refused;  // nullptr: it fits
    };
    // A named key counts as one character: "AB<ESC>" overfills a field of 2 because the Esc is
    // still to come, and fits one of 3. The refused text is the line as written, with <ESC>
    // spelled out.
    const Case cases[] = {
        {"ABCD\n", 3, "ABCD"},     {"ABC\n", 3, nullptr}, {"AB<ESC>\n", 2, "AB<ESC>"},
        {"AB<ESC>\n", 3, nullptr}, {"ABCD", 2, "ABCD"},
    };
    for (const Case& c : cases) {
        CountingNothing source;
        Keyboard keyboard(source);
        JobAnswers answers(parseJob(c.job));
        keyboard.setAnswers(&answers);
        const Keyboard::LineQuestion field(keyboard);
        // The LineQuestion above must be alive here, or each wait would take a new line instead of
        // the next character.
        for (int k = 0; k < c.field; ++k) keyboard.waitKey();
        if (!c.refused) {
            EXPECT_NO_THROW(keyboard.fieldFilled(c.field)) << c.job;
            continue;
        }
        try {
            keyboard.fieldFilled(c.field);
            ADD_FAILURE() << c.job << " was taken";
        } catch (const JobLineTooLong& e) {
            EXPECT_EQ(e.line, c.refused);
            EXPECT_EQ(e.text(), "the job line \"" + std::string(c.refused) +
                                    "\" does not fit its field of " + std::to_string(c.field) +
                                    " characters; it is not run");
        }
    }
}

TEST(JobAnswers, F1IsGivenItsText) {
    CountingNothing source;
    Keyboard keyboard(source);
    JobAnswers answers(parseJob("<F1>\n"));
    keyboard.setAnswers(&answers);
    keyboard.setFunctionKeyText(1, "H\r");
    // The job holds a single key, so the Enter of the second read can only come from the text the
    // keyboard stored for F1.
    EXPECT_EQ(keyboard.waitKey(), Key::ch('H'));
    EXPECT_EQ(keyboard.waitKey(), kEnter);
}

}  // namespace
}  // namespace orbi

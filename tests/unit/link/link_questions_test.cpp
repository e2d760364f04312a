// The recovery of the link asks its questions through LinkQuestions: with a scripted
// answerer in place of the operator, the lines sent and the outcome follow the answers, and
// the link draws nothing of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "ui/link_questions.h"
#include "link/connection.h"
#include "link/exchange.h"
#include "records/abandon.h"
#include "tests/unit/support/doubles.h"

namespace orbi {
namespace {

using test::LinkRig;

// Answers from a script and notes each question in the order asked.
class ScriptedQuestions final : public LinkQuestions {
public:
    std::deque<bool> change_answers;
    std::deque<std::optional<int>> rate_answers;
    std::vector<std::string> asked;

    bool changeRate() override {
        asked.push_back("change");
        const bool answer = change_answers.at(0);
        change_answers.pop_front();
        return answer;
    }
    std::optional<int> chooseRate() override {
        asked.push_back("rate");
        const std::optional<int> answer = rate_answers.at(0);
        rate_answers.pop_front();
        return answer;
    }
    void linkDown() override { asked.push_back("down"); }
};

// The link records with the scripted answerer in place of the operator.
struct ScriptedRig : LinkRig {
    ScriptedQuestions scripted;
    Exchange sx{link, screen, keyboard, clock, messages, config, setup, scripted, events};
};

enum class Outcome { Answered, Restored, Abandoned };

struct QuestionCase {
    const char* name;
    int own_baud;                          // 0: the programmer stays silent
    std::deque<bool> change;               // answers to "change the rate?"
    std::deque<std::optional<int>> rates;  // answers to "which rate?"
    Outcome outcome;
    std::vector<std::string> asked;
    std::vector<std::string> sent;  // up to the configuration query "G", if any
    bool queried;                   // the configuration was read
    int baud_index;                 // in force afterwards
};

void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

// The lines sent up to and including the first "G" (the configuration query's start).
std::vector<std::string> upToQuery(const std::vector<std::string>& lines) {
    const auto query = std::find(lines.begin(), lines.end(), "G");
    return {lines.begin(), query == lines.end() ? query : query + 1};
}

const std::vector<std::string> kThreeProbes{"H", "H", "H"};

std::vector<std::string> probesThen(std::vector<std::string> tail) {
    std::vector<std::string> lines = kThreeProbes;
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

class LinkQuestionsRecovery : public testing::TestWithParam<QuestionCase> {};

TEST_P(LinkQuestionsRecovery, FollowsTheAnswers) {
    const QuestionCase& c = GetParam();
    ScriptedRig rig;
    if (c.own_baud == 0) rig.peer.silent = true;
    else rig.peer.own_baud = c.own_baud;
    rig.scripted.change_answers = c.change;
    rig.scripted.rate_answers = c.rates;

    Outcome outcome = Outcome::Abandoned;
    try {
        outcome = checkConnection(rig.sx).check == LinkCheck::Answered ? Outcome::Answered
                                                                       : Outcome::Restored;
    } catch (const CommandAbandoned&) {
        // The outcome stays Abandoned.
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(rig.scripted.asked, c.asked);
    EXPECT_EQ(upToQuery(rig.sent()), c.sent);
    EXPECT_EQ(std::count(rig.sent().begin(), rig.sent().end(), "G"), c.queried ? 1 : 0);
    EXPECT_EQ(rig.link.settings.baud_index, c.baud_index);
    // The questions and the notice are the answerer's: the link has drawn nothing.
    EXPECT_EQ(rig.dump(), std::string(TextScreen::kRows, '\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LinkQuestionsRecovery,
    testing::Values(
        QuestionCase{"AnsweringProgrammer", 9600, {}, {}, Outcome::Answered, {}, {"H"}, false, 6},
        QuestionCase{"YesWithTheProgrammersRate",
                     2400,
                     {true},
                     {4},
                     Outcome::Restored,
                     {"change", "rate"},
                     probesThen({"H", "G"}),
                     true,
                     4},
        QuestionCase{
            "No", 0, {false}, {}, Outcome::Abandoned, {"change", "down"}, kThreeProbes, false, 6},
        QuestionCase{"EscapeAtTheRate",
                     0,
                     {true},
                     {std::nullopt},
                     Outcome::Abandoned,
                     {"change", "rate", "down"},
                     kThreeProbes,
                     false,
                     6},
        QuestionCase{"YesThenNoWhileSilent",
                     0,
                     {true, false},
                     {2},
                     Outcome::Abandoned,
                     {"change", "rate", "change", "down"},
                     probesThen(kThreeProbes),
                     false,
                     2}),
    [](const testing::TestParamInfo<QuestionCase>& p) { return std::string(p.param.name); });

TEST(LinkQuestionsFallback, AskedForTheRateOnTheOtherPort) {
    ScriptedRig rig;
    rig.port.unavailable = {"COM1"};
    rig.scripted.rate_answers = {3};
    reopenPort(rig.sx, 6);
    EXPECT_EQ(rig.scripted.asked, std::vector<std::string>{"rate"});
    EXPECT_EQ(rig.port.opened.back(), "com2:1200,N,8,,CS,DS");
    EXPECT_EQ(rig.dump(), std::string(TextScreen::kRows, '\n'));
}

}  // namespace
}  // namespace orbi

// The shared reader of the programs' command lines, over a table of its own: each rule's
// setter is handed the option's long name however it was typed, empty values are refused
// where the rule says so, and the program's check sees the line as given.

#include "platform/gnu_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbi {
namespace {

struct Toy {
    std::vector<std::string> set;  // "NAME=VALUE" per setter call, in order
    std::vector<std::string> seen_options, seen_operands;
};

void note(Toy& o, const GivenValue& v) { o.set.push_back(v.option + "=" + v.text); }

const std::vector<OptionRule<Toy>> kRules = {
    {"switch", OptionValue::None, note, 's'},
    {"text", OptionValue::Text, note},
    {"name", OptionValue::NonEmpty, note},
    {"number", OptionValue::Text,
     [](Toy& o, const GivenValue& v) {
         if (v.text != "7") throw OptionError(v.option + " takes 7, not \"" + v.text + "\"");
         note(o, v);
     }},
};

// The check of a program that takes operands: it keeps what it is shown.
void keepTheLine(Toy& o, const GivenLine& given) {
    o.seen_options = given.options;
    o.seen_operands = given.operands;
}

using Words = std::vector<std::string>;

TEST(GnuOptions, SettersGetTheLongNameAndTheValueInTheOrderGiven) {
    struct Case {
        const char* what;
        Words args;
        Words set;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"a switch by its short name", {"-s"}, {"--switch="}},
        {"a prefix is named in full", {"--sw", "--te=a"}, {"--switch=", "--text=a"}},
        {"an empty text where the rule allows it", {"--text="}, {"--text="}},
        {"a value that looks like an option", {"--name", "--text"}, {"--name=--text"}},
        {"a repeated option calls its setter twice",
         {"--text", "a", "--text", "b"},
         {"--text=a", "--text=b"}},
        {"a number the setter takes", {"--num=7"}, {"--number=7"}},
    };
    for (const Case& c : cases) {
        const ParsedArgs<Toy> parsed = parseCommandLine(c.args, kRules);
        ASSERT_TRUE(parsed.options) << c.what << ": " << parsed.error;
        EXPECT_EQ(parsed.options->set, c.set) << c.what;
        EXPECT_EQ(parsed.error, "") << c.what;
    }
}

TEST(GnuOptions, RefusesWhatTheRulesDoNotTake) {
    struct Case {
        Words args;
        const char* says;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--n", "x"}, "ambiguous option --n"},
        {{"--text"}, "missing value for --text"},
        {{"--name="}, "missing value for --name"},
        {{"--na", ""}, "missing value for --name"},
        {{"--switch=1"}, "--switch takes no value"},
        {{"--numb", "8"}, "--number takes 7, not \"8\""},
        // The setters run in order: the first refusal is the one said.
        {{"--number=8", "--name="}, "--number takes 7, not \"8\""},
        {{"--name=", "--number=8"}, "missing value for --name"},
        // A program without a check of its own takes no operands, not even after "--".
        {{"word"}, "unexpected argument \"word\""},
        {{"--", "--switch"}, "unexpected argument \"--switch\""},
    };
    for (const Case& c : cases) {
        const ParsedArgs<Toy> parsed = parseCommandLine(c.args, kRules);
        EXPECT_FALSE(parsed.options) << c.says;
        EXPECT_EQ(parsed.error, c.says);
    }
}

TEST(GnuOptions, TheCheckSeesTheLongNamesAndTheOperands) {
    const ParsedArgs<Toy> parsed =
        parseCommandLine(Words{"one", "--sw", "--te=a", "two", "--", "-s"}, kRules, keepTheLine);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->seen_options, (Words{"--switch", "--text"}));
    EXPECT_EQ(parsed.options->seen_operands, (Words{"one", "two", "-s"}));
}

}  // namespace
}  // namespace orbi

/*
 * Turns a list of argument words into options and operands by a table of spellings, using
 * getopt_long, and holds the small helpers a program needs for usage, version and usage errors.
 * readGnuOptions builds getopt's tables from the rules, loops over what it returns, and reports
 * each option as an index into those rules. Bad input leaves as an OptionError with the option
 * spelled for the user. getopt keeps its state in globals, so two parses must not overlap.
 */
#include "platform/gnu_options.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "platform/version.h"

namespace orbi {

namespace {

// getopt_long tells a long option by its value: 256 + its index in the table, beyond every
// short option's character.
constexpr int kLongBase = 256;

// Whether `typed` ("--s", "--s=1") is a prefix of more than one long name and equal to none.
bool ambiguous(const std::string& typed, const std::vector<OptionSpelling>& rules) {
    // "--s=1" gives "s": the dashes are skipped and the name stops at "=". Without "=", the huge
    // length is clamped to the end of the word.
    const std::size_t start = typed.find_first_not_of('-');
    if (start == std::string::npos) return false;
    const std::string name = typed.substr(start, typed.find('=') - start);
    int prefixed = 0;
    for (const OptionSpelling& s : rules) {
        if (name == s.name) return false;
        if (std::strncmp(s.name, name.c_str(), name.size()) == 0) ++prefixed;
    }
    return prefixed > 1;
}

std::string spelling(int val, const std::vector<OptionSpelling>& rules) {
    // With the base of 256, value 258 is the long name of rules[2]; a smaller value is the short
    // option's own character.
    if (val >= kLongBase)
        return std::string("--") + rules[static_cast<std::size_t>(val - kLongBase)].name;
    return std::string("-") + static_cast<char>(val);
}

}  // namespace

GivenCommandLine readGnuOptions(const std::vector<std::string>& args,
                                const std::vector<OptionSpelling>& rules) {
    // getopt_long may permute the words: it gets a copy of its own.
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.emplace_back("program");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of `words`, which must not be changed or resized from
    // here on.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // ':' first: a missing value is told apart from an unknown option, and getopt prints
    // nothing itself.
    std::string short_options = ":";
    std::vector<option> long_options;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const OptionSpelling& s = rules[i];
        // The value carries the rule's index, so the long table must stay in step with `rules`.
        long_options.push_back(option{s.name, s.takes_value ? required_argument : no_argument,
                                      nullptr, kLongBase + static_cast<int>(i)});
        if (s.short_name) {
            short_options += s.short_name;
            if (s.takes_value) short_options += ':';
        }
    }
    long_options.push_back(option{nullptr, 0, nullptr, 0});

    const int argc = static_cast<int>(words.size());
    optind = 0;  // glibc: start afresh, also after an earlier call
    opterr = 0;
    GivenCommandLine given;
    for (;;) {
        const int c =
            getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
        if (c == -1) break;
        if (c == ':') throw OptionError("missing value for " + spelling(optopt, rules));
        if (c == '?') {
            // For '?', optopt tells the cases apart: a long option's value means it was given
            // "=value" without taking one, a character is an unknown short option, and 0 is a long
            // name that matched nothing or too much.
            if (optopt >= kLongBase) throw OptionError(spelling(optopt, rules) + " takes no value");
            if (optopt != 0) throw OptionError("unknown option " + spelling(optopt, rules));
            // getopt has already stepped past the refused word, so it stands just before optind.
            std::string typed = argv[static_cast<std::size_t>(optind - 1)];
            typed = typed.substr(0, typed.find('='));
            throw OptionError((ambiguous(typed, rules) ? "ambiguous option " : "unknown option ") +
                              typed);
        }
        // One past the last rule stands for "not found" until a rule matches.
        std::size_t index = rules.size();
        if (c >= kLongBase) {
            index = static_cast<std::size_t>(c - kLongBase);
        } else {
            for (std::size_t i = 0; i < rules.size(); ++i)
                if (rules[i].short_name == c) index = i;
        }
        if (index >= rules.size()) throw OptionError("unknown option " + spelling(c, rules));
        given.options.push_back(
            GivenOption{index, rules[index].takes_value && optarg ? optarg : ""});
    }
    // By now getopt has moved the operands behind the options, so the rest of the words are
    // operands.
    for (int i = optind; i < argc; ++i)
        given.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
    return given;
}

void refuseOperands(const GivenLine& given) {
    if (!given.operands.empty())
        throw OptionError("unexpected argument \"" + given.operands.front() + "\"");
}

int refuseUsage(std::string_view program, std::string_view why) {
    // "%s" needs a terminating zero, which a string_view need not have; `why` is printed by its
    // length instead.
    const std::string name(program);
    std::fprintf(stderr, "%s: %.*s (see %s --help)\n", name.c_str(), static_cast<int>(why.size()),
                 why.data(), name.c_str());
    return kExitUsage;
}

int printUsage(const char* usage) {
    std::fputs(usage, stdout);
    return 0;
}

std::vector<std::string> programArguments(int argc, char** argv) {
    // With argc 0 the range from argv + 1 to argv + argc would run backwards.
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

int printVersion(std::string_view program) {
    std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(), kProjectVersion);
    return 0;
}

}  // namespace orbi

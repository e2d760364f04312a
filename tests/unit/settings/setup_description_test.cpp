// The reader of the setup description file: nineteen blocks of a title line (its last
// character the number of choice lines) and the names of the choices.

#include "settings/setup_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/fake/fakes.h"
#include "records/serial_settings.h"
#include "simulator/programmer.h"
#include "tests/unit/support/failures.h"
#include "tests/unit/support/sample_files.h"

namespace orbi {
namespace {

// Nineteen blocks: item i titled "ITEM i" with two choices "Ai", "Bi", except those in `odd`,
// which are given as they stand.
std::string description(const std::vector<std::pair<int, std::string>>& odd = {}) {
    std::string out;
    for (int i = 1; i <= kSetupItems; ++i) {
        bool given = false;
        for (const auto& [item, block] : odd)
            if (item == i) {
                out += block;
                given = true;
            }
        if (!given) {
            const std::string n = std::to_string(i);
            out += "ITEM " + n + " 2\r\nA" + n + "\r\nB" + n + "\r\n";
        }
    }
    return out;
}

SetupDescription read(const std::string& text) {
    MemoryFileSystem files;
    files.files["SETUP.TXT"] = text;
    return readSetupDescription(files);
}

TEST(SetupDescriptionReader, TitlesAndChoicesOfEachBlock) {
    const SetupDescription d =
        read(description({
                 {3, "TYPED 0\r\n"},  // a typed number: no choice lines
                 {4, "NINE   9\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n"},
                 {5, "NO DIGIT\r\n"},  // a last character that is no digit
                 {6, "\r\n"},          // an empty title line
                 {7, "A TITLE FAR LONGER THAN THE COLUMN 1\r\nONE\r\n"},
             }) +
             "ANYTHING AFTER THE LAST BLOCK\r\n");
    EXPECT_EQ(d[0].title, "ITEM 1 ");
    EXPECT_EQ(d[0].options, (std::vector<std::string>{"A1", "B1"}));
    EXPECT_EQ(d[2].title, "TYPED ");
    EXPECT_TRUE(d[2].options.empty());
    EXPECT_EQ(d[3].options.size(), 9u);
    EXPECT_EQ(d[3].options.back(), "9");
    EXPECT_EQ(d[4].title, "NO DIGI");
    EXPECT_TRUE(d[4].options.empty());
    EXPECT_EQ(d[5].title, "");
    EXPECT_TRUE(d[5].options.empty());
    EXPECT_EQ(d[6].title, "A TITLE FAR LONGER TH") << "cut to the menu's column";
    EXPECT_EQ(d[6].options, (std::vector<std::string>{"ONE"}));
    EXPECT_EQ(d[18].options, (std::vector<std::string>{"A19", "B19"}));
}

// A DOS text file ends at a Ctrl-Z: the last choice keeps no stray character.
TEST(SetupDescriptionReader, TheTextEndsAtACtrlZ) {
    const std::string whole = description();
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"in place of the last line end", whole.substr(0, whole.size() - 2) + "\x1A"},
        {"after the last line end", whole + "\x1A"},
        {"before a last line end", whole.substr(0, whole.size() - 2) + "\x1A\r\n"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(read(text)[18].options, (std::vector<std::string>{"A19", "B19"}));
    }
}

TEST(SetupDescriptionReader, FileThatEndsEarlyOrIsMissing) {
    struct Case {
        const char* what;
        std::optional<std::string> text;
        Failure failure;
    };
    const std::string whole = description();
    const std::vector<Case> cases = {
        {"no file", std::nullopt, Failure::FileNotFound},
        {"an empty file", std::string(), Failure::EndOfFile},
        {"eighteen blocks", whole.substr(0, whole.find("ITEM 19")), Failure::EndOfFile},
        {"the last block without its second choice", whole.substr(0, whole.rfind("B19")),
         Failure::EndOfFile},
        {"a Ctrl-Z before the last block",
         whole.substr(0, whole.find("ITEM 19")) + "\x1A" + whole.substr(whole.find("ITEM 19")),
         Failure::EndOfFile},
        // A line past any the file means: no setup description.
        {"an endless title", std::string(InputFile::kLineLimit + 1, 'T') + "\r\n",
         Failure::LineTooLong},
        {"an endless choice", whole.substr(0, whole.find("B19")) + std::string(100000, 'B'),
         Failure::LineTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFileSystem files;
        if (c.text) files.files["SETUP.TXT"] = *c.text;
        EXPECT_TRUE(test::failsWith([&] { readSetupDescription(files); }, c.failure,
                                    FailureSite::SetupFile));
    }
}

TEST(SetupDescriptionReader, SampleFileFitsTheProgramsChoices) {
    const SetupDescription d = read(test::sampleFile("SETUP.TXT"));
    EXPECT_EQ(d[0].options, (std::vector<std::string>{"INTEL-HEX", "MOTOROLA", "BINARY"}));
    EXPECT_EQ(d[1].options,
              (std::vector<std::string>{"110", "300", "600", "1200", "2400", "4800", "9600"}));
    for (int item = 17; item <= 19; ++item)
        EXPECT_EQ(d[static_cast<std::size_t>(item - 1)].options.size(), 3u) << "mode item " << item;
    for (const SetupItemText& item : d)
        EXPECT_LT(item.title.size(), kSetupTitleLength) << item.title;

    // The simulated programmer's factory setup names a choice of every item that has names.
    SetupState setup;
    SerialSettings serial;
    setup.record = factorySetupRecord(9600);
    parseSetupRecord(setup, serial);
    for (int item = 2; item <= 16; ++item) {
        const auto& options = d[static_cast<std::size_t>(item - 1)].options;
        if (options.empty()) continue;
        EXPECT_LT(setup.setup_choices[static_cast<std::size_t>(item)],
                  static_cast<int>(options.size()))
            << "item " << item;
    }
}

}  // namespace
}  // namespace orbi

// The serial-format file OBFORMAT.TXT: reading it, and the warning box and question when it
// is missing, empty or holds no valid number.

#include "settings/serial_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "platform/failure.h"
#include "tests/screen_texts.h"
#include "tests/unit/support/doubles.h"
#include "tests/unit/support/failures.h"

namespace orbi {
namespace test {

// The records the serial-format file works with, over the doubles.
struct FormatRig : Doubles {
    // Declared ahead of the context, which is built from them: members initialise in declaration
    // order, after the base class that supplies the files, screen and keyboard. The tests read
    // what a load changed from these two members, so the context must go on referring to this same
    // rig.
    SerialSettings serial;
    SetupState setup;
    FormatFileContext context{files, screen, keyboard, serial, setup};
};

}  // namespace test

namespace {

// Matched as the start of a row, because the typed answer is echoed behind it on the same row.
constexpr const char* kPrompt = "   Select SERIAL FORMAT (1..3) :";

// Counts the rows still on the screen that begin with the prefix; rfind from position 0 can match
// only at the start of the row. Rows are numbered from 1.
int countRows(const test::FormatRig& rig, const std::string& prefix) {
    int n = 0;
    for (int r = 1; r <= TextScreen::kRows; ++r)
        if (rig.row(r).rfind(prefix, 0) == 0) ++n;
    return n;
}

// One load of the file. A missing file and an empty one are separate cases, hence the optional;
// file_after equals the original text when the number was accepted, and the rewritten line when
// the question was answered.
struct FileCase {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    std::string answers;              // typed at the question (empty: no question expected)
    int format;
    const char* command;
    int prompts;  // times the question is written
    std::string file_after;
};

class SettingsSerialFormatFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(SettingsSerialFormatFile, SetsTheFormat) {
    const FileCase& c = GetParam();
    test::FormatRig rig;
    // With nullopt no entry is made, so the load meets a missing file.
    if (c.file) rig.files.files[kSerialFormatFile] = *c.file;
    rig.keys.type(c.answers);
    // No format can give 7, since the stored choices run from 0 to 2, so the later check proves
    // that the load set this entry.
    rig.setup.setup_choices[1] = 7;

    loadSerialFormat(rig.context);

    EXPECT_EQ(formatNumber(rig.serial.format), c.format);
    EXPECT_EQ(protocol::formatLine(rig.serial.format), c.command);
    // The setup choice counts from 0 and the format from 1: format 3 is stored as 2.
    EXPECT_EQ(rig.setup.setup_choices[1], c.format - 1);
    EXPECT_EQ(countRows(rig, kPrompt), c.prompts) << rig.dump();
    EXPECT_EQ(rig.files.files[kSerialFormatFile], c.file_after);
    // A key left over would mean the question ended before taking all of the typed answers.
    EXPECT_TRUE(rig.keys.empty());
}

// A real number is rounded only within the range: 2.6 gives 3 and 1.4 gives 1, but 3.4 is refused
// although it would round to 3. Only the first line counts, so a 2 on the second line does not
// help. A refused answer repeats the question: "x", an empty answer and then 2 make three prompts.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSerialFormatFile,
    ::testing::Values(
        FileCase{"digit_alone", std::string("2"), "", 2, "CA", 0, "2"},
        FileCase{"written_for_binary", std::string(" 3 \r\n"), "", 3, "1A", 0, " 3 \r\n"},
        FileCase{"intel_hex", std::string("1\r\n"), "", 1, "DA", 0, "1\r\n"},
        FileCase{"text_after_number", std::string("  2 MOTOROLA\r\nxx\r\n"), "", 2, "CA", 0,
                 "  2 MOTOROLA\r\nxx\r\n"},
        FileCase{"real_number_rounded_up", std::string("2.6\r\n"), "", 3, "1A", 0, "2.6\r\n"},
        FileCase{"real_number_rounded_down", std::string("1.4\r\n"), "", 1, "DA", 0, "1.4\r\n"},
        FileCase{"zero", std::string("0\r\n"), "2\r", 2, "CA", 1, " 2 \r\n"},
        FileCase{"four", std::string("4\r\n"), "2\r", 2, "CA", 1, " 2 \r\n"},
        FileCase{"above_three", std::string("3.4\r\n"), "2\r", 2, "CA", 1, " 2 \r\n"},
        FileCase{"letter", std::string("A\r\n"), "2\r", 2, "CA", 1, " 2 \r\n"},
        FileCase{"empty_first_line", std::string("\r\n2\r\n"), "1\r", 1, "DA", 1, " 1 \r\n"},
        FileCase{"empty_file", std::string(""), "1\r", 1, "DA", 1, " 1 \r\n"},
        // A first line that goes on past any line the file means (a stray binary).
        FileCase{"first_line_past_the_limit", std::string(InputFile::kLineLimit + 1, '2'), "1\r", 1,
                 "DA", 1, " 1 \r\n"},
        FileCase{"missing_file", std::nullopt, "3\r", 3, "1A", 1, " 3 \r\n"},
        FileCase{"answer_12_takes_1", std::nullopt, "12\r", 1, "DA", 1, " 1 \r\n"},
        FileCase{"answer_9_then_3", std::nullopt, "9\r3\r", 3, "1A", 2, " 3 \r\n"},
        FileCase{"answer_letter_empty_then_2", std::nullopt, "x\r\r2\r", 2, "CA", 3, " 2 \r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SettingsSerialFormat, WarningBoxAndFormatList) {
    test::FormatRig rig;
    rig.keys.type("2\r");
    loadSerialFormat(rig.context);

    const std::vector<std::string>& box = test::formatWarningLines();
    // The banner fills rows 1-6; the box follows one empty row and a line end.
    int first = 0;
    // Searches for the box by its first line, 56 columns from column 15, and stops at the first
    // match; first stays 0 if there is none.
    for (int r = 7; r <= TextScreen::kRows && first == 0; ++r)
        if (rig.screen.text(r, 15, 56) == box[0]) first = r;
    ASSERT_GT(first, 6) << rig.dump();
    for (std::size_t i = 0; i < box.size(); ++i) {
        int r = first + static_cast<int>(i);
        EXPECT_EQ(rig.row(r), std::string(14, ' ') + box[i]) << rig.dump();
        EXPECT_EQ(rig.screen.cell(r, 15).bg, 7);
        EXPECT_EQ(rig.screen.cell(r, 15).fg, 0);
        // Column 70 is the last of the box (15 + 56 - 1), so the background must be back to 0 at
        // column 71.
        EXPECT_EQ(rig.screen.cell(r, 70).bg, 7);
        EXPECT_EQ(rig.screen.cell(r, 71).bg, 0);
    }
    // The offsets from here on count from the top of the box and rely on it being six rows high.
    EXPECT_EQ(rig.row(first + 6), "");
    EXPECT_EQ(rig.row(first + 7), " 1 -INTEL-HEX");
    EXPECT_EQ(rig.row(first + 8), " 2 -MOTOROLA");
    EXPECT_EQ(rig.row(first + 9), " 3 -BINARY");
    EXPECT_EQ(rig.row(first + 10), "");
    EXPECT_EQ(rig.row(first + 11), std::string(kPrompt) + "   2");
    EXPECT_EQ(rig.screen.cell(first + 7, 2).bg, 0);
}

// Where the question may not be asked, the box is shown and what was wrong with the file
// travels up: no file, or one that is there but holds no format.
TEST(SettingsSerialFormat, UnaskedQuestionTellsAMissingFileFromADamagedOne) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
        FormatFileFault fault;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, FormatFileFault::Missing},
        {"empty", std::string(""), FormatFileFault::Damaged},
        {"out_of_range", std::string("9\r\n"), FormatFileFault::Damaged},
        {"letter", std::string("A\r\n"), FormatFileFault::Damaged},
        {"endless_first_line", std::string(InputFile::kLineLimit + 1, '2'),
         FormatFileFault::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FormatRig rig;
        rig.context.may_ask = false;
        if (c.file) rig.files.files[kSerialFormatFile] = *c.file;
        // Stays empty if the load returns normally, which keeps a missing exception apart from a
        // wrong fault.
        std::optional<FormatFileFault> fault;
        try {
            loadSerialFormat(rig.context);
        } catch (const FormatNotChosen& e) {
            fault = e.fault;
        }
        ASSERT_TRUE(fault.has_value()) << "no FormatNotChosen";
        EXPECT_EQ(*fault, c.fault);
        EXPECT_EQ(countRows(rig, kPrompt), 0) << "the question is not asked";
        EXPECT_NE(rig.dump().find("OBFORMAT.TXT FILE NOT FOUND"), std::string::npos)
            << "the box is the same for both\n"
            << rig.dump();
        // The load must neither create the missing file nor remove the damaged one. count is used
        // because operator[] would insert the entry being checked for.
        EXPECT_EQ(rig.files.files.count(kSerialFormatFile), c.file ? 1u : 0u);
    }
}

// The file is absent as well as protected, so the question is asked first and the failure comes
// from saving the answer.
TEST(SettingsSerialFormat, WriteProtectedFileFailsToTheHandler) {
    test::FormatRig rig;
    rig.files.write_protected.insert(kSerialFormatFile);
    rig.keys.type("2\r");
    EXPECT_TRUE(test::failsWith([&] { loadSerialFormat(rig.context); }, Failure::WriteProtected,
                                FailureSite::SerialFormatFile));
}

}  // namespace
}  // namespace orbi

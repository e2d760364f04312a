// SPLIT RAM, SIZE and FILE DIRECTORY.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure.h"
#include "records/messages.h"
#include "records/parameter_memory.h"
#include "records/programmer_config.h"
#include "transfer/split_size_directory.h"
#include "tests/unit/support/doubles.h"

namespace orbi {
namespace {

// The addresses are text of five hexadecimal digits, as the operator's parameters hold them.
// word_shift is the power of two of bytes per word, so 1 doubles the length in bytes.
struct SplitCase {
    const char* ram_init;
    const char* length;
    int word_shift;
    const char* odd;
};

// The odd block starts at the start address plus half the byte count, modulo the RAM size. With
// word_shift 1, 00400 words are 0x800 bytes, so the odd block starts at 00400. At 1F000 with
// length 02000, 0x1F000 + 0x1000 gives 0x20000, which is the RAM size and wraps to 00000.
TEST(SplitRam, TheOddBlockStartsHalfTheBlockOn) {
    const SplitCase cases[] = {
        {"00000", "01000", 0, "00800"},  // half the end address, for a block at 0
        {"01000", "01000", 0, "01800"},
        {"00000", "00003", 0, "00001"},  // an odd length: the odd block has the smaller half
        {"00000", "00400", 1, "00400"},  // 16-bit device: two bytes per word
        {"1F000", "02000", 0, "00000"},  // past the end of the RAM: wrapped once
    };
    for (const SplitCase& c : cases) {
        test::Doubles d;
        ProgrammerConfig config;
        config.ram_size = 0x20000;
        config.word_shift = c.word_shift;
        ParameterMemory memory;
        memory.ram_init = c.ram_init;
        memory.length = c.length;
        showSplit(d.screen, memory, computeRamBlock(memory, config), config);
        EXPECT_EQ(d.row(3), std::string("** EVEN ADDRESS BLOCK STARTS AT = ") + c.ram_init)
            << d.dump();
        EXPECT_EQ(d.row(4), std::string("** ODD  ADDRESS BLOCK STARTS AT = ") + c.odd)
            << c.ram_init << " " << c.length;
    }
}

// A null `shown` selects the checks for a refusal.
struct SizeCase {
    const char* typed;
    const char* shown;  // nullptr: refused
    const char* default_after;
};

TEST(SizeDefaultLength, ShowsAndSetsOrRefusesBeyondTheRam) {
    const SizeCase cases[] = {
        {"", "08000", "08000"},  // no length: the default is shown and kept
        {"00800", "00800", "00800"},
        {"20000", "20000", "20000"},  // the whole RAM
        {"20001", nullptr, "08000"},  // a default from a larger device is caught here
    };
    // Each case starts again from the default 08000, so a value accepted by one case can't hide a
    // wrong default_after in the next.
    for (const SizeCase& c : cases) {
        test::Doubles d;
        Messages messages;
        ProgrammerConfig config;
        config.ram_size = 0x20000;
        config.default_length = "08000";
        const ShownMessage shown = setDefaultLength(d.screen, messages, config, c.typed);
        if (c.shown) {
            EXPECT_EQ(d.row(2), std::string("** SIZE                   - ") + c.shown) << d.dump();
            EXPECT_EQ(shown.number, 0);
        } else {
            EXPECT_TRUE(d.showsRow(" PARAMETERS ERROR")) << d.dump();
            EXPECT_EQ(shown.number, 38);
        }
        // This holds on both paths: 20001 is one more than the RAM size, is refused, and must
        // leave 08000 in place.
        EXPECT_EQ(config.default_length, c.default_after) << c.typed;
    }
}

struct DirectoryFixture : ::testing::Test {
    test::Doubles d;
    DirectoryFixture() {
        for (const char* name : {"A.HEX", "b.hex", "C.BIN", "README", "OBFORMAT.TXT", "SUB/D.HEX"})
            d.files.files[name] = "x";
    }
    // Rows 1 and 2 are the heading and a blank row, so names start at row 3. The first empty row
    // ends the list.
    std::vector<std::string> listed() {
        std::vector<std::string> rows;
        for (int r = 3; r <= TextScreen::kRows && !d.row(r).empty(); ++r) rows.push_back(d.row(r));
        return rows;
    }
    // Without an exception the test is already marked failed; Internal is returned only because a
    // value is needed, and it matches no kind the callers expect.
    Failure failureOf(const std::string& pattern) {
        try {
            listDirectory(d.screen, d.files, pattern);
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.site, FailureSite::Directory);
            return e.kind;
        }
        ADD_FAILURE() << "no failure for " << pattern;
        return Failure::Internal;
    }
};

TEST_F(DirectoryFixture, MatchingNamesInColumnsWithoutRegardToCase) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"*.HEX", {"A.HEX           b.hex"}},
        {"?.BIN", {"C.BIN"}},
        {"", {"A.HEX           C.BIN           OBFORMAT.TXT    README          b.hex"}},
        {"sub/*.*", {"D.HEX"}},
    };
    for (const auto& [pattern, rows] : cases) {
        // A fresh screen per pattern keeps the row numbers fixed, while the files still come from
        // the fixture.
        test::Doubles fresh;
        fresh.files.files = d.files.files;
        listDirectory(fresh.screen, fresh.files, pattern);
        EXPECT_EQ(fresh.row(1), "! FILE DIRECTORY") << fresh.dump();
        EXPECT_EQ(fresh.row(2), "");
        std::vector<std::string> shown;
        for (int r = 3; r <= TextScreen::kRows && !fresh.row(r).empty(); ++r)
            shown.push_back(fresh.row(r));
        EXPECT_EQ(shown, rows) << pattern;
    }
}

// The longest name has 27 characters and two spaces follow it, so columns are 29 wide instead of
// 16. Two fit on a row and the third name moves to the next. The carriage return in that name must
// stay in the row's text without moving the cursor.
TEST_F(DirectoryFixture, LongNamesWidenTheColumnsAndControlBytesAreOnlyShown) {
    d.files.files = {{"A_RATHER_LONG_FILE_NAME.HEX", ""}, {"B.HEX", ""}, {"C\rX.HEX", ""}};
    listDirectory(d.screen, d.files, "*.HEX");
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"A_RATHER_LONG_FILE_NAME.HEX  B.HEX", "C\rX.HEX"}))
        << d.dump();
}

// A pattern without matches must throw rather than show an empty list, and a bare drive name gets
// a failure kind of its own.
TEST_F(DirectoryFixture, NoMatchIsFileNotFoundAndADriveIsNotReady) {
    EXPECT_EQ(failureOf("*.XYZ"), Failure::FileNotFound);
    EXPECT_EQ(failureOf("A:"), Failure::DiskNotReady);
}

}  // namespace
}  // namespace orbi

#include "launcher/prog_typ.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/fake/fakes.h"

namespace orbi {
namespace {

// What reading PROG.TYP gives: a model (1-3), 0 for the menu, or -1 for "holds no number"
// (the error display).
constexpr int kNoNumber = -1;

// EndOfFile is the one failure turned into a value; another kind is thrown on and fails the test.
int readWhole(const std::string& content) {
    MemoryFileSystem files;
    files.files["PROG.TYP"] = content;
    try {
        return readStoredModel(files);
    } catch (const PlatformError& e) {
        if (e.kind == Failure::EndOfFile) return kNoNumber;
        throw;
    }
}

// The same content handed to the scan one byte at a time.
int readByBytes(const std::string& content) {
    // The item carries the scan's state from one call to the next, so it must be the same object
    // for the whole content. Text still empty at the end means that no item was found.
    FirstItem item;
    for (char c : content) scanFirstItem(item, std::string_view(&c, 1));
    return item.text.empty() ? kNoNumber : modelOfItem(item);
}

TEST(ProgTypRead, FirstItemOfTheFile) {
    struct Case {
        const char* what;
        std::string content;
        int model;
    };
    // Leading zeros are accepted up to a length of sixteen characters: fifteen zeros and a 3 give
    // 3, one zero more gives 0. In "3 1" the blank ends the item, so the 1 plays no part.
    const std::vector<Case> cases = {
        {"as the launcher writes it", " 3 \r\n", 3},
        {"a digit alone, no line end", "2", 2},
        {"a digit and LF", "1\n", 1},
        {"leading blanks and line ends skipped", "\r\n\r\n   \n\r 2 \r\n", 2},
        {"many leading blanks (several reads)", std::string(2000, ' ') + "1\r\n", 1},
        {"ended by a comma", "1,3\r\n", 1},
        {"ended by a blank", "3 1\r\n", 3},
        {"ended by CR", "2\r9", 2},
        {"leading zeros", "003", 3},
        {"zero", " 0 \r\n", 0},
        {"four", " 4 \r\n", 0},
        {"nine", "9", 0},
        {"two digits", "12", 0},
        {"a huge number", "99999999999999999999999999", 0},
        {"sixteen digits of 3", "0000000000000003", 3},
        {"seventeen digits of 3", "00000000000000003", 0},
        {"letters", "ABC\r\n", 0},
        {"a digit then letters", "3A", 0},
        {"a letter then a digit", " X3 ", 0},
        {"a fraction", "2.5\r\n", 0},
        {"a whole fraction", "1.0", 0},
        {"a minus sign", "-1", 0},
        {"a plus sign", "+3", 0},
        {"a tab is no blank", "\t3", 0},
        {"NUL bytes (a device file)", std::string(100000, '\0'), 0},
        {"empty", "", kNoNumber},
        {"blanks and line ends only", "  \r\n \r\n\n", kNoNumber},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readWhole(c.content), c.model) << c.what;
        EXPECT_EQ(readByBytes(c.content), c.model) << c.what << " (byte by byte)";
    }
}

// The item is looked for within the bound of one line: a file that goes on with blanks and
// line ends fails there; an item that begins within it is read to its end.
TEST(ProgTypRead, TheItemBeginsWithinTheLineBound) {
    const std::size_t limit = InputFile::kLineLimit;
    EXPECT_EQ(readWhole(std::string(limit - 1, ' ') + "3\r\n"), 3);
    EXPECT_EQ(readWhole(std::string(limit - 2, '\n') + "12\r\n"), 0);
    // Blanks up to the bound and no more: an empty file as far as the item goes.
    EXPECT_EQ(readWhole(std::string(limit, ' ')), kNoNumber);
    for (const std::string& endless :
         {std::string(limit, ' ') + "1", std::string(limit * 50, '\n')}) {
        try {
            readWhole(endless);
            ADD_FAILURE() << "no failure";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.kind, Failure::LineTooLong);
        }
    }
}

// A missing file reads as 0, unlike an empty one, which fails with EndOfFile.
TEST(ProgTypRead, MissingFileMeansNoModelChosen) {
    MemoryFileSystem files;
    EXPECT_EQ(readStoredModel(files), 0);
}

TEST(ProgTypWrite, FiveBytesBlankDigitBlankCrLf) {
    EXPECT_EQ(progTypContent(3), std::string("\x20\x33\x20\x0D\x0A", 5));
    MemoryFileSystem files;
    // The old content is longer than the new, so a write that did not replace the whole file would
    // leave "old" behind.
    files.files["PROG.TYP"] = " 9 \r\nold\r\n";
    writeStoredModel(files, 2);
    EXPECT_EQ(files.files["PROG.TYP"], " 2 \r\n");
    EXPECT_EQ(readStoredModel(files), 2);
}

TEST(ProgTypWrite, AWriteProtectedFileIsAFailure) {
    MemoryFileSystem files;
    files.write_protected.insert("PROG.TYP");
    try {
        writeStoredModel(files, 1);
        // Reached only if the write succeeds; without it the test would pass with no exception.
        ADD_FAILURE() << "no failure";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.kind, Failure::WriteProtected);
    }
}

}  // namespace
}  // namespace orbi

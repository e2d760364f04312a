/*
 * Checks, mainly through tables of rows, how file names and wildcard patterns are judged, how
 * serial port options are read and how errno values become a Failure. Each table is local to its
 * test, and its loop streams the row's input into the message, so a failing row names itself. A
 * refusal arrives as a PlatformError; failureOf reduces it to its kind, and failsWith compares
 * kind and site.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/serial_port.h"
#include "tests/unit/support/failures.h"

namespace orbi {
namespace {

using test::failsWith;
using test::failureOf;

TEST(FilesPattern, MatchesDosPattern) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "PROG.HEX", true},
        {"*.*", "README", true},
        {"*.*", ".profile", true},
        {"", "ANY.TXT", true},
        {"*", "A.B", true},
        {"*.HEX", "prog.hex", true},
        {"*.HEX", "PROG.HEX.BAK", false},
        {"*.HEX", "PROGHEX", false},
        {"P?OG.*", "PROG.BIN", true},
        {"P?OG.*", "PROG", true},
        {"P?OG.*", "POG.BIN", false},
        {"?", "A", true},
        {"?", "AB", false},
        {"A*B*C", "AxxByyC", true},
        {"A*B*C", "AxxCyyB", false},
        {"SETUP.TXT", "setup.txt", true},
        {"SETUP.TXT", "setup.txt2", false},
        {"DEVICE.7??", "DEVICE.743", true},
        {"DEVICE.7??", "DEVICE.74", false},
        {"*.", "MAKEFILE", true},
        {"*.", "MAKE.FILE", false},
        {"A*", "", false},
        {"*", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesDosPattern(c.pattern, c.name), c.match)
            << '"' << c.pattern << "\" vs \"" << c.name << '"';
}

// Letter case is all that is ignored. A blank at the end counts, so "A.HEX" and "A.HEX " are two
// files.
TEST(FileNameRules, SameFileName) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"SETUP.TXT", "setup.txt", true}, {"SUB/Prog.Hex", "sub/PROG.HEX", true},
        {"SUB/A", "SUB\\A", false},  // no folder separator but "/"
        {"A.HEX", "A.HEX ", false},       {"A.HEX", "B.HEX", false},
        {"SUB/A", "SUBxA", false},        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameFileName(c.a, c.b), c.same) << '"' << c.a << "\" vs \"" << c.b << '"';
}

TEST(FileNameRules, LookupTakesTheExactNameElseTheFirstOtherCaseInSortedOrder) {
    // "prog.hex" stands before "PROG.HEX" here although upper-case letters sort first. Asked for
    // "prog.HEX", which has no exact entry, the lookup must give "PROG.HEX"; taking the first
    // match in list order would give "prog.hex" and fail.
    const std::vector<std::string> entries = {".",        "..",       "prog.hex",
                                              "PROG.HEX", "Prog.Hex", "setup.txt"};
    struct Case {
        const char* name;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"prog.hex", "prog.hex"},   {"Prog.Hex", "Prog.Hex"},     {"prog.HEX", "PROG.HEX"},
        {"SETUP.TXT", "setup.txt"}, {"DEVICE.743", std::nullopt}, {"prog.hex ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(findFileName(entries, c.name), c.found) << c.name;
}

// Both checks return an accepted text unchanged. A letter and a colon at the start are refused as
// DiskNotReady in either case, even with nothing behind them as in "b:", whereas the digit in
// "1:PROG" makes it an ordinary name.
TEST(FileNameRules, CheckedNamesAndPatterns) {
    struct Case {
        // A std::string because one row holds a NUL: built with its length of 3 it keeps A, NUL
        // and B, where a C string would end after the A.
        std::string typed;
        std::optional<std::string> checked;  // nullopt: refused with `kind`
        Failure kind;
    };
    const Case cases[] = {
        {"PROG.HEX", "PROG.HEX", {}},
        {"SUB/PROG.HEX", "SUB/PROG.HEX", {}},
        {"/ROOT/X", "/ROOT/X", {}},
        {"SUB\\PROG.HEX", std::nullopt, Failure::BadFileName},  // SUB|PROG.HEX as typed
        {"1:PROG", "1:PROG", {}},                               // no drive letter
        {"A:PROG.HEX", std::nullopt, Failure::DiskNotReady},
        {"b:", std::nullopt, Failure::DiskNotReady},
        {std::string("A\0B", 3), std::nullopt, Failure::BadFileName},
    };
    for (const Case& c : cases) {
        // Each row must hold for both functions; inputs on which they disagree belong in
        // WhatADosNameCannotHold or, like the empty text, after the loop.
        for (auto* check : {&checkedFileName, &checkedFilePattern}) {
            try {
                const std::string got = check(c.typed);
                EXPECT_EQ(std::optional<std::string>(got), c.checked) << c.typed;
            } catch (const PlatformError& e) {
                EXPECT_FALSE(c.checked) << c.typed << ": " << e.what();
                EXPECT_EQ(e.kind, c.kind) << c.typed;
            }
        }
    }
    EXPECT_EQ(checkedFilePattern(""), "") << "an empty pattern lists the working folder";
    EXPECT_EQ(failureOf([] { checkedFileName(""); }), Failure::BadFileName)
        << "an empty file name is refused";
}

// A DOS name cannot hold * ? < > | " + = , ; [ ] nor a control character; the field editor
// types "_" as "?", "\\" as "<" and "|" as "\\", so those reach here too. A pattern keeps "*" and
// "?" and may name a folder; a file name may not.
TEST(FileNameRules, WhatADosNameCannotHold) {
    // The last part decides whether a text names a folder: "SUB/.." is refused as a file name,
    // "../X.HEX" is not. Wildcards count in every part. In each row name_ok implies pattern_ok,
    // since the pattern check is the looser one.
    struct Case {
        std::string typed;
        bool name_ok;
        bool pattern_ok;
    };
    // The character 1 and the B after it are two literals because a hex escape takes every hex
    // digit that follows; "\x01B" would be a single character.
    const Case cases[] = {
        {"MY?F.HEX", false, true},  // MY_F.HEX as the field editor types it
        {"ST*R.HEX", false, true},
        {"SUB<Y.HEX", false, false},   // SUB\Y.HEX as typed
        {"SUB\\Y.HEX", false, false},  // SUB|Y.HEX as typed
        {"A>B", false, false},
        {"A|B", false, false},
        {"A\"B", false, false},
        {"A+B", false, false},
        {"A=B", false, false},
        {"A,B", false, false},
        {"A;B", false, false},
        {"A[B", false, false},
        {"A]B", false, false},
        {"A\x01"
         "B",
         false, false},
        {"A\tB", false, false},
        {"A\x1B", false, false},
        {"A\x7F", false, false},
        {"*.*", false, true},
        {"SUB/*.HEX", false, true},
        {"ST*R/A.HEX", false, true},  // in a folder part too
        // Folders are no file names.
        {"/", false, true},
        {".", false, true},
        {"..", false, true},
        {"SUB/", false, true},
        {"SUB\\", false, false},
        {"SUB/..", false, true},
        {"../X.HEX", true, true},
        {"./X", true, true},
        {"SUB/MY-F.HEX", true, true},
        {"/TMP/A.HEX", true, true},
        {"V1.2.HEX", true, true},
        {"A!#$%&'()-@^`{}~.HEX", true, true},
        {"\xC4.HEX", true, true},  // codes above 127 are the code page's letters
    };
    for (const Case& c : cases) {
        if (c.name_ok) {
            EXPECT_NO_THROW(checkedFileName(c.typed)) << c.typed;
        } else {
            EXPECT_EQ(failureOf([&] { checkedFileName(c.typed); }), Failure::BadFileName)
                << c.typed;
        }
        if (c.pattern_ok) {
            EXPECT_NO_THROW(checkedFilePattern(c.typed)) << c.typed;
        } else {
            EXPECT_EQ(failureOf([&] { checkedFilePattern(c.typed); }), Failure::BadFileName)
                << c.typed;
        }
    }
}

TEST(FileNameRules, SplitFolderAtTheLastSeparator) {
    struct Case {
        const char* name;
        const char* folder;
        const char* rest;
    };
    const Case cases[] = {
        {"A.HEX", "", "A.HEX"},     {"SUB/A.HEX", "SUB/", "A.HEX"},
        {"A/B/*.*", "A/B/", "*.*"}, {"SUB/", "SUB/", ""},
        {"/X", "/", "X"},           {"", "", ""},
    };
    for (const Case& c : cases) {
        const FolderAndName got = splitFolder(c.name);
        EXPECT_EQ(got.folder, c.folder) << c.name;
        EXPECT_EQ(got.name, c.rest) << c.name;
    }
}

// The fields are baud, parity, data bits and stop bits. Those left out take defaults: "300" gives
// N, 8 and 1, and the empty fourth field of "9600,N,8,,CS,DS" gives 1 stop bit. A "COM1:" in front
// is skipped, and parity comes back in upper case.
TEST(PortOptions, ParsesDosOptionTexts) {
    struct Case {
        const char* text;
        int baud;
        char parity;
        int data_bits;
        int stop_bits;
    };
    const Case cases[] = {
        {"9600,N,8,,CS,DS", 9600, 'N', 8, 1},
        {"110,N,8,,CS,DS", 110, 'N', 8, 1},
        {"1200,N,8,,CS,DS", 1200, 'N', 8, 1},
        {"2400,e,7,2", 2400, 'E', 7, 2},
        {"300", 300, 'N', 8, 1},
        {"COM1:4800,N,8,,CS,DS", 4800, 'N', 8, 1},
        {"600,N,8,,CS0,DS0,CD0", 600, 'N', 8, 1},
    };
    for (const Case& c : cases) {
        PortOptions o = parsePortOptions(c.text);
        EXPECT_EQ(o.baud, c.baud) << c.text;
        EXPECT_EQ(o.parity, c.parity) << c.text;
        EXPECT_EQ(o.data_bits, c.data_bits) << c.text;
        EXPECT_EQ(o.stop_bits, c.stop_bits) << c.text;
    }
}

// Being a number is not enough for a baud rate, so 9601 is refused. The empty text is refused too:
// the other fields have defaults, the baud rate does not.
TEST(PortOptions, RejectsUnreadableTexts) {
    for (const char* text : {"", "fast,N,8", "9601,N,8,,CS,DS", "9600,X,8", "9600,N,9",
                             "9600,N,8,3", "9600,N,8,,ZZ", "-300"})
        EXPECT_EQ(failureOf([&] { parsePortOptions(text); }), Failure::Other) << '"' << text << '"';
}

// Writing and reading share the mapping but for a refusal: a write refused is a write
// protection, a read refused is a read failure of its own.
TEST(PlatformFailure, FileErrnoMapping) {
    struct Case {
        int err;
        Failure writing;
        Failure reading;
    };
    // EACCES and EPERM are the rows where the columns differ; EROFS is a write protection even
    // when reading. EBADF gives Other here but SerialDeviceFault in the serial table, so the two
    // mappings cannot be folded into one.
    const Case cases[] = {
        {ENOENT, Failure::FileNotFound, Failure::FileNotFound},
        {EACCES, Failure::WriteProtected, Failure::AccessDenied},
        {EPERM, Failure::WriteProtected, Failure::AccessDenied},
        {EROFS, Failure::WriteProtected, Failure::WriteProtected},
        {ENOSPC, Failure::DiskFull, Failure::DiskFull},
        {EMFILE, Failure::TooManyFiles, Failure::TooManyFiles},
        {ENFILE, Failure::TooManyFiles, Failure::TooManyFiles},
        {EIO, Failure::MediaError, Failure::MediaError},
        {ENAMETOOLONG, Failure::BadFileName, Failure::BadFileName},
        {EINVAL, Failure::BadFileName, Failure::BadFileName},
        {EISDIR, Failure::BadFileName, Failure::BadFileName},
        {ENOTDIR, Failure::BadFileName, Failure::BadFileName},
        {ELOOP, Failure::BadFileName, Failure::BadFileName},
        {ENXIO, Failure::DiskNotReady, Failure::DiskNotReady},
        {ENODEV, Failure::DiskNotReady, Failure::DiskNotReady},
        {EBADF, Failure::Other, Failure::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileFailureFromErrno(c.err), c.writing) << c.err;
        EXPECT_EQ(fileReadFailureFromErrno(c.err), c.reading) << c.err;
    }
}

// ENOENT, EACCES and EBUSY all become SerialUnavailable, whether the port is absent, refused or in
// use; for files, ENOENT and EACCES are told apart.
TEST(PlatformFailure, SerialErrnoMapping) {
    struct Case {
        int err;
        Failure kind;
    };
    const Case cases[] = {
        {ENOENT, Failure::SerialUnavailable}, {EACCES, Failure::SerialUnavailable},
        {EBUSY, Failure::SerialUnavailable},  {EIO, Failure::SerialIoError},
        {ETIMEDOUT, Failure::SerialTimeout},  {EBADF, Failure::SerialDeviceFault},
    };
    for (const Case& c : cases) EXPECT_EQ(serialFailureFromErrno(c.err), c.kind) << c.err;
}

// atSite lets the error through with its kind unchanged and adds its own site just when the throw
// gave none.
TEST(PlatformFailure, AtSiteFillsOnlyAnUnknownSite) {
    EXPECT_TRUE(failsWith(
        [] {
            atSite(FailureSite::SetupFile,
                   []() -> int { throw PlatformError(Failure::EndOfFile, "x"); });
        },
        Failure::EndOfFile, FailureSite::SetupFile));
    EXPECT_TRUE(failsWith(
        [] {
            // DeviceLibrary was named at the throw and must survive; overwriting it with SetupFile
            // would blame the wrong place.
            atSite(FailureSite::SetupFile, []() -> int {
                throw PlatformError(Failure::EndOfFile, "x", FailureSite::DeviceLibrary);
            });
        },
        Failure::EndOfFile, FailureSite::DeviceLibrary));
}

}  // namespace
}  // namespace orbi

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/serial_port.h"

namespace orbi {
namespace {

TEST(FilesPattern, MatchesDosPattern) {
    struct Case { const char* pattern; const char* name; bool match; };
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

TEST(PortOptions, ParsesDosOptionTexts) {
    struct Case { const char* text; int baud; char parity; int data_bits; int stop_bits; };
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

TEST(PortOptions, RejectsUnreadableTexts) {
    for (const char* text : {"", "fast,N,8", "9601,N,8,,CS,DS", "9600,X,8", "9600,N,9",
                             "9600,N,8,3", "9600,N,8,,ZZ", "-300"}) {
        try {
            parsePortOptions(text);
            ADD_FAILURE() << "accepted \"" << text << '"';
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.kind, Failure::Other) << text;
        }
    }
}

TEST(PlatformFailure, FileErrnoMapping) {
    struct Case { int err; Failure kind; };
    const Case cases[] = {
        {ENOENT, Failure::FileNotFound},   {EACCES, Failure::WriteProtected},
        {EROFS, Failure::WriteProtected},  {ENOSPC, Failure::DiskFull},
        {EMFILE, Failure::TooManyFiles},   {ENFILE, Failure::TooManyFiles},
        {EIO, Failure::MediaError},        {ENAMETOOLONG, Failure::BadFileName},
        {EINVAL, Failure::BadFileName},    {EISDIR, Failure::BadFileName},
        {ENOTDIR, Failure::BadFileName},   {ENXIO, Failure::DiskNotReady},
        {ENODEV, Failure::DiskNotReady},   {EBADF, Failure::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(fileFailureFromErrno(c.err), c.kind) << c.err;
}

TEST(PlatformFailure, SerialErrnoMapping) {
    struct Case { int err; Failure kind; };
    const Case cases[] = {
        {ENOENT, Failure::SerialUnavailable}, {EACCES, Failure::SerialUnavailable},
        {EBUSY, Failure::SerialUnavailable},  {EIO, Failure::SerialIoError},
        {ETIMEDOUT, Failure::SerialTimeout},  {EBADF, Failure::SerialDeviceFault},
    };
    for (const Case& c : cases) EXPECT_EQ(serialFailureFromErrno(c.err), c.kind) << c.err;
}

TEST(PlatformFailure, AtSiteFillsOnlyAnUnknownSite) {
    try {
        atSite(FailureSite::SetupFile, []() -> int { throw PlatformError(Failure::EndOfFile, "x"); });
        ADD_FAILURE();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.site, FailureSite::SetupFile);
    }
    try {
        atSite(FailureSite::SetupFile, []() -> int {
            throw PlatformError(Failure::EndOfFile, "x", FailureSite::DeviceLibrary);
        });
        ADD_FAILURE();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.site, FailureSite::DeviceLibrary);
    }
}

}  // namespace
}  // namespace orbi

// The codes of the "ERROR" line are what operators note down and report: each kind and
// site keeps its code whatever kinds are added later.
#include <gtest/gtest.h>

#include "platform/failure.h"

namespace orbi {
namespace {

struct FailureCodeCase {
    Failure kind;
    int code;
};

// The codes are written out as literal numbers from 1 to 20, so renumbering or reordering on the
// other side shows up as a failing row. The loop checks nothing but the rows here: a new kind is
// covered once it has a row of its own, with a number no other row uses.
constexpr FailureCodeCase kFailureCodes[] = {
    {Failure::SerialUnavailable, 1}, {Failure::SerialTimeout, 2},   {Failure::SerialDeviceFault, 3},
    {Failure::SerialIoError, 4},     {Failure::SerialOverflow, 5},  {Failure::FileNotFound, 6},
    {Failure::EndOfFile, 7},         {Failure::LineTooLong, 8},     {Failure::BadFileName, 9},
    {Failure::AccessDenied, 10},     {Failure::DiskNotReady, 11},   {Failure::DiskFull, 12},
    {Failure::TooManyFiles, 13},     {Failure::WriteProtected, 14}, {Failure::MediaError, 15},
    {Failure::OutOfMemory, 16},      {Failure::Overflow, 17},       {Failure::DivisionByZero, 18},
    {Failure::Internal, 19},         {Failure::Other, 20},
};

// A mismatch prints the name of the kind, and EXPECT_EQ lets the remaining rows run.
TEST(FailureCodes, EveryKindKeepsItsCode) {
    for (const FailureCodeCase& c : kFailureCodes)
        EXPECT_EQ(failureCode(c.kind), c.code) << failureName(c.kind);
}

struct SiteCodeCase {
    FailureSite site;
    int code;
};

// Code 0 belongs to Unknown; the sites with a name count from 1.
constexpr SiteCodeCase kSiteCodes[] = {
    {FailureSite::Unknown, 0},       {FailureSite::SerialFormatFile, 1},
    {FailureSite::DeviceLibrary, 2}, {FailureSite::SetupFile, 3},
    {FailureSite::Directory, 4},     {FailureSite::TransferFile, 5},
    {FailureSite::SerialPort, 6},
};

// The expected code is printed to tell which row failed.
TEST(FailureCodes, EverySiteKeepsItsCode) {
    for (const SiteCodeCase& c : kSiteCodes) EXPECT_EQ(failureSiteCode(c.site), c.code) << c.code;
}

}  // namespace
}  // namespace orbi

// The one handler of platform failures: a message, the port fallback or the connection
// check, then the command prompt.

#include <string>

#include "console/command_loop.h"
#include "console/program_state.h"
#include "link/connection.h"
#include "records/messages.h"

namespace orbi {

namespace {

// Message numbers of the failures that have one whatever the site.
int messageOf(Failure f) {
    switch (f) {
    case Failure::DiskNotReady: return msg::kDiskNotReady;
    case Failure::DiskFull:
    case Failure::TooManyFiles: return msg::kDiskFull;
    case Failure::WriteProtected: return msg::kDiskWriteProtect;
    case Failure::OutOfMemory: return msg::kOutOfMemory;
    case Failure::Overflow: return msg::kOverflow;
    case Failure::DivisionByZero: return msg::kDivisionByZero;
    case Failure::Internal: return msg::kInternalError;
    case Failure::SerialOverflow: return msg::kBufferOverflow;
    case Failure::MediaError: return msg::kDiskMediaError;
    case Failure::BadFileName: return msg::kBadFileName;
    default: return 0;
    }
}

ShownMessage show(ProgramState& s, int number) { return reportError(s.messages, s.screen, number); }

}  // namespace

void showErrorLine(ProgramState& s, Failure kind, FailureSite site, std::string_view detail,
                   std::string_view words) {
    // Row 24, on a row of its own: output that has reached row 24 or 25 (the "*** Wait ***"
    // row of a transfer that failed) is scrolled up above it first.
    if (s.screen.column() != 1) s.screen.endLine();
    if (s.screen.row() == TextScreen::kRows) s.screen.endLine();
    s.screen.locate(24, 1);
    s.screen.reverseColours();
    std::string line =
        "ERROR " + std::to_string(failureCode(kind)) + " " + std::to_string(failureSiteCode(site));
    if (!detail.empty()) line.append(" ").append(detail);
    // The record takes the line whole, and the failure's words when the line has not shown them.
    s.messages.error_line = line;
    if (!words.empty() && words != detail) s.messages.error_line.append(": ").append(words);
    // One row: the last column stays free, so that the line end does not scroll the screen.
    constexpr auto kWidth = static_cast<std::size_t>(TextScreen::kColumns - 1);
    if (line.size() > kWidth) line.resize(kWidth);
    s.screen.write(line);
    s.screen.endLine();
}

ShownMessage handleFailure(ProgramState& s, const PlatformError& e) {
    const SerialFault fault = serialFaultOf(e.kind);
    if (isLineOrPortFault(fault)) return recoverFromSerialFault(s.exchange, fault);
    switch (e.kind) {
    case Failure::FileNotFound:
        if (e.site == FailureSite::DeviceLibrary) {
            s.screen.clear();
            return show(s, msg::kDeviceFileNotFound);
        }
        return show(s, msg::kFileNotFound);
    // A line longer than any the file means is no part of a device library or a setup
    // description either: the file's own message, as for a file that ends early.
    case Failure::EndOfFile:
    case Failure::LineTooLong:
        if (e.site == FailureSite::DeviceLibrary) {
            s.screen.normalColours();
            s.screen.clear();
            return show(s, msg::kDeviceFileError);
        }
        // A setup description that ends before its nineteenth item: no menu is left on
        // the screen, and the file's own message is shown.
        if (e.site == FailureSite::SetupFile) {
            s.screen.normalColours();
            s.screen.clear();
            return show(s, msg::kFileNotFound);
        }
        break;
    default:
        if (int n = messageOf(e.kind)) return show(s, n);
        break;
    }
    // A failure of no kind the handler knows carries the words that say what it was; the
    // record has the words of every other failure too.
    showErrorLine(s, e.kind, e.site, e.kind == Failure::Other ? std::string_view(e.what()) : "",
                  e.what());
    return {};
}

}  // namespace orbi

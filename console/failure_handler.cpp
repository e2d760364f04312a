// The one handler of platform failures: a message, the port fallback or the connection
// check, then the command prompt.

#include <string>

#include "console/command_loop.h"
#include "console/program_state.h"
#include "link/connection.h"

namespace orbi {

namespace {

// Message numbers of the failures that have one whatever the site.
int messageOf(Failure f) {
    switch (f) {
        case Failure::DiskNotReady: return 13;
        case Failure::DiskFull:
        case Failure::TooManyFiles: return 15;
        case Failure::WriteProtected: return 16;
        case Failure::OutOfMemory: return 51;
        case Failure::Overflow: return 50;
        case Failure::DivisionByZero: return 52;
        case Failure::Internal: return 55;
        case Failure::SerialOverflow: return 57;
        case Failure::MediaError: return 60;
        case Failure::BadFileName: return 11;
        default: return 0;
    }
}

// The "ERROR" line of failures without a message: row 24, reverse video, the failure's code
// and the number of the site, and the colours left in reverse video.
void showUnlistedFailure(ProgramState& s, const PlatformError& e) {
    s.screen.locate(24, 1);
    s.screen.reverseColours();
    s.screen.write("ERROR " + std::to_string(static_cast<int>(e.kind) + 1) + " " +
                   std::to_string(static_cast<int>(e.site)));
    s.screen.endLine();
}

void show(ProgramState& s, int number) { reportError(s.messages, s.screen, number); }

}  // namespace

void handleFailure(ProgramState& s, const PlatformError& e) {
    switch (e.kind) {
        case Failure::SerialUnavailable:
            fallBackToAlternatePort(s);
            return;
        case Failure::SerialTimeout:
        case Failure::SerialDeviceFault:
        case Failure::SerialIoError:
            s.link.succeeded = false;
            checkConnection(s);
            return;
        case Failure::FileNotFound:
            if (e.site == FailureSite::DeviceLibrary) {
                s.screen.clear();
                show(s, 7);
            } else {
                show(s, 9);
            }
            return;
        case Failure::EndOfFile:
            if (e.site == FailureSite::DeviceLibrary) {
                s.screen.normalColours();
                s.screen.clear();
                show(s, 6);
                return;
            }
            break;
        default:
            if (int n = messageOf(e.kind)) {
                show(s, n);
                return;
            }
            break;
    }
    showUnlistedFailure(s, e);
}

}  // namespace orbi

/*
 * Runs a program body on the terminal and turns the ways it can end into an exit status and a
 * report. The session lives inside runSession, so it is destroyed before runOnTerminal prints to
 * standard error.
 */
#include "platform/linux/terminal_program.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "platform/failure.h"

namespace orbi {

TerminalSession::TerminalSession() {
    keyboard.setKeySequences(terminal.keySequences());
    screen.setRenderer(&terminal);
    // The captured this must stay valid, so a session is built in place and never copied or moved.
    keyboard.setBeforeWait([this] { screen.flush(); });
}

namespace {

int runSession(const std::function<int(TerminalSession&, std::string&)>& body,
               std::string& report) {
    std::unique_ptr<TerminalSession> session;
    try {
        session = std::make_unique<TerminalSession>();
    } catch (const std::exception& e) {
        // Only the construction is inside this try: what body throws goes on to runOnTerminal.
        report = e.what();
        return kExitTerminalUnusable;
    }
    return body(*session, report);
}

}  // namespace

int runOnTerminal(const std::string& program,
                  const std::function<int(TerminalSession&, std::string& report)>& body) {
    std::string report;
    int status = 0;
    try {
        status = runSession(body, report);
    } catch (const TerminationRequested& t) {
        status = 128 + t.signal_number;
    } catch (const std::exception& e) {
        report = e.what();
        status = kExitUnexpected;
    }
    // The session is gone and the terminal in its normal mode: the report goes below the
    // last screen.
    if (!report.empty()) std::fprintf(stderr, "%s: %s\n", program.c_str(), report.c_str());
    return status;
}

}  // namespace orbi

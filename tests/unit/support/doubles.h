#pragma once
// The test doubles of the platform services in one place: screen model, scripted keys, files
// in memory, a manual clock and a serial port whose far end is a ScriptedPeer (or any
// LinePeer); and LinkRig, the link layer's records over them.

#include <string>
#include <vector>

#include "ui/exchange_drawing.h"
#include "ui/operator_questions.h"
#include "link/exchange.h"
#include "records/setup_record.h"
#include "platform/screen.h"
#include "platform/fake/fakes.h"
#include "platform/fake/scripted_peer.h"
#include "tests/unit/support/recording_events.h"
#include "records/messages.h"
#include "records/programmer_config.h"

namespace orbi::test {

struct Doubles {
    TextScreen screen;
    ScriptedKeys keys;
    Keyboard keyboard{keys};
    MemoryFileSystem files;
    ManualClock clock;
    ScriptedPeer peer;
    FakeSerialPort port{clock, &peer};

    Doubles() { port.open("COM1:", "9600,N,8,,CS,DS"); }
    Doubles(const Doubles&) = delete;
    Doubles& operator=(const Doubles&) = delete;

    // Row `row` of the screen without trailing blanks.
    std::string row(int r) const {
        std::string t = screen.rowText(r);
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    }
    // The whole screen, rows joined with '\n', trailing blanks dropped (for failure output).
    std::string dump() const {
        std::string out;
        for (int r = 1; r <= TextScreen::kRows; ++r) out += row(r) + "\n";
        return out;
    }
    // True when some row, trailing blanks dropped, equals `text`.
    bool showsRow(const std::string& text) const {
        for (int r = 1; r <= TextScreen::kRows; ++r)
            if (row(r) == text) return true;
        return false;
    }
    // True when the `count` cells from (row, column) are drawn in reverse video (0 on 7).
    bool reverse(int r, int column, int count) const {
        for (int k = 0; k < count; ++k) {
            const Cell& c = screen.cell(r, column + k);
            if (c.fg != 0 || c.bg != 7) return false;
        }
        return true;
    }
    // The lines the program sent, each with its CR removed.
    const std::vector<std::string>& sent() const { return peer.lines; }
};

// The records of the link layer over the doubles, as the console assembles them.
struct LinkRig : Doubles {
    ProgrammerLink link{port};
    Messages messages;
    ProgrammerConfig config;
    SetupState setup;
    OperatorQuestions questions{screen, keyboard};
    ScreenExchangeEvents drawing{screen};
    RecordingEvents events{drawing};  // what the link told, passed on to the drawing
    Exchange x{link, screen, keyboard, clock, messages, config, setup, questions, events};
};

}  // namespace orbi::test

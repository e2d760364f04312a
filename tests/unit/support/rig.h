#pragma once
// A whole program state over test doubles: screen model, scripted keys, files in memory, a
// manual clock and a serial port whose far end is a ScriptedPeer (or any LinePeer).

#include <string>

#include "console/program_state.h"
#include "platform/fake/fakes.h"
#include "platform/fake/scripted_peer.h"

namespace orbi::test {

struct Rig {
    TextScreen screen;
    ScriptedKeys keys;
    Keyboard keyboard{keys};
    MemoryFileSystem files;
    ManualClock clock;
    ScriptedPeer peer;
    FakeSerialPort port{clock, &peer};
    ProgramState state{screen, keyboard, files, clock, port};

    Rig() { port.open("COM1:", "9600,N,8,,CS,DS"); }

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
    // The lines the program sent, each with its CR removed.
    const std::vector<std::string>& sent() const { return peer.lines; }
};

}  // namespace orbi::test

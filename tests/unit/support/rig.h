#pragma once
// A whole program state over the test doubles, for the console's own tests.

#include "console/program_state.h"
#include "tests/unit/support/doubles.h"

namespace orbi::test {

struct Rig : Doubles {
    ProgramState state{screen, keyboard, files, clock, port};
};

// The records as the configuration leaves them for a programmer with 128 KB of user RAM and
// an 8-bit device of 32K words, all four sockets selected.
inline void configureStandardProgrammer(ProgramState& s) {
    s.config.ram_top_hex = "1FFFF";
    s.config.ram_size = 0x20000;
    s.config.ram_size_hex = "20000";
    s.config.default_length = "08000";
    s.config.device_size = 0x8000;
    s.config.device_info_read = true;
    s.config.selected_sockets = 0xF;
    s.memory.length = "08000";
    s.memory.up_limit = "08000";
}

}  // namespace orbi::test

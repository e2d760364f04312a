#pragma once
// A whole program state over the test doubles, for the console's own tests.

#include "console/program_state.h"
#include "tests/unit/support/doubles.h"

namespace orbi::test {

struct Rig : Doubles {
    ProgramState state{screen, keyboard, files, clock, port};
};

}  // namespace orbi::test

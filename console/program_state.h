#pragma once
// Everything the program keeps for the run, in one place, passed to the operations that
// need it. Tests build a fresh one over test doubles.

#include "console/command_table.h"
#include "records/messages.h"
#include "records/parameter_memory.h"
#include "console/parser.h"
#include "link/exchange.h"
#include "records/programmer_config.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/serial_port.h"
#include "records/setup_record.h"

namespace orbi {

struct ProgramState {
    ProgramState(TextScreen& screen_, Keyboard& keyboard_, FileSystem& files_, Clock& clock_,
                 SerialPort& port_)
        : screen(screen_), keyboard(keyboard_), files(files_), clock(clock_), link(port_) {}

    TextScreen& screen;
    Keyboard& keyboard;
    FileSystem& files;
    Clock& clock;

    const CommandTable commands = buildCommandTable();
    Messages messages;
    ParameterSet params;
    ParameterMemory memory;
    RamBlock block;
    ProgrammerLink link;
    ProgrammerConfig config;
    SetupState setup;
    int succeeded_sockets = 0;
    int fill_byte_number = 0;
};

}  // namespace orbi

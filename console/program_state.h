#pragma once
// Everything the program keeps for the run, in one place. The console's own steps take it
// whole; the layers below are handed the records they use (the exchange, parameter memory,
// the files). Tests build a fresh one over test doubles.

#include <optional>

#include "records/command_table.h"
#include "ui/exchange_drawing.h"
#include "ui/operator_questions.h"
#include "console/parser.h"
#include "link/exchange.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/sample_files.h"
#include "platform/screen.h"
#include "platform/serial_port.h"
#include "records/command_listener.h"
#include "records/messages.h"
#include "records/parameter_memory.h"
#include "records/programmer_config.h"
#include "records/setup_record.h"
#include "transfer/file_transfer.h"

namespace orbi {

struct ProgramState {
    // `unattended_`: the questions of a run that nobody answers (null: the operator's).
    ProgramState(TextScreen& screen_, Keyboard& keyboard_, FileSystem& files_, Clock& clock_,
                 SerialPort& port_, LinkQuestions* unattended_ = nullptr)
        : screen(screen_), keyboard(keyboard_), files(files_), clock(clock_), link(port_),
          unattended(unattended_ != nullptr),
          questions(unattended_ ? *unattended_ : operator_questions) {}
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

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
    int fill_byte_number = 0;
    // The RECEIVE or TRANSMIT of the line under way, from its parameter step on: what it has
    // moved and kept so far, whatever way it ends (none for another command).
    std::optional<TransferEnd> transfer;
    // The sample files installed with the program, read where the working folder has no
    // DEVICE.743 or SETUP.TXT (none unless the program's start-up names the folder).
    InstalledSamples samples;
    // Told of every command line when it has ended (the result log); none when null.
    CommandListener* command_listener = nullptr;
    // In a run: the sockets its policy wants selected (a set's survivors, or the set's own
    // selection again at its start), sent before the next device operation when the
    // programmer's selection differs. None at the keyboard.
    std::optional<int> run_selection;
    // In a run: a reply's silence outlasted the run's limit (the exchange's ReplyTimedOut
    // said SilenceBound::RunLimit, or an abandonment whose way out gave such a reply up said
    // so, and the loop's guard noted it), the way a run's line is lost in silence; the run
    // names it when it ends with the line lost. False at the keyboard, which has no such
    // limit.
    bool silence_limit_passed = false;

    // A run nobody answers: no question is put to an operator.
    const bool unattended;
    // The link's questions when the programmer does not answer, put to the operator unless
    // the run is unattended.
    OperatorQuestions operator_questions{screen, keyboard};
    LinkQuestions& questions;
    // The exchange's waits drawn on the screen: the dots and the notices of a wait.
    ScreenExchangeEvents exchange_events{screen};

    // The link layer's view of the records above (declared after them: it refers to them).
    Exchange exchange{link,   screen, keyboard,  clock,          messages,
                      config, setup,  questions, exchange_events};
};

}  // namespace orbi

// exchange_bench — the exchange with the programmer against sim743 on a pseudo-terminal at
// 9600 baud with pacing, over the real serial port. Prints, measured in one run:
//   - the median time of one exchange beyond the wire time of its characters;
//   - the same exchanges with the traffic trace written to a file and without it, taken in
//     turns, and the time one trace entry costs;
//   - the CPU time (user + system, getrusage) used per second of wall time while the program
//     awaits a long operation with progress dots on.
// sim743 is looked for in ORBI_BIN_DIR, else beside this program.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "ui/exchange_drawing.h"
#include "ui/operator_questions.h"
#include "link/exchange.h"
#include "records/setup_record.h"
#include "platform/screen.h"
#include "link/trace_writer.h"
#include "platform/linux/append_file.h"
#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/serial.h"
#include "records/messages.h"
#include "records/programmer_config.h"

namespace {

using namespace orbi;
using bench::millisSince;
using bench::Wall;

constexpr int kExchanges = 200;
constexpr int kBaud = 9600;
constexpr int kLongOperationMs = 4000;

// CPU time of this process so far (user + system), in seconds.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto secs = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return secs(u.ru_utime) + secs(u.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wire time of `characters` characters of 10 bits at the bench rate, in ms.
double wireMs(std::size_t characters) { return bench::wireMs(characters, kBaud); }

struct TimedExchange {
    const char* command;
    std::size_t reply_length;  // characters of the simulator's reply, terminator included
};

}  // namespace

int main(int, char** argv) {
    bench::Simulator simulator("exchange_bench");
    if (!simulator.start(bench::programPath(argv[0], "sim743"),
                         {"--baud", "9600", "--think-ms", "0"})) {
        std::fprintf(stderr, "exchange_bench: the simulator did not come up\n");
        return 2;
    }
    const std::string dir = simulator.dir();
    const std::string link = simulator.link();

    int status = 0;
    try {
        TextScreen screen;
        bench::NoKeys keys;
        Keyboard keyboard(keys);
        PosixFileSystem files(dir);
        SteadyClock clock;
        LinuxSerialPort port(SerialDevices{link, std::string(dir) + "/none"});
        ProgrammerLink link_state(port);
        Messages messages;
        ProgrammerConfig config;
        SetupState setup;
        OperatorQuestions questions(screen, keyboard);
        ScreenExchangeEvents events(screen);
        Exchange s{link_state, screen, keyboard, clock, messages, config, setup, questions, events};
        openPort(s);

        // One exchange: "H" (reply ">" CR LF) and "G" (four version characters and the
        // prompt), timed from the call to its return.
        const TimedExchange exchanges[] = {{"H", 3}, {"G", 7}};
        for (const TimedExchange& e : exchanges) {
            const std::size_t line = std::string(e.command).size() + 1;  // the command and CR
            const Reply warm_up = sendCommand(s, e.command);
            if (!warm_up.succeeded() || warm_up.text.size() != e.reply_length) {
                std::fprintf(stderr, "exchange_bench: unexpected reply to %s\n", e.command);
                return 1;
            }
            std::vector<double> beyond_all;
            std::vector<double> beyond_reply;
            for (int i = 0; i < kExchanges; ++i) {
                const auto start = Wall::now();
                const Reply reply = sendCommand(s, e.command);
                const double took = millisSince(start);
                if (!reply.succeeded()) {
                    std::fprintf(stderr, "exchange_bench: exchange %d of %s failed\n", i,
                                 e.command);
                    return 1;
                }
                beyond_all.push_back(took - wireMs(line + e.reply_length));
                beyond_reply.push_back(took - wireMs(e.reply_length));
            }
            // sim743 paces both directions, so the command line and the reply each take their
            // wire time: the time beyond the wire time of both is the figure that counts (the
            // time beyond the reply's alone includes the line's).
            std::printf(
                "exchange %-2s, median of %d at %d baud: %.2f ms beyond the reply's wire "
                "time (%.2f ms); %.2f ms beyond the wire time of line and reply (%.2f ms)\n",
                e.command, kExchanges, kBaud, median(beyond_reply), wireMs(e.reply_length),
                median(beyond_all), wireMs(line + e.reply_length));
        }

        // The trace: the same exchange with the trace on and off in turns, so that both
        // meet the same load of the machine.
        {
            auto trace_file = openAppendFile(std::string(dir) + "/trace.log");
            TraceWriter trace(*trace_file, clock, "exchange_bench");
            for (const TimedExchange& e : exchanges) {
                std::vector<double> with_trace;
                std::vector<double> without;
                for (int i = 0; i < 2 * kExchanges; ++i) {
                    const bool traced = i % 2 == 0;
                    setTrafficTrace(s.link, traced ? &trace : nullptr);
                    const auto start = Wall::now();
                    const Reply reply = sendCommand(s, e.command);
                    (traced ? with_trace : without).push_back(millisSince(start));
                    if (!reply.succeeded()) {
                        std::fprintf(stderr, "exchange_bench: traced exchange %d failed\n", i);
                        return 1;
                    }
                }
                setTrafficTrace(s.link, nullptr);
                const double on = median(with_trace);
                const double off = median(without);
                std::printf("exchange %-2s with the trace: median %.3f ms, without: %.3f ms "
                            "(%+.2f %%)\n",
                            e.command, on, off, 100.0 * (on - off) / off);
            }
            constexpr int kEntries = 100000;
            const std::string reply = "0F 1234 ABCD 0000 FFFF >\r\n";
            const double cpu_before = cpuSeconds();
            const auto start = Wall::now();
            for (int i = 0; i < kEntries; ++i) trace.record(TraceEvent::Received, reply, kBaud);
            const double wall_us = millisSince(start) * 1000.0 / kEntries;
            const double cpu_us = (cpuSeconds() - cpu_before) * 1e6 / kEntries;
            std::printf("one trace entry of a %zu-byte reply: %.2f us (%.2f us CPU), %s\n",
                        reply.size(), wall_us, cpu_us,
                        trace.failure().empty() ? "written" : trace.failure().c_str());
        }

        // A long operation: the simulator thinks for kLongOperationMs before it answers; the
        // program waits with progress dots on, as for PROGRAM.
        if (!simulator.control("think " + std::to_string(kLongOperationMs))) {
            std::fprintf(stderr, "exchange_bench: control FIFO not writable\n");
            return 1;
        }
        markLongOperation(s.link, true);
        const double cpu_before = cpuSeconds();
        const auto start = Wall::now();
        const Reply answer = sendCommand(s, "H");
        const double wall = millisSince(start) / 1000.0;
        const double cpu = cpuSeconds() - cpu_before;
        markLongOperation(s.link, false);
        simulator.control("think 0");
        int dots = 0;
        for (int r = 1; r <= TextScreen::kRows; ++r)
            for (char c : screen.rowText(r)) dots += c == '.' ? 1 : 0;
        std::printf("long operation: %.2f s awaited, %.4f s CPU: %.3f %% of one CPU per second of "
                    "wall time (%s, %d dots on the row at the end)\n",
                    wall, cpu, 100.0 * cpu / wall, answer.succeeded() ? "answered" : "failed",
                    dots);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exchange_bench: %s\n", e.what());
        status = 1;
    }
    return status;
}

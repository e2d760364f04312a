// transfer_bench — RECEIVE and TRANSMIT against sim743 on a pseudo-terminal, over the real
// serial port. Prints, measured in one run:
//   - for each transfer, the ratio of its elapsed time to the wire time of every character
//     that crossed the line in both directions (10 bits a character at the line rate; sim743
//     paces its replies and takes the PC's bytes at that rate too): RECEIVE and TRANSMIT of
//     16 KB at 9600 baud in each format, and of 2 KB at 1200 baud in INTEL-HEX. The
//     programmer thinks for no time, so what is beyond 1.00 is the console's;
//     The console reports the progress of each transfer to a meter whose sink makes the
//     status row's text, as orbi743 does;
//   - the bytes orbi743 sends to its terminal per second of a RECEIVE and a TRANSMIT of 2 KB
//     and a RECEIVE of 8 KB in INTEL-HEX at 9600 baud (sim743 paced), in a terminal of 26 rows
//     (with the status row) and of 25 (none);
//   - the peak resident memory of orbi743 (the program itself, driven on a pseudo-terminal)
//     for a RECEIVE of 1 KB and of 64 KB with sim743 unpaced, in BINARY and INTEL-HEX.
// The programs are looked for in ORBI_BIN_DIR, else beside this one.

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "ui/exchange_drawing.h"
#include "ui/operator_questions.h"
#include "link/exchange.h"
#include "records/setup_record.h"
#include "platform/screen.h"
#include "link/traffic_trace.h"
#include "platform/linux/clock.h"
#include "platform/linux/files.h"
#include "platform/linux/serial.h"
#include "platform/progress.h"
#include "records/hex.h"
#include "records/parameter_memory.h"
#include "records/serial_formats.h"
#include "transfer/file_transfer.h"
#include "records/messages.h"
#include "records/programmer_config.h"

namespace {

using namespace orbi;
using bench::millisSince;
using bench::Wall;

constexpr double kGoal = 1.03;

// Every character that crossed the line, both ways.
struct CharacterCount final : TrafficTrace {
    std::size_t characters = 0;
    void record(TraceEvent event, std::string_view bytes, int) override {
        if (event != TraceEvent::RateChanged) characters += bytes.size();
    }
};

struct Row {
    const char* command;  // "RECEIVE" or "TRANSMIT"
    SerialFormat format;
    std::uint32_t bytes;
    int baud_index;
};

// The progress as the status row takes it: each report made into the row's text.
struct ProgressTexts final : ProgressSink {
    std::size_t shown = 0;
    std::size_t characters = 0;
    void show(const ProgressFigures& figures) override {
        ++shown;
        characters += progressText(figures).size();
    }
};

// The console's side of the line: the link records over the real port, as orbi743 holds
// them, and the records of a transfer command.
struct Console {
    explicit Console(const bench::Simulator& sim)
        : files(sim.dir()), port(SerialDevices{sim.link(), sim.dir() + "/none"}), link(port) {
        setTrafficTrace(link, &count);
        events.showProgressAt(&meter);
        config.ram_size = 0x20000;
        openPort(x);
    }

    // One transfer command from its parameter step on (which sends the RAM address for
    // RECEIVE); its elapsed time in ms, and the characters on the line in `characters`.
    double run(const Row& row, std::size_t& characters) {
        link.settings.format = row.format;
        memory.ram_init = "00000";
        memory.length = formatHex5(row.bytes);
        memory.init_adr = "00000";
        memory.file_name =
            std::string("BENCH.") + (row.format == SerialFormat::Binary ? "BIN" : "HEX");
        block = computeRamBlock(memory, config);
        markLongOperation(link, true);  // both rows carry the wait mark
        count.characters = 0;
        const auto start = Wall::now();
        bool done = false;
        if (row.command[0] == 'R') {
            sendCommand(x, memory.ram_init + "<");
            done = receiveFile(x, memory, block, files).done;
        } else {
            done = transmitFile(x, memory, block, files).done;
        }
        const double took = millisSince(start);
        characters = count.characters;
        return done ? took : -1;
    }

    TextScreen screen;
    bench::NoKeys keys;
    Keyboard keyboard{keys};
    PosixFileSystem files;
    SteadyClock clock;
    LinuxSerialPort port;
    ProgrammerLink link;
    Messages messages;
    ProgrammerConfig config;
    SetupState setup;
    OperatorQuestions questions{screen, keyboard};
    ScreenExchangeEvents events{screen};
    Exchange x{link, screen, keyboard, clock, messages, config, setup, questions, events};
    CharacterCount count;
    ProgressTexts texts;
    ProgressMeter meter{texts, clock};
    ParameterMemory memory;
    RamBlock block;
};

// Reads what the console writes to its terminal for at most `ms`, counting the bytes into
// `bytes` (and keeping the last ones in `tail`); false when it ended meanwhile.
bool readFor(int master, int ms, std::size_t& bytes, std::string& tail) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return false;
    bytes += static_cast<std::size_t>(n);
    tail.append(buf, static_cast<std::size_t>(n));
    if (tail.size() > 8192) tail.erase(0, tail.size() - 4096);
    return true;
}

struct TerminalCost {
    double bytes_per_second = -1;
    double seconds = 0;
    std::size_t bytes = 0;
};

// Reads and drops what the console writes to its terminal until it has been quiet for
// `quiet_ms` or `deadline_ms` passed; false when it ended meanwhile.
bool drainUntilQuiet(int master, int quiet_ms, int deadline_ms) {
    const auto start = Wall::now();
    auto last = Wall::now();
    while (millisSince(start) < deadline_ms) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buf[4096];
            if (::read(master, buf, sizeof buf) <= 0) return false;
            last = Wall::now();
        } else if (millisSince(last) >= quiet_ms) {
            return true;
        }
    }
    return true;
}

// Waits for the console's start-up to end (its terminal quiet for a second), then types
// `command` and Enter; false, with the reason in `why`, when it ended meanwhile.
bool typeAtPrompt(int master, const std::string& command, std::string& why) {
    if (!drainUntilQuiet(master, 1000, 20000)) {
        why = "it ended during its start-up";
        return false;
    }
    const std::string keys = command + "\r";
    return ::write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

// Types QUIT at the console `pid` and reads its terminal away until it has ended, for at most
// 10 s; then it is killed. Its resource use in `usage`; false when it had to be killed.
bool quitConsole(int master, pid_t pid, rusage& usage) {
    bench::typeKeys(master, "Q\r");
    int status = 0;
    for (const auto quit = Wall::now(); millisSince(quit) < 10000;) {
        if (!drainUntilQuiet(master, 50, 50))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) return true;
    }
    ::kill(pid, SIGKILL);
    ::wait4(pid, &status, 0, &usage);
    return false;
}

// The resident anonymous memory of a process (heap and stacks; the pages of programs and
// libraries are left out), in KB; -1 when it cannot be read.
long residentAnonymous(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
    return -1;
}

struct Peak {
    long resident = -1;   // VmHWM: the whole process, in KB
    long anonymous = -1;  // the most RssAnon seen while it ran, in KB
};

// orbi743 in a pseudo-terminal of 80 x 25 in the simulator's folder: types `command`, waits
// until `file` has `size` bytes, quits; its peak memory (resident -1 on failure, with the
// reason in `why`).
Peak peakMemoryOfReceive(const std::string& orbi, const bench::Simulator& sim,
                         const std::string& command, const std::string& file, std::uintmax_t size,
                         std::string& why) {
    Peak peak;
    const std::string path = sim.dir() + "/" + file;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    int master = -1;
    const pid_t pid = bench::startConsole(orbi, sim, "xterm", master);
    if (pid < 0) return peak;
    bool ok = typeAtPrompt(master, command, why);
    const auto start = Wall::now();
    auto sample = [&] { peak.anonymous = std::max(peak.anonymous, residentAnonymous(pid)); };
    while (ok && millisSince(start) < 60000) {
        sample();
        if (std::filesystem::exists(path, ignored) &&
            std::filesystem::file_size(path, ignored) == size)
            break;
        drainUntilQuiet(master, 5, 10);
    }
    drainUntilQuiet(master, 300, 5000);
    sample();
    rusage usage{};
    if (!quitConsole(master, pid, usage)) {
        why = "it did not end after QUIT";
        ok = false;
    }
    ::close(master);
    const std::uintmax_t got = std::filesystem::file_size(path, ignored);
    if (ok && got != size) {
        why = "the file holds " + std::to_string(got) + " bytes, not " + std::to_string(size);
        ok = false;
    }
    if (ok) peak.resident = usage.ru_maxrss;
    return peak;
}

// orbi743 in a pseudo-terminal of `rows` rows: types `command` at the prompt and counts the
// bytes it sends to the terminal until "*** DONE ***" has been written; then quits. The word
// alone is looked for: the renderer does not write again the blanks the terminal shows.
TerminalCost terminalCostOf(const std::string& orbi, const bench::Simulator& sim,
                            unsigned short rows, const std::string& command, std::string& why) {
    TerminalCost cost;
    int master = -1;
    const pid_t pid = bench::startConsole(orbi, sim, "xterm-256color", master, rows);
    if (pid < 0) return cost;
    bool ok = typeAtPrompt(master, command, why);
    const auto start = Wall::now();
    std::string tail;
    bool done = false;
    while (ok && !done && millisSince(start) < 60000) {
        ok = readFor(master, 100, cost.bytes, tail);
        done = tail.find("DONE") != std::string::npos;
    }
    cost.seconds = millisSince(start) / 1000;
    if (!done && why.empty()) why = "no \"*** DONE ***\" within a minute";
    drainUntilQuiet(master, 300, 5000);
    rusage usage{};
    quitConsole(master, pid, usage);
    ::close(master);
    if (ok && done) cost.bytes_per_second = static_cast<double>(cost.bytes) / cost.seconds;
    return cost;
}

}  // namespace

int main(int, char** argv) {
    int status = 0;
    // TRANSFER_BENCH_MEMORY_ONLY, TRANSFER_BENCH_TERMINAL_ONLY: that part alone.
    const bool memory_only = std::getenv("TRANSFER_BENCH_MEMORY_ONLY") != nullptr;
    const bool terminal_only = std::getenv("TRANSFER_BENCH_TERMINAL_ONLY") != nullptr;
    if (!memory_only && !terminal_only) {
        bench::Simulator sim("transfer_bench");
        if (!sim.start(bench::programPath(argv[0], "sim743"),
                       {"--baud", "9600", "--think-ms", "0"})) {
            std::fprintf(stderr, "transfer_bench: the simulator did not come up\n");
            return 2;
        }
        sim.control("ram pattern 1");
        constexpr SerialFormat kIntel = SerialFormat::IntelHex;
        constexpr SerialFormat kMotorola = SerialFormat::Motorola;
        constexpr SerialFormat kBinary = SerialFormat::Binary;
        const Row rows[] = {
            {"RECEIVE", kIntel, 0x4000, 6},    {"TRANSMIT", kIntel, 0x4000, 6},
            {"RECEIVE", kMotorola, 0x4000, 6}, {"TRANSMIT", kMotorola, 0x4000, 6},
            {"RECEIVE", kBinary, 0x4000, 6},   {"TRANSMIT", kBinary, 0x4000, 6},
            {"RECEIVE", kIntel, 0x800, 3},     {"TRANSMIT", kIntel, 0x800, 3},
        };
        std::printf("transfer  format     bytes  baud  characters  wire s  elapsed s  ratio\n");
        try {
            Console console(sim);
            int baud_index = kDefaultBaudIndex;
            for (const Row& row : rows) {
                if (row.baud_index != baud_index) {
                    const int baud = baudTable()[static_cast<std::size_t>(row.baud_index)].rate;
                    sim.control("baud " + std::to_string(baud));
                    reopenPort(console.x, row.baud_index);
                    baud_index = row.baud_index;
                }
                const int baud = baudTable()[static_cast<std::size_t>(row.baud_index)].rate;
                std::size_t characters = 0;
                const double took = console.run(row, characters);
                const double wire = bench::wireMs(characters, baud);
                if (took < 0) {
                    std::printf("%-9s %-10s failed\n", row.command, formatName(row.format).c_str());
                    status = 1;
                    continue;
                }
                std::printf("%-9s %-10s %5u  %4d  %10zu  %6.2f  %9.2f  %5.3f%s\n", row.command,
                            formatName(row.format).c_str(), row.bytes, baud, characters,
                            wire / 1000, took / 1000, took / wire,
                            took / wire > kGoal ? "  above 1.03" : "");
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "transfer_bench: %s\n", e.what());
            return 1;
        }
    }

    if (!memory_only) {
        // What the terminal is sent while a transfer runs: the screen's own output (the
        // command's lines, the dots) and, on 26 rows, the status row.
        bench::Simulator paced("transfer_bench");
        if (!paced.start(bench::programPath(argv[0], "sim743"),
                         {"--baud", "9600", "--think-ms", "0"})) {
            std::fprintf(stderr, "transfer_bench: the simulator did not come up\n");
            return 2;
        }
        paced.control("ram pattern 1");
        std::ofstream(paced.dir() + "/OBFORMAT.TXT", std::ios::binary) << " 1 \r\n";
        const std::string orbi = bench::programPath(argv[0], "orbi743");
        for (const unsigned short rows :
             {static_cast<unsigned short>(26), static_cast<unsigned short>(25)}) {
            for (const char* command :
                 {"RX DUMP.HEX 0 800", "TX DUMP.HEX 0 800", "RX DUMP.HEX 0 2000"}) {
                std::string why;
                const TerminalCost c = terminalCostOf(orbi, paced, rows, command, why);
                if (c.bytes_per_second < 0) {
                    std::fprintf(stderr, "transfer_bench: %s in 80x%u: %s\n", command, rows,
                                 why.c_str());
                    status = 1;
                    continue;
                }
                std::printf(
                    "orbi743 in 80x%u, %s (INTEL-HEX, 9600 baud): %zu bytes to the terminal "
                    "in %.2f s, %.0f bytes a second%s\n",
                    rows, command, c.bytes, c.seconds, c.bytes_per_second,
                    c.bytes_per_second >= 200 ? "  (200 or more)" : "");
            }
        }
    }

    if (terminal_only) return status;
    bench::Simulator sim("transfer_bench");
    if (!sim.start(bench::programPath(argv[0], "sim743"), {"--no-pace", "--think-ms", "0"})) {
        std::fprintf(stderr, "transfer_bench: the simulator did not come up\n");
        return 2;
    }
    const std::string orbi = bench::programPath(argv[0], "orbi743");
    // The peak resident memory of a process moves by some hundred KB from run to run (the
    // pages of the shared libraries it touches): the median of several runs is printed, and
    // the anonymous memory (what the program allocates) beside it.
    constexpr int kRuns = 5;
    struct MemoryRow {
        int format;
        const char* file;
    };
    for (const MemoryRow& m : {MemoryRow{3, "DUMP.BIN"}, MemoryRow{1, "DUMP.HEX"}}) {
        std::ofstream(sim.dir() + "/OBFORMAT.TXT", std::ios::binary) << " " << m.format << " \r\n";
        const std::string name = m.file;
        std::string why;
        auto median = [&](const std::string& length, std::uint32_t bytes) {
            const std::uintmax_t size = m.format == 3 ? bytes : bytes / 16 * 45 + 13;
            std::vector<long> resident, anonymous;
            for (int run = 0; run < kRuns; ++run) {
                const Peak p =
                    peakMemoryOfReceive(orbi, sim, "RX " + name + " 0 " + length, name, size, why);
                if (p.resident < 0) return Peak{};
                resident.push_back(p.resident);
                anonymous.push_back(p.anonymous);
            }
            std::sort(resident.begin(), resident.end());
            std::sort(anonymous.begin(), anonymous.end());
            return Peak{resident[kRuns / 2], anonymous[kRuns / 2]};
        };
        const Peak small = median("400", 0x400);
        const Peak large = median("10000", 0x10000);
        if (small.resident < 0 || large.resident < 0) {
            std::fprintf(stderr, "transfer_bench: orbi743 did not run the RECEIVE in %s: %s\n",
                         formatName(*formatOfNumber(m.format)).c_str(), why.c_str());
            status = 1;
            continue;
        }
        std::printf("orbi743, RECEIVE in %s(unpaced, median of %d runs): peak resident memory "
                    "1 KB %ld KB, 64 KB %ld KB (growth %ld KB); of it anonymous 1 KB %ld KB, "
                    "64 KB %ld KB (growth %ld KB)\n",
                    formatName(*formatOfNumber(m.format)).c_str(), kRuns, small.resident,
                    large.resident, large.resident - small.resident, small.anonymous,
                    large.anonymous, large.anonymous - small.anonymous);
    }
    return status;
}

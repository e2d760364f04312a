#pragma once
// The link records over the test doubles with the simulated programmer at the far end of
// the line, and the records a transfer command works on.

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "link/traffic_trace.h"
#include "records/hex.h"
#include "records/parameter_memory.h"
#include "records/serial_formats.h"
#include "simulator/programmer.h"
#include "tests/unit/support/doubles.h"

namespace orbi::test {

// The simulated programmer answering at once: no pacing, no think or working time (and the
// PC's bytes reach it when written).
inline SimulatorConfig quickProgrammer() {
    SimulatorConfig c;
    c.pacing = false;
    c.think_time = Duration{0};
    c.time_per_kbyte = Duration{0};
    return c;
}

// Every write of the program (a command line with its CR, or raw data), one entry each,
// and a hook that may act on each event (typing Escape at a chosen moment).
struct Traffic final : TrafficTrace {
    std::vector<std::string> writes;
    std::vector<std::string> arrivals;
    std::function<void(TraceEvent, std::string_view)> hook;
    void record(TraceEvent event, std::string_view bytes, int) override {
        if (event == TraceEvent::Sent) writes.emplace_back(bytes);
        if (event == TraceEvent::Received) arrivals.emplace_back(bytes);
        if (hook) hook(event, bytes);
    }
};

struct TransferRig : LinkRig {
    explicit TransferRig(SimulatorConfig c = quickProgrammer()) : sim(std::move(c)) {
        port.setPeer(&sim);
        // A paced programmer is on a line that carries the PC's bytes at the rate too.
        port.carries_at_rate = sim.pacing();
        link.trace = &traffic;
        config.ram_size = static_cast<std::int32_t>(sim.ram().size());
        config.ram_size_hex = formatHex5(static_cast<std::uint32_t>(config.ram_size));
        config.erased_value = 0xFF;
        config.erased_text = "FF";
        useFormat(1);
    }

    void useFormat(int format) { link.settings.format = formatOfNumber(format).value(); }
    // The remembered address and length, and the block computed from them.
    void at(const std::string& ram_init, const std::string& length) {
        memory.ram_init = ram_init;
        memory.length = length;
        block = computeRamBlock(memory, config);
    }
    // What the parameter stage of a command with a RAM address sends before its handler:
    // the address, then the length when `with_length`. What went on the line is forgotten.
    void parameterStage(bool with_length = false) {
        sendCommand(x, memory.ram_init + "<");
        if (with_length) sendCommand(x, memory.length + ";");
        port.written.clear();
        traffic.writes.clear();
    }
    // Escape is typed when `when` first holds for an event of the line.
    void escapeWhen(std::function<bool(TraceEvent, std::string_view)> when) {
        traffic.hook = [this, when, done = false](TraceEvent e, std::string_view b) mutable {
            if (done || !when(e, b)) return;
            done = true;
            keys.type("\x1b");
        };
    }
    // Everything written on the line after the first `mark` (a text no expected stream
    // holds when `mark` was never written).
    std::string writtenAfter(const std::string& mark) const {
        const std::size_t at = port.written.find(mark);
        if (at == std::string::npos) return "<" + mark + " never written>";
        return port.written.substr(at + mark.size());
    }
    // The sizes of the writes after the first write equal to `after`, less the last
    // `drop_last` writes.
    std::vector<std::size_t> writeSizesAfter(const std::string& after,
                                             std::size_t drop_last) const {
        const auto& w = traffic.writes;
        std::vector<std::size_t> sizes;
        std::size_t i =
            static_cast<std::size_t>(std::find(w.begin(), w.end(), after) - w.begin()) + 1;
        for (; i + drop_last < w.size(); ++i) sizes.push_back(w[i].size());
        return sizes;
    }
    // The command lines written, without their CR.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const std::string& w : traffic.writes)
            if (!w.empty() && w.back() == '\r') out.push_back(w.substr(0, w.size() - 1));
        return out;
    }
    std::string ram(std::size_t from, std::size_t count) const {
        return std::string(sim.ram().begin() + static_cast<std::ptrdiff_t>(from),
                           sim.ram().begin() + static_cast<std::ptrdiff_t>(from + count));
    }

    SimulatedProgrammer sim;
    Traffic traffic;
    ParameterMemory memory;
    RamBlock block;
};

}  // namespace orbi::test

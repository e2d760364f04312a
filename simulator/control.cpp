/*
 * Turns the text arriving on the control channel into calls on the simulated programmer and its
 * end of the line. ControlReader gathers bytes across reads until an LF, gives each complete line
 * to applyControl and returns a note with the line and its outcome; logEntry and refusalLine word
 * that note for the traffic log and for standard error. applyControl picks a command by its name,
 * word count and argument shape, and reports a refusal as text, with nullopt for a command taken.
 * The reader holds references to both targets, so they must outlive it.
 */
#include "simulator/control.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string_view>
#include <utility>

#include "simulator/sim_options.h"

namespace orbi {

namespace {

// The control words that spoil the next reply, and how each spoils it.
std::optional<ReplyFault> faultNamed(const std::string& cmd) {
    static constexpr std::pair<std::string_view, ReplyFault> kFaults[] = {
        {"short-next", ReplyFault::Short},
        {"malformed-next", ReplyFault::Malformed},
        {"stray-next", ReplyFault::StrayPrompt},
        {"late-next", ReplyFault::Late},
    };
    for (const auto& [name, fault] : kFaults) {
        if (cmd == name) return fault;
    }
    // A word that names no fault lets the caller's chain go on to the commands tested after it.
    return std::nullopt;
}

}  // namespace

std::optional<std::string> applyControl(const std::string& line, SimulatedProgrammer& sim,
                                        ControlledLine& line_end, TimePoint now) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) return "an empty command";
    const std::string& cmd = w[0];
    // The counts include the command word, so words(2, 2) means one argument. A command with a
    // wrong count falls through to the last branch and is refused as not understood.
    auto words = [&](std::size_t lo, std::size_t hi) { return w.size() >= lo && w.size() <= hi; };
    auto onOff = [&](std::size_t i) { return w.size() > i && (w[i] == "on" || w[i] == "off"); };
    const std::string not_understood = "not understood (see sim743 --help)";

    if (cmd == "silent" && words(2, 2) && onOff(1)) {
        sim.setSilent(w[1] == "on");
    } else if (cmd == "fail-next" && words(2, 2)) {
        const auto status = numberIn(w[1], kStatusWord);
        // The length is tested besides the value: 80000 is refused and has to be written 00080000.
        if (w[1].size() != 8 || !status) return "the status word is 8 hexadecimal digits";
        sim.failNext(static_cast<std::uint32_t>(*status));
    } else if (const auto fault = faultNamed(cmd); fault && words(1, 2)) {
        // Without a second word the fault spoils the next reply, whatever it answers; with one, as
        // in "late-next O", it waits for the reply to that very line.
        sim.faultNext(*fault, w.size() == 2 ? w[1] : std::string());
    } else if (cmd == "stray" && words(1, 1)) {
        sim.sendStrayPrompt(now);
    } else if (cmd == "answer-k" && words(2, 2) && onOff(1)) {
        sim.setAnswerAnnouncement(w[1] == "on");
    } else if (cmd == "pieces" && words(2, 3) && onOff(1)) {
        std::int64_t gap = 20;
        if (w.size() == 3) {
            const auto n = numberIn(w[2], kMilliseconds);
            if (!n) return "GAP_MS is " + rangeText(kMilliseconds);
            gap = *n;
        }
        sim.setPieces(w[1] == "on", std::chrono::milliseconds(gap));
    } else if (cmd == "think" && words(2, 2)) {
        const auto n = numberIn(w[1], kMilliseconds);
        if (!n) return "MS is " + rangeText(kMilliseconds);
        sim.setThinkTime(std::chrono::milliseconds(*n));
    } else if (cmd == "pace" && words(2, 2) && onOff(1)) {
        sim.setPacing(w[1] == "on");
    } else if (cmd == "baud" && words(2, 2)) {
        const auto n = numberIn(w[1], kBaud);
        if (!isBaud(n)) return "the rate is one of 110 300 600 1200 2400 4800 9600";
        sim.setBaud(static_cast<int>(*n));
    } else if (cmd == "device" && words(2, 2)) {
        if (!sim.selectDevice(w[1])) return "the device table has no type " + w[1];
    } else if (cmd == "hangup" && words(1, 1)) {
        sim.hangUp();
        line_end.hangUp();
    } else if (cmd == "reconnect" && words(1, 1)) {
        // The line has to come back first: if it stays down, the programmer is left as it was and
        // the reason is returned.
        if (auto down = line_end.reconnect()) return "the line stays down: " + *down;
        sim.reconnect();
    } else if (cmd == "ram" && words(3, 3) && w[1] == "pattern") {
        const auto seed = numberIn(w[2], kPatternSeed);
        if (!seed || w[2].size() > 8) return "SEED is 1 to 8 hexadecimal digits";
        sim.loadRamPattern(static_cast<std::uint32_t>(*seed));
    } else if (cmd == "ram" && words(3, 3) && w[1] == "fill") {
        const auto byte = numberIn(w[2], kByte);
        if (!byte || w[2].size() != 2) return "XX is 2 hexadecimal digits";
        std::fill(sim.ram().begin(), sim.ram().end(), static_cast<std::uint8_t>(*byte));
    } else if (cmd == "socket" && words(3, 4)) {
        const std::string& n = w[1];
        // One character from 1 to 4, so n[0] - '0' is a valid socket number in every branch below.
        if (n.size() != 1 || n[0] < '1' || n[0] > '4') return "the socket is 1 to 4";
        // With three words the third is an action; with four it is a device code and the fourth
        // tells how the device is filled.
        if (w[2] == "empty" && w.size() == 3) sim.removeDevice(n[0] - '0');
        else if (w[2] == "mismatch" && w.size() == 3) sim.mismatchNextVerify(n[0] - '0');
        else if (w.size() == 4 && (w[3] == "blank" || w[3] == "data"))
            sim.putDevice(n[0] - '0', w[2], w[3] == "blank");
        else return not_understood;
    } else if (cmd == "dump" && words(3, 3)) {
        const std::string& n = w[1];
        if (n.size() != 1 || n[0] < '1' || n[0] > '4') return "the socket is 1 to 4";
        // Points at the programmer's own data, null for an empty socket, so it is checked before
        // the bytes are copied out.
        const std::vector<std::uint8_t>* data = sim.socketData(n[0] - '0');
        if (!data) return "socket " + n + " is empty";
        const std::string bytes(data->begin(), data->end());
        if (auto why = line_end.writeFile(w[2], bytes)) return "cannot write " + w[2] + ": " + *why;
    } else {
        return not_understood;
    }
    return std::nullopt;
}

std::string logEntry(const ControlNote& note) {
    return "# control: " +
           (note.refusal ? "refused: " + note.shown + ": " + *note.refusal : note.shown);
}

std::string refusalLine(const ControlNote& note) {
    return "sim743: control \"" + note.shown + "\" refused: " + note.refusal.value_or("");
}

std::vector<ControlNote> ControlReader::take(std::string_view bytes, TimePoint now) {
    std::vector<ControlNote> notes;
    for (const char c : bytes) {
        if (c == '\n') {
            notes.push_back(takeLine(now));
        } else if (line_.size() < kMaxControlLine) {
            // Bytes past the limit are dropped, but overlong_ remembers them until the LF, so the
            // tail is not mistaken for a command of its own.
            line_.push_back(c);
        } else {
            overlong_ = true;
        }
    }
    return notes;
}

ControlNote ControlReader::takeLine(TimePoint now) {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    ControlNote note;
    // An overlong line does not reach applyControl, because its stored beginning could read as a
    // valid command with its arguments cut short.
    note.refusal = overlong_ ? std::optional<std::string>(
                                   "longer than " + std::to_string(kMaxControlLine) + " characters")
                             : applyControl(line_, sim_, line_end_, now);
    // Escaping keeps control bytes from breaking up the log entry. The line is needed here and by
    // applyControl, so it is cleared afterwards.
    note.shown = escapeBytes(line_) + (overlong_ ? "..." : "");
    line_.clear();
    overlong_ = false;
    return note;
}

}  // namespace orbi

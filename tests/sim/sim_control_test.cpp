// sim743's control channel: the commands taken and what each does to the programmer, the
// refusals word for word, and the lines as the FIFO's bytes cut them.

#include "simulator/control.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "tests/sim/sim_rig.h"

namespace orbi::test {
namespace {

// The line end as the control channel sees it: counts hang-ups, and stays down on a
// reconnect while `down_because` is set.
struct FakeLine final : ControlledLine {
    int hang_ups = 0;
    int reconnects = 0;
    // Handed back word for word by reconnect(); nullopt means the line came up.
    std::optional<std::string> down_because;
    std::map<std::string, std::string> files;  // written by writeFile
    std::optional<std::string> write_fails_because;
    void hangUp() override { ++hang_ups; }
    std::optional<std::string> reconnect() override {
        ++reconnects;
        return down_because;
    }
    std::optional<std::string> writeFile(const std::string& path, std::string_view bytes) override {
        // Looked at before the store, so a write that fails leaves `files` as it was. A write that
        // works replaces what the same path held before.
        if (write_fails_because) return write_fails_because;
        files[path] = std::string(bytes);
        return std::nullopt;
    }
};

// One programmer and one fake line. The table tests build a new rig for each case, because a
// fault, a silence or a hang-up left by one command would otherwise show in the next.
struct ControlRig {
    ControlRig() {
        SimulatorConfig cfg;
        // Off from the start, so that the "pace on" case can only pass if the command itself
        // switched pacing on.
        cfg.pacing = false;
        rig.emplace(cfg);
    }
    std::optional<std::string> apply(const std::string& command) {
        // Goes straight to the command layer, past ControlReader: nullopt means the command was
        // taken, a string is the reason it was refused.
        return applyControl(command, rig->sim, line, rig->clock.now());
    }
    // Optional because the configuration has to be filled in before the programmer is built from
    // it. The constructor always builds it, which is why `rig->` is used without a check.
    std::optional<SimRig> rig;
    FakeLine line;
};

TEST(SimControl, TakenCommandsActOnTheProgrammer) {
    struct Case {
        std::string command;
        // May itself talk to the programmer and so use up an armed fault. It is called once per
        // case, and the left-to-right order of its && terms matters.
        std::function<bool(ControlRig&)> holds;  // looked at after the command is applied
        // Brings the rig into the opposite state where a fresh one would pass anyway: without
        // "silent on" first, "silent off" would prove nothing.
        std::string before = {};                 // a command applied first, when not empty
    };
    const Case cases[] = {
        {"silent on", [](ControlRig& r) { return r.rig->exchange("H").empty(); }},
        {"silent off", [](ControlRig& r) { return r.rig->exchange("H") == ">\r\n"; }, "silent on"},
        {"fail-next 00000800",
         [](ControlRig& r) {
             // H spends the armed failure and is answered F; the F command then reads back the
             // status word given in the control command.
             return r.rig->exchange("H") == "F\r\n" && r.rig->exchange("F") == "00000800>\r\n";
         }},
        {"short-next", [](ControlRig& r) { return r.rig->exchange("H") == ">\r"; }},
        {"short-next G",
         [](ControlRig& r) {
             // A fault bound to G lets the H before it through whole, then cuts G's reply to two
             // characters.
             return r.rig->exchange("H") == ">\r\n" && r.rig->exchange("G").size() == 2;
         }},
        {"malformed-next", [](ControlRig& r) { return r.rig->exchange("H") == "#%&/>\r\n"; }},
        {"stray", [](ControlRig& r) { return r.rig->collect() == ">\r\n"; }},
        {"pieces on 0", [](ControlRig& r) { return r.rig->exchange("H") == ">\r\n"; }},
        {"think 0", [](ControlRig& r) { return r.rig->exchange("H") == ">\r\n"; }},
        {"pace on", [](ControlRig& r) { return r.rig->sim.pacing(); }},
        {"baud 1200", [](ControlRig& r) { return r.rig->sim.baud() == 1200; }},
        {"device 1108", [](ControlRig& r) { return r.rig->sim.deviceCode() == "1108"; }},
        {"socket 2 110C data", [](ControlRig& r) { return r.rig->sim.socketData(2) != nullptr; }},
        {"socket 2 empty", [](ControlRig& r) { return r.rig->sim.socketData(2) == nullptr; },
         "socket 2 110C blank"},
        {"ram fill A5",
         [](ControlRig& r) {
             // Both ends are looked at, so a fill that stops short or starts late is noticed.
             return r.rig->sim.ram().front() == 0xA5 && r.rig->sim.ram().back() == 0xA5;
         }},
        {"ram pattern 1F",
         [](ControlRig& r) { return r.rig->sim.ram()[5] == ramPatternByte(5, 0x1F); }},
        {"  hangup  ", [](ControlRig& r) { return r.rig->sim.hungUp() && r.line.hang_ups == 1; }},
        {"reconnect", [](ControlRig& r) { return r.line.reconnects == 1 && !r.rig->sim.hungUp(); },
         "hangup"},
    };
    for (const Case& c : cases) {
        ControlRig r;
        if (!c.before.empty()) {
            // A refused preparation ends the test, since the result of the command proper would
            // then mean nothing.
            ASSERT_EQ(r.apply(c.before), std::nullopt) << c.before;
        }
        EXPECT_EQ(r.apply(c.command), std::nullopt) << c.command;
        EXPECT_TRUE(c.holds(r)) << c.command;
    }
}

TEST(SimControl, RefusedCommandsSayWhyAndChangeNothing) {
    const std::string not_understood = "not understood (see sim743 --help)";
    struct Case {
        std::string command;
        std::string refusal;
    };
    const Case cases[] = {
        {"", "an empty command"},
        {"   ", "an empty command"},
        {"frobnicate", not_understood},
        {"silent maybe", not_understood},
        {"silent", not_understood},
        {"silent on off", not_understood},
        {"fail-next 800", "the status word is 8 hexadecimal digits"},
        {"fail-next 0000080G", "the status word is 8 hexadecimal digits"},
        {"fail-next 000000800", "the status word is 8 hexadecimal digits"},
        {"short-next H G", not_understood},
        {"stray now", not_understood},
        {"answer-k", not_understood},
        {"pieces on x", "GAP_MS is a whole number from 0 to 60000 (ms)"},
        {"pieces on 60001", "GAP_MS is a whole number from 0 to 60000 (ms)"},
        {"think 60001", "MS is a whole number from 0 to 60000 (ms)"},
        {"think -5", "MS is a whole number from 0 to 60000 (ms)"},
        {"think 99999999999999999999", "MS is a whole number from 0 to 60000 (ms)"},
        {"think", not_understood},
        {"think 5 6", not_understood},
        {"baud 1234", "the rate is one of 110 300 600 1200 2400 4800 9600"},
        {"baud 19200", "the rate is one of 110 300 600 1200 2400 4800 9600"},
        {"device ZZZZ", "the device table has no type ZZZZ"},
        {"socket 5 110C blank", "the socket is 1 to 4"},
        {"socket 12 empty", "the socket is 1 to 4"},
        {"socket 1 110C", not_understood},
        {"socket 1 110C full", not_understood},
        {"ram pattern 123456789", "SEED is 1 to 8 hexadecimal digits"},
        {"ram pattern G", "SEED is 1 to 8 hexadecimal digits"},
        {"ram pattern", not_understood},
        {"ram fill 5", "XX is 2 hexadecimal digits"},
        {"ram fill 100", "XX is 2 hexadecimal digits"},
        {"ram clear 00", not_understood},
        {"hangup now", not_understood},
        {"dump 1", not_understood},
        {"dump 0 /tmp/x", "the socket is 1 to 4"},
        {"dump 1 /tmp/x", "socket 1 is empty"},
        {"dump 1 /tmp/x y", not_understood},
    };
    for (const Case& c : cases) {
        ControlRig r;
        // The optional is compared with plain text, so a command that is wrongly taken (nullopt)
        // fails here just like one refused in other words.
        EXPECT_EQ(r.apply(c.command), c.refusal) << '"' << c.command << '"';
        // Neither counter ever goes down, so a sum of 0 means that neither call was made.
        EXPECT_EQ(r.line.hang_ups + r.line.reconnects, 0) << c.command;
        // This and the next two checks compare with the values of a fresh rig: "baud 1234", "ram
        // fill 100" or "device ZZZZ" must not leave even part of its argument behind.
        EXPECT_EQ(r.rig->sim.baud(), 9600) << c.command;
        EXPECT_EQ(r.rig->sim.ram()[0], 0xFF) << c.command;
        EXPECT_EQ(r.rig->sim.deviceCode(), "110C") << c.command;
        // An empty answer would mean the programmer went silent, a cut one that "short-next H G"
        // armed its fault before the extra word was noticed.
        EXPECT_EQ(r.rig->exchange("H"), ">\r\n") << c.command << ": not silent, no fault armed";
        EXPECT_TRUE(r.line.files.empty()) << c.command;
    }
}

// "dump" hands the host one socket's own content, whatever the others hold; the bytes
// programmed into that socket alone are in it.
TEST(SimControl, DumpWritesOneSocketsContent) {
    ControlRig r;
    // Three contents that cannot be taken for one another: an erased device with one byte
    // programmed below, sample data, and an erased device of twice the size.
    r.rig->sim.putDevice(1, "110C", true);
    r.rig->sim.putDevice(2, "110C", false);
    r.rig->sim.putDevice(3, "210C", true);  // a 16-bit device: two bytes a word
    // The digit is a bit mask of sockets: 1 selects socket 1 alone, so the P below leaves sockets
    // 2 and 3 as they are.
    ASSERT_EQ(r.rig->exchange("1="), ">\r\n");
    r.rig->sim.ram()[0] = 0x12;
    // RAM start 0, length 1, device start 0x10: the single byte 0x12 goes from RAM address 0 to
    // device address 0x10.
    ASSERT_EQ(r.rig->exchange("00000<"), ">\r\n");
    ASSERT_EQ(r.rig->exchange("00001;"), ">\r\n");
    ASSERT_EQ(r.rig->exchange("00010:"), ">\r\n");
    // The two digits are the mask of the sockets that succeeded; the checksum after them is not
    // looked at.
    ASSERT_EQ(r.rig->exchange("P").substr(0, 3), "01 ");
    for (const char* command : {"dump 1 one.bin", "dump 2 two.bin", "dump 3 three.bin"})
        ASSERT_EQ(r.apply(command), std::nullopt) << command;
    std::string one(0x8000, '\xFF');
    one[0x10] = '\x12';
    EXPECT_EQ(r.line.files["one.bin"], one);
    // The second argument is the socket number: sample data differs from socket to socket.
    const std::vector<std::uint8_t> sample = sampleDeviceData(0x8000, 2);
    EXPECT_EQ(r.line.files["two.bin"], std::string(sample.begin(), sample.end()));
    // 0x8000 words of two bytes each make 0x10000 bytes.
    EXPECT_EQ(r.line.files["three.bin"], std::string(0x10000, '\xFF'));
    // Set only after the three good dumps, as it makes every later write fail. The refusal then
    // names the path and carries the host's reason.
    r.line.write_fails_because = "Permission denied";
    EXPECT_EQ(r.apply("dump 1 one.bin"), "cannot write one.bin: Permission denied");
}

TEST(SimControl, AReconnectWhoseLineStaysDownIsRefused) {
    ControlRig r;
    // The line has to be down first, or the hungUp() check at the end would say nothing about the
    // failed reconnect.
    ASSERT_EQ(r.apply("hangup"), std::nullopt);
    r.line.down_because = "cannot open a pty: No space left on device";
    EXPECT_EQ(r.apply("reconnect"),
              "the line stays down: cannot open a pty: No space left on device");
    // The programmer may only count as reconnected once the line is up, so a refusal leaves it
    // hung up.
    EXPECT_TRUE(r.rig->sim.hungUp());
}

TEST(SimControl, TheFifoBytesAreCutIntoLinesAndNoted) {
    struct Case {
        const char* what;
        // Each string is one call of take(), so the places where the strings are split are the
        // places where the FIFO's reads end.
        std::vector<std::string> reads;
        std::vector<std::string> log;     // logEntry of each note, in order
        std::vector<std::string> errors;  // refusalLine of each refused note
    };
    // With "silent on " in front, the line has 10 + 1024 + 5 = 1039 characters. The notes keep the
    // first 1024, the 10 of the command and 1014 of the x's, and put "..." after them.
    const std::string long_line(kMaxControlLine + 5, 'x');
    const Case cases[] = {
        {"one line", {"think 0\n"}, {"# control: think 0"}, {}},
        {"a CR before the LF is dropped", {"think 0\r\n"}, {"# control: think 0"}, {}},
        {"a line over two reads",
         {"thi", "nk 0\nsil", "ent on\n"},
         {"# control: think 0", "# control: silent on"},
         {}},
        {"nothing before the LF yet", {"think 0"}, {}, {}},
        {"a refusal, escaped",
         {"bad\x01\n"},
         {"# control: refused: bad\\x01: not understood (see sim743 --help)"},
         {"sim743: control \"bad\\x01\" refused: not understood (see sim743 --help)"}},
        {"an overlong line is refused whole",
         {"silent on " + long_line + "\nthink 0\n"},
         {"# control: refused: silent on " + long_line.substr(0, kMaxControlLine - 10) +
              "...: longer than 1024 characters",
          "# control: think 0"},
         {"sim743: control \"silent on " + long_line.substr(0, kMaxControlLine - 10) +
          "...\" refused: longer than 1024 characters"}},
    };
    for (const Case& c : cases) {
        ControlRig r;
        // One reader for all reads of a case: it keeps the unfinished "thi" until the next read
        // brings "nk 0" and the LF.
        ControlReader reader(r.rig->sim, r.line);
        std::vector<std::string> log, errors;
        for (const std::string& bytes : c.reads) {
            for (const ControlNote& note : reader.take(bytes, r.rig->clock.now())) {
                log.push_back(logEntry(note));
                // Every note goes to the log, but only a refused one has an error line.
                if (note.refusal) errors.push_back(refusalLine(note));
            }
        }
        EXPECT_EQ(log, c.log) << c.what;
        EXPECT_EQ(errors, c.errors) << c.what;
    }
}

}  // namespace
}  // namespace orbi::test

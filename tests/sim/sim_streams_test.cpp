// The transfer streams "O" and "I" in the three formats, checked with srecord (srec_cat),
// an independent reader and writer of Intel-HEX and Motorola files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/sim/sim_rig.h"
#include "tests/unit/support/srecord.h"

namespace orbi::test {
namespace {

std::string hex5(std::uint32_t v) {
    char b[12];
    std::snprintf(b, sizeof b, "%05X", v);
    return b;
}

struct OutCase {
    const char* what;
    const char* format_command;
    int format;  // for srec_cat: 1 INTEL-HEX, 2 MOTOROLA
    std::uint32_t ram_start;
    std::uint32_t length;
    std::uint32_t file_start;
    char motorola_type;  // expected digit at character 4, 0 for Intel-HEX
};

void PrintTo(const OutCase& c, std::ostream* os) { *os << c.what; }

class SimOutput : public ::testing::TestWithParam<OutCase> {};

TEST_P(SimOutput, DumpConvertsBackToTheRam) {
    const OutCase& c = GetParam();
    Scratch tmp;
    SimulatorConfig cfg;
    cfg.pacing = false;
    SimRig rig(cfg);
    auto data = randomBytes(rig.sim.ram().size(), 7);
    rig.sim.ram() = data;
    ASSERT_EQ(rig.exchange(c.format_command), ">\r\n");
    ASSERT_EQ(rig.exchange(hex5(c.ram_start) + "<"), ">\r\n");
    ASSERT_EQ(rig.exchange(hex5(c.file_start) + "W"), ">\r\n");
    ASSERT_EQ(rig.exchange(hex5(c.length) + ";"), ">\r\n");
    const std::string r = rig.exchange("O");
    ASSERT_GT(r.size(), 5u);
    EXPECT_EQ(r.substr(0, 2), "\r\n") << "two front characters";
    EXPECT_EQ(r.substr(r.size() - 3), ">\r\n");
    const std::string body = r.substr(2, r.size() - 5);
    std::size_t end_len = 13;
    if (c.motorola_type) {
        EXPECT_EQ(r[3], c.motorola_type);
        end_len = 2 * static_cast<std::size_t>(c.motorola_type - '0') + 10;
        const std::string end = body.substr(body.size() - end_len);
        EXPECT_EQ(end[0], 'S');
        EXPECT_EQ(end[1], static_cast<char>('0' + 10 - (c.motorola_type - '0')));
    } else {
        EXPECT_EQ(body.substr(body.size() - 13), ":00000001FF\r\n");
    }
    // Empty when srec_cat refuses the dump.
    const std::string bin = srecToBinary(tmp, body, c.format, c.file_start);
    ASSERT_EQ(bin.size(), c.length);
    EXPECT_TRUE(
        std::equal(bin.begin(), bin.end(), data.begin() + c.ram_start,
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    // The data records alone (framing cut off as the console does) are also a valid file.
    writeBytes(tmp.path("records.txt"), body.substr(0, body.size() - end_len));
    EXPECT_EQ(runTool("srec_cat " + tmp.path("records.txt") + " " + srecFormat(c.format) +
                      " -o /dev/null -binary"),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SimOutput,
    ::testing::Values(OutCase{"Intel-HEX at the RAM address", "DA", 1, 0x1000, 0x800, 0x1000, 0},
                      OutCase{"Intel-HEX, records carry the W address", "DA", 1, 0x100, 0x123,
                              0x8000, 0},
                      OutCase{"Intel-HEX across 64K", "DA", 1, 0x0, 0x100, 0xFFC0, 0},
                      OutCase{"Intel-HEX above 64K", "DA", 1, 0x18000, 0x900, 0x18000, 0},
                      OutCase{"Motorola S1", "CA", 2, 0x200, 0x200, 0x8000, '1'},
                      OutCase{"Motorola S2", "CA", 2, 0x10000, 0x800, 0x10000, '2'},
                      OutCase{"Motorola S3", "CA", 2, 0x0, 0x31, 0x1000000, '3'}));

TEST(SimOutput, BinaryIsTheRawBytesAndThePrompt) {
    SimRig rig;
    rig.sim.ram() = randomBytes(rig.sim.ram().size(), 3);
    rig.exchange("1A");
    rig.exchange("00040<");
    rig.exchange("0080;");
    const std::string r = rig.exchange("O");
    ASSERT_EQ(r.size(), 0x80u + 3);
    EXPECT_EQ(r.substr(0x80), ">\r\n");
    EXPECT_TRUE(
        std::equal(r.begin(), r.begin() + 0x80, rig.sim.ram().begin() + 0x40,
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

struct InCase {
    const char* what;
    const char* format_command;
    int format;                // for srec_cat: 1 INTEL-HEX, 2 MOTOROLA
    const char* srec_options;  // further srec_cat output options
    std::uint32_t ram_start;
    std::uint32_t file_start;
    std::size_t size;
};

void PrintTo(const InCase& c, std::ostream* os) { *os << c.what; }

class SimInput : public ::testing::TestWithParam<InCase> {};

TEST_P(SimInput, SrecCatFileLandsInTheRam) {
    const InCase& c = GetParam();
    Scratch tmp;
    SimulatorConfig cfg;
    cfg.pacing = false;
    SimRig rig(cfg);
    const auto data = randomBytes(c.size, 11);
    const std::string file =
        binaryToSrec(tmp, asText(data), c.format, c.file_start, c.srec_options);
    ASSERT_FALSE(file.empty()) << "srec_cat made the file";
    const std::string records = withoutLineEnds(file);
    ASSERT_EQ(rig.exchange(c.format_command), ">\r\n");
    ASSERT_EQ(rig.exchange(hex5(c.ram_start) + "<"), ">\r\n");
    ASSERT_EQ(rig.exchange(hex5(static_cast<std::uint32_t>(c.size)) + ";"), ">\r\n");
    ASSERT_EQ(rig.exchange(hex5(c.file_start) + "W"), ">\r\n");
    // As the console streams a file: the records, a pause, one CR. A stream with an end record
    // is answered at once and the CR is taken with it; one without is answered at the CR.
    std::string got = rig.send("I\r" + records);
    got += rig.send("\r");
    EXPECT_EQ(got, ">\r\n") << c.what;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), rig.sim.ram().begin() + c.ram_start))
        << c.what;
    EXPECT_EQ(rig.sim.ram()[c.ram_start + c.size], 0xFF) << "nothing written past the block";
    EXPECT_EQ(rig.exchange("H"), ">\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SimInput,
    ::testing::Values(
        InCase{"Intel-HEX", "DA", 1, "", 0x0, 0x0, 0x200},
        InCase{"Intel-HEX placed by W", "DA", 1, "", 0x400, 0x8000, 0x1F3},
        InCase{"Intel-HEX with extended addresses", "DA", 1, "", 0x100, 0x1FF00, 0x300},
        InCase{"Motorola S1", "CA", 2, "-execution-start-address=0x8000", 0x0, 0x8000, 0x200},
        InCase{"Motorola S2", "CA", 2, "-address-length=3 -execution-start-address=0", 0x800,
               0x10000, 0x345},
        InCase{"Motorola S3", "CA", 2, "-address-length=4 -execution-start-address=0", 0x800,
               0x1000000, 0x100},
        InCase{"Motorola without an end record: the CR ends it", "CA", 2, "", 0x0, 0x8000, 0x80},
        InCase{"Intel-HEX records of 7 bytes", "DA", 1, "-obs=7", 0x0, 0x0, 0x123},
        InCase{"Intel-HEX records of 255 bytes", "DA", 1, "-obs=255", 0x10, 0x0, 0x400},
        InCase{"Motorola records of 7 bytes", "CA", 2, "-obs=7", 0x0, 0x8000, 0x123},
        InCase{"Motorola S2 records of 250 bytes", "CA", 2, "-address-length=3 -obs=250", 0x0,
               0x20000, 0x400}));

// One step of a stream case: bytes written (a command line ends in its CR) and what the
// programmer sends until the line has been quiet for `quiet`; nullopt: the reply is not looked
// at (the window and format lines before a stream).
struct StreamStep {
    std::string send;
    std::optional<std::string> reply = std::nullopt;
    Duration quiet = std::chrono::milliseconds(300);
};

struct StreamCase {
    const char* what;
    std::vector<StreamStep> steps;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> ram;  // address, byte after the steps
    std::string log_holds = {};                               // a text of the traffic log
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.what; }

// Two data bytes 01 02 at 0000 (checksum FB) and the end record.
const std::string kTwoBytes = ":020000000102FB:00000001FF";

// What follows an end record: 30 records of 03 04 at 0000.
std::string afterTheEnd() {
    std::string after;
    for (int i = 0; i < 30; ++i) after += ":020000000304F7";
    return after;
}

// 0x80 bytes for a BINARY stream: 0x80 + i, with a CR at 5.
std::string binaryBlock() {
    std::string bytes;
    for (int i = 0; i < 0x80; ++i) bytes.push_back(static_cast<char>(i == 5 ? '\r' : 0x80 + i));
    return bytes;
}

std::vector<StreamCase> streamCases() {
    const std::string ok = ">\r\n";
    return {
        {"a bad record checksum sets bit 11 and takes nothing",
         // the data record's checksum is F8 (right: FB)
         {{"DA\r"},
          {"00000<\r"},
          {"0010;\r"},
          {"00000W\r"},
          {"I\r:020000000102F8:00000001FF", "F\r\n"},
          {"\r", ""},
          {"F\r", "00000800>\r\n"}},
         {{0, 0xFF}}},
        {"a good record is taken",
         {{"00000<\r"}, {"0010;\r"}, {"00000W\r"}, {"I\r" + kTwoBytes + "\r", ok}},
         {{0, 0x01}, {1, 0x02}}},
        // What follows an end record up to the next CR is dropped, and the log says how much (a
        // console that runs ahead of the line shows there), with its first 256 characters.
        {"what follows the end record is dropped and counted",
         {{"00000<\r"},
          {"0010;\r"},
          {"00000W\r"},
          {"I\r" + kTwoBytes + afterTheEnd() + "\r", ok},
          {"H\r", ok}},
         {{0, 0x01}},  // the record after the end record (03 at 0000) is not taken
         "# dropped after stream (450 characters): " + afterTheEnd().substr(0, 256) + "\n"},
        {"a CR alone ends a text stream",
         // S1 record of 3 data bytes at 1000 (checksum: ones' complement of 06+10+00+AA+BB+CC)
         {{"CA\r"},
          {"00000<\r"},
          {"0010;\r"},
          {"01000W\r"},
          {"I\rS1061000AABBCCB8\r", ok},
          {"H\r", ok}},
         {{2, 0xCC}}},
        {"data outside the window is not taken",
         {{"00100<\r"}, {"0001;\r"}, {"00000W\r"}, {"I\r" + kTwoBytes + "\r", ok}},
         {{0x100, 0x01}, {0x101, 0xFF}}},
        {"BINARY takes the set length, then answers",
         {{"1A\r"},
          {"00010<\r"},
          {"0080;\r"},
          {"I\r", ""},
          {binaryBlock().substr(0, 0x7F), ""},  // no answer before the last byte
          {binaryBlock().substr(0x7F) + "\r", ok},
          {"H\r", ok}},
         {{0x10 + 5, '\r'}, {0x10 + 0x7F, 0xFF}, {0x10 + 0x80, 0xFF}}},
        // A sender that stops in the middle of a BINARY stream: the programmer gives up after a
        // while, with the port-data status bit, and takes commands again.
        {"a BINARY stream that stops ends with a port-data failure",
         {{"1A\r"},
          {"00000<\r"},
          {"0010;\r"},
          {"I\r" + std::string("\x01\x02\x03\x04", 4), ""},
          {"", "F\r\n", SimulatedProgrammer::kStreamIdle + std::chrono::milliseconds(100)},
          {"F\r", "00001000>\r\n"},
          {"H\r", ok}},
         {{3, 0x04}, {4, 0xFF}}},
    };
}

class SimInputStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(SimInputStream, TakesWhatItShouldAndAnswers) {
    const StreamCase& c = GetParam();
    SimRig rig;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const StreamStep& step = c.steps[i];
        const std::string got = rig.send(step.send, step.quiet);
        if (step.reply) {
            EXPECT_EQ(got, *step.reply)
                << "step " << i + 1 << ": " << escapeBytes(step.send.substr(0, 40));
        }
    }
    for (const auto& [address, byte] : c.ram)
        EXPECT_EQ(rig.sim.ram()[address], byte) << "at " << hex5(address);
    if (!c.log_holds.empty()) {
        EXPECT_NE(rig.sim.logText().find(c.log_holds), std::string::npos) << rig.sim.logText();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SimInputStream, ::testing::ValuesIn(streamCases()));

TEST(SimInput, EditWindowWrittenBackInBinary) {
    // As the RAM editor does it: "I" CR, then the window's bytes and CR as one command line.
    SimRig rig;
    rig.exchange("0080;");
    rig.exchange("1A");
    rig.exchange("00000<");
    const std::string window = rig.exchange("O").substr(0, 0x80);
    std::string changed = window;
    changed[3] = 0x12;
    rig.send("I\r");
    EXPECT_EQ(rig.send(changed + "\r"), ">\r\n");
    EXPECT_EQ(rig.exchange("DA"), ">\r\n");
    EXPECT_EQ(rig.sim.ram()[3], 0x12);
}

}  // namespace
}  // namespace orbi::test

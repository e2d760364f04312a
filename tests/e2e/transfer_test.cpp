// File transfer and the RAM commands end to end: TRANSMIT and RECEIVE in each format with
// files written and read by srecord, RECEIVE over an existing file on a full disk and left
// with Escape, FILL / DISPLAY RAM / EDIT RAM, SPLIT RAM, SIZE, FILE DIRECTORY.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "simulator/programmer.h"
#include "tests/unit/support/srecord.h"

namespace orbi::e2e {
namespace {

// The bytes of the RAM pattern 1 of the simulated programmer, `count` from `address`.
std::string ramPattern(std::uint32_t address, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(
            static_cast<char>(ramPatternByte(address + static_cast<std::uint32_t>(i), 1)));
    return out;
}

class E2eTransfer : public E2eTest {
protected:
    // A command, then "*** DONE ***" and the prompt below it.
    ::testing::AssertionResult commandDone(const std::string& line) {
        command(line);
        return waitForOutputThenPrompt("*** DONE ***");
    }
};

struct FormatCase {
    const char* name;
    int format;
    const char* selection;  // the format command on the line
    const char* image;      // the file TRANSMIT sends, as it is on the disk
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

class E2eTransferFormats : public E2eTransfer, public ::testing::WithParamInterface<FormatCase> {};

// TRANSMIT of a file written by srecord (named in lower case on the disk, typed in capitals),
// RECEIVE of the same range, and RECEIVE of a range above 64K: each file read back by
// srecord holds the data of the RAM.
TEST_P(E2eTransferFormats, TransmitThenReceiveGivesBackTheData) {
    const FormatCase& c = GetParam();
    test::Scratch tmp;
    const std::string data = test::asText(test::randomBytes(0x345, 17));
    const bool text = c.format != 3;
    writeFile(c.image, text ? test::binaryToSrec(tmp, data, c.format, 0x1000) : data);
    writeFile("OBFORMAT.TXT", " " + std::to_string(c.format) + " \r\n");
    ASSERT_TRUE(startToPrompt());
    ASSERT_TRUE(control("ram pattern 1"));

    std::string typed = c.image;
    for (char& ch : typed) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_TRUE(commandDone("TX " + typed + " 2000 345 1000"));
    ASSERT_TRUE(
        waitForExchanges({std::string("> ") + c.selection, "< >\\r\\n", "> 02000<", "< >\\r\\n",
                          "> 00345;", "< >\\r\\n", "> 01000W", "< >\\r\\n", "> I"}));

    ASSERT_TRUE(commandDone("RX BACK 2000 345"));
    ASSERT_TRUE(waitForExchanges({"> 02000<", "< >\\r\\n", std::string("> ") + c.selection,
                                  "< >\\r\\n", "> 02000<", "< >\\r\\n", "> 02000W", "< >\\r\\n",
                                  "> 00345;", "< >\\r\\n", "> O"}));
    const std::string back = readFile("BACK");
    EXPECT_EQ(text ? test::srecToBinary(tmp, back, c.format, 0x2000) : back, data) << report();

    // Two chunks above 64K: the records carry the RAM addresses.
    ASSERT_TRUE(commandDone("RX HIGH 18000 900"));
    ASSERT_TRUE(waitForExchanges({"> 18800<", "< >\\r\\n", "> 18800W", "< >\\r\\n", "> 00100;"}));
    const std::string high = readFile("HIGH");
    EXPECT_EQ(text ? test::srecToBinary(tmp, high, c.format, 0x18000) : high,
              ramPattern(0x18000, 0x900))
        << report();
}

INSTANTIATE_TEST_SUITE_P(Formats, E2eTransferFormats,
                         ::testing::Values(FormatCase{"IntelHex", 1, "DA", "image.hex"},
                                           FormatCase{"Motorola", 2, "CA", "image.s19"},
                                           FormatCase{"Binary", 3, "1A", "image.bin"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A RECEIVE that fails half-way leaves the file it would replace as it was and keeps what
// came in a file of its own, named on the screen. The disk fills up: the console runs under
// a file size limit of 4096 bytes.
TEST_F(E2eTransfer, ReceiveOnAFullDiskKeepsTheOldFile) {
    writeFile("DUMP.HEX", "old contents\r\n");
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    const char* bin = std::getenv("ORBI_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    writeFile("limited.sh", std::string("#!/bin/sh\nulimit -f 8\nexec ") + bin + "/orbi743\n");
    ASSERT_EQ(::chmod(inScratch("limited.sh").c_str(), 0755), 0);
    ASSERT_TRUE(startSimulator(quickSimulator()));
    ConsoleOptions limited;
    limited.program = inScratch("limited.sh");
    ASSERT_TRUE(startConsole(limited));
    ASSERT_TRUE(waitForPrompt());

    command("RX DUMP.HEX 0 900");
    ASSERT_TRUE(waitForOutputThenPrompt(" DISK FULL "));
    EXPECT_NE(output().findRow("** RECEIVED DATA KEPT IN  - DUMP.$$$"), 0) << report();
    EXPECT_EQ(output().findText("*** DONE ***"), 0) << report();
    EXPECT_EQ(readFile("DUMP.HEX"), "old contents\r\n");
    const std::string kept = readFile("DUMP.$$$");
    EXPECT_EQ(kept.size(), 4096u);
    EXPECT_EQ(kept.rfind(":10000000", 0), 0u) << kept.substr(0, 40);
}

// Escape leaves a RECEIVE between its chunks: the old file stays, the first chunk is kept.
TEST_F(E2eTransfer, EscapeLeavesAReceive) {
    writeFile("DUMP.HEX", "old contents\r\n");
    ASSERT_TRUE(startToPrompt(SimulatorOptions{}));  // paced: a chunk takes seconds
    ASSERT_TRUE(control("ram pattern 1"));
    command("RX DUMP.HEX 0 900");
    ASSERT_TRUE(waitForTraffic("> 00800<", step().traffic));
    press(Key::Esc);
    ASSERT_TRUE(waitForOutputThenPrompt("*** INTERRUPTED ***"));
    EXPECT_NE(output().findRow("** RECEIVED DATA KEPT IN  - DUMP.$$$"), 0) << report();
    EXPECT_EQ(readFile("DUMP.HEX"), "old contents\r\n");
    test::Scratch tmp;
    EXPECT_EQ(test::srecToBinary(tmp, readFile("DUMP.$$$") + ":00000001FF\r\n", 1, 0),
              ramPattern(0, 0x800));
}

// TRANSMIT paced by the line (the simulator takes the PC's bytes at 9600 baud, one character
// time each, and reads the pseudo-terminal no faster): once the programmer has answered the
// end record, the records after it in the file (of 32 data bytes, 75 characters) are not
// sent: what it drops after the end of the stream is at most the one on its way. CHECKSUM
// RAM afterwards goes through: its lines follow no surplus.
TEST_F(E2eTransfer, TransmitStopsAtTheAnsweredEndRecord) {
    test::Scratch tmp;
    const std::string data = test::asText(test::randomBytes(0x40, 31));
    std::string file = test::binaryToSrec(tmp, data, 1, 0);
    const std::string more =
        test::binaryToSrec(tmp, test::asText(test::randomBytes(0x1000, 33)), 1, 0x100, "-obs=32");
    const std::size_t first = more.find(":20");  // after the extended address record
    const std::size_t end = more.find(":00000001FF");
    ASSERT_NE(file.find(":00000001FF"), std::string::npos);
    ASSERT_TRUE(first != std::string::npos && end != std::string::npos);
    constexpr std::size_t kRecord = 75;
    file += more.substr(first, end - first);  // 128 records after the end record
    writeFile("A.HEX", file);
    ASSERT_TRUE(startToPrompt(SimulatorOptions{}));
    const std::size_t from = step().traffic;
    ASSERT_TRUE(commandDone("TX A.HEX 0 40 0"));
    ASSERT_TRUE(commandDone("CR 0 40"));
    const std::string note = "# dropped after stream (";
    std::size_t dropped = 0;
    for (const std::string& line : traffic())
        if (line.rfind(note, 0) == 0) dropped += std::stoul(line.substr(note.size()));
    EXPECT_LE(dropped, kRecord) << report();
    for (const std::string& e : exchanges(from)) EXPECT_NE(e, "< ?\\r\\n") << report();
}

// A BINARY file of 40,000 bytes into a block of 0x400: the surplus (full of CRs) never
// reaches the programmer's command parser. Only the record on its way when the programmer
// answered and the rest (the first 64 bytes of the next record, sent in any case) follow the
// block; the file holds no CR in the two records after the block.
TEST_F(E2eTransfer, TheSurplusOfABinaryFileNeverReachesTheCommandParser) {
    auto data = test::randomBytes(40000, 32);
    for (std::size_t i = 0; i < 0x400 + 2 * 128; ++i)
        if (data[i] == '\r') data[i] = '\n';
    ASSERT_GT(std::count(data.begin(), data.end(), std::uint8_t{'\r'}), 100);
    writeFile("ROM.BIN", test::asText(data));
    writeFile("OBFORMAT.TXT", " 3 \r\n");
    ASSERT_TRUE(startToPrompt(SimulatorOptions{}));
    const std::size_t from = step().traffic;
    ASSERT_TRUE(commandDone("TX ROM.BIN 0 400 0"));
    ASSERT_TRUE(commandDone("CR 0 400"));
    for (const std::string& e : exchanges(from)) EXPECT_NE(e, "< ?\\r\\n") << report();
}

// Escape during a BINARY TRANSMIT at 9600 baud, while its padding streams: no more of the
// padding than the few records on the line by then is sent, and no CR (the programmer would
// count it as one more byte of the block). The console says that it waits for the programmer
// to end the block, and the prompt comes only once the programmer has given it up ("F" after
// 3 s without a byte), so that CHECKSUM RAM afterwards reaches its command parser (it took
// CHECKSUM RAM's lines as block data and failed with PORT DATA DOES NOT CORRESPOND TO RAM
// DATA). Its stream entry in the log holds what reached it (cut at 4096 bytes).
TEST_F(E2eTransfer, EscapeInABinaryTransmitWaitsForTheEndOfTheBlock) {
    writeFile("ROM.BIN", std::string(640, 'U'));
    writeFile("OBFORMAT.TXT", " 3 \r\n");
    ConsoleOptions console;
    console.env = {{"ORBI_TRACE", inScratch("trace.log").string()}};
    ASSERT_TRUE(startToPrompt(SimulatorOptions{}, console));
    const std::size_t from = step().traffic;
    command("TX ROM.BIN 0 2000 0");  // 0x2000 - 640 bytes of padding
    ASSERT_TRUE(
        waitFor([&] { return readFile("trace.log").find("sent     \\xFF") != std::string::npos; },
                "the padding streaming in the console's trace"));
    press(Key::Esc);
    ASSERT_TRUE(waitForOutput("*** WAITING FOR THE PROGRAMMER TO END THE BLOCK ***"));
    ASSERT_TRUE(waitForOutputThenPrompt("*** INTERRUPTED ***"));
    EXPECT_TRUE(findTraffic("< F\\r\\n", from)) << "the block had ended before the prompt\n"
                                                << report();
    const std::vector<std::string> lines = exchanges(from);
    const auto input = std::find(lines.begin(), lines.end(), "> I");
    ASSERT_TRUE(input != lines.end() && input + 1 != lines.end()) << report();
    const std::string& stream = *(input + 1);
    const std::string file = "> " + std::string(640, 'U');
    ASSERT_EQ(stream.rfind(file, 0), 0u) << stream.substr(0, 700);
    const std::string padding = stream.substr(file.size());
    const std::size_t padded = padding.size() / 4;
    EXPECT_EQ(padding, [&] {
        std::string p;
        for (std::size_t i = 0; i < padded; ++i) p += "\\xFF";
        return p;
    }());
    EXPECT_EQ(padded % 128, 0u) << padded;
    EXPECT_LT(padded, 0x2000u - 640) << "the padding is not all sent";

    const std::size_t checksum_from = traffic().size();
    ASSERT_TRUE(commandDone("CR 0 10"));
    EXPECT_TRUE(findTraffic("> 00000<", checksum_from)) << report();
}

// FILL with a pattern, DISPLAY RAM of it (the listing in pieces), EDIT RAM of one byte, and
// DISPLAY RAM again.
TEST_F(E2eTransfer, FillDisplayAndEditTheRam) {
    ASSERT_TRUE(startToPrompt());
    ASSERT_TRUE(control("ram fill 00"));
    ASSERT_TRUE(control("pieces on"));
    command("F 100 10");
    type("1");
    press(Key::Enter);
    type("2");
    press(Key::Enter);
    type(".");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
    EXPECT_NE(output().findRow("BYTE NO. DATA"), 0) << report();

    const std::string filled = "00100  01 02 01 02 01 02 01 02 01 02 01 02 01 02 01 02";
    command("D 100");
    ASSERT_TRUE(waitForOutputThenPrompt(filled));
    EXPECT_NE(output().findRow("00110  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), 0)
        << report();

    command("E 100");
    ASSERT_TRUE(waitForOutput(" 00100    01"));
    type("AB");
    press(Key::Enter);
    type(".");
    ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));

    command("D 100");
    ASSERT_TRUE(waitForOutputThenPrompt("00100  AB 02 01 02"));
}

TEST_F(E2eTransfer, SplitSizeAndDirectory) {
    for (const char* name : {"A.HEX", "b.hex", "C.BIN"}) writeFile(name, "x");
    ASSERT_TRUE(startToPrompt());

    ASSERT_TRUE(commandDone("SP 0 1000"));
    EXPECT_NE(output().findRow("** EVEN ADDRESS BLOCK STARTS AT = 00000"), 0) << report();
    EXPECT_NE(output().findRow("** ODD  ADDRESS BLOCK STARTS AT = 00800"), 0) << report();

    ASSERT_TRUE(commandDone("S 800"));
    EXPECT_NE(output().findRow("** SIZE                   - 00800"), 0) << report();

    ASSERT_TRUE(commandDone("FD *.HEX"));
    EXPECT_NE(output().findRow("A.HEX           b.hex"), 0) << report();

    command("FD *.XYZ");
    ASSERT_TRUE(waitForOutputThenPrompt(" FILE NOT FOUND "));

    // TRANSMIT of a missing file sends none of the transfer's commands and makes no file.
    command("TX NONE.HEX");
    ASSERT_TRUE(waitForOutputThenPrompt(" FILE NOT FOUND "));
    ASSERT_TRUE(waitForExchanges({"> F"}));
    for (const std::string& e : exchanges(step().traffic)) EXPECT_NE(e, "> DA") << report();
    struct stat st {};
    EXPECT_NE(::stat(inScratch("NONE.HEX").c_str(), &st), 0);
}

}  // namespace
}  // namespace orbi::e2e

// TRANSMIT against the simulated programmer: the lines and the stream on the wire, the text
// file forms, BINARY records and padding, the stop when the programmer answers, files made
// by srecord, the round trip with RECEIVE at every line rate, and Escape.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "link/exchange.h"
#include "platform/failure.h"
#include "records/abandon.h"
#include "transfer/file_transfer.h"
#include "tests/unit/support/srecord.h"
#include "tests/unit/transfer/transfer_rig.h"

namespace orbi {
namespace {

using test::TransferRig;

// Three data bytes 01 02 03 at 0000, three more 04 05 06 at 0003, and the end record.
constexpr const char* kRecord1 = ":03000000010203F7";
constexpr const char* kRecord2 = ":03000300040506EB";
constexpr const char* kEnd = ":00000001FF";

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

// TRANSMIT fails with a failure of its file, of `kind`.
void expectFileFailure(TransferRig& rig, Failure kind) {
    try {
        transmitFile(rig.x, rig.memory, rig.block, rig.files);
        ADD_FAILURE() << "no failure";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.kind, kind);
        EXPECT_EQ(e.site, FailureSite::TransferFile);
    }
}

TEST(Transmit, MotorolaLinesAndTheRecordsWithoutLineEnds) {
    TransferRig rig;
    test::Scratch tmp;
    const auto data = test::randomBytes(0x200, 5);
    const std::string file = test::binaryToSrec(tmp, test::asText(data), 2, 0x8000);
    ASSERT_FALSE(file.empty());
    rig.files.files["IMAGE.S19"] = file;
    rig.useFormat(2);
    rig.at("00000", "00200");
    rig.memory.init_adr = "08000";
    rig.memory.file_name = "IMAGE.S19";

    const bool done = transmitFile(rig.x, rig.memory, rig.block, rig.files).done;

    EXPECT_EQ(rig.port.written,
              "CA\r00000<\r00200;\r08000W\rI\r" + test::withoutLineEnds(file) + "\r");
    EXPECT_TRUE(done);
    EXPECT_EQ(rig.ram(0, 0x200), test::asText(data));
}

// Text files may end their lines with CR LF, LF or CR, and the last line may have no line
// end; blank lines carry nothing; a Ctrl-Z ends the text.
struct TextCase {
    const char* name;
    std::string file;
    std::string stream;  // what goes on the line after "I" CR, before the final CR
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TransmitText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TransmitText, RecordsFollowEachOtherWithNothingBetween) {
    const TextCase& c = GetParam();
    TransferRig rig;
    rig.files.files["A.HEX"] = c.file;
    rig.at("00000", "00010");
    rig.memory.file_name = "A.HEX";
    const bool done = transmitFile(rig.x, rig.memory, rig.block, rig.files).done;
    EXPECT_EQ(rig.writtenAfter("I\r"), c.stream + "\r");
    EXPECT_TRUE(done);
    EXPECT_EQ(rig.sim.ram()[2], 0x03);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TransmitText,
    ::testing::Values(
        TextCase{"CrLf", joined({kRecord1, "\r\n", kRecord2, "\r\n", kEnd, "\r\n"}),
                 joined({kRecord1, kRecord2, kEnd})},
        TextCase{"LfAlone", joined({kRecord1, "\n", kRecord2, "\n", kEnd, "\n"}),
                 joined({kRecord1, kRecord2, kEnd})},
        TextCase{"CrAlone", joined({kRecord1, "\r", kRecord2, "\r", kEnd, "\r"}),
                 joined({kRecord1, kRecord2, kEnd})},
        TextCase{"NoLineEndAtTheEnd", joined({kRecord1, "\r\n", kRecord2, "\r\n", kEnd}),
                 joined({kRecord1, kRecord2, kEnd})},
        TextCase{"BlankLines",
                 joined({"\r\n", kRecord1, "\r\n\r\n", kRecord2, "\r\n", kEnd, "\r\n\r\n"}),
                 joined({kRecord1, kRecord2, kEnd})},
        // Without an end record the final CR ends the stream.
        TextCase{"CtrlZEndsTheText", joined({kRecord1, "\r\n\x1A", kRecord2, "\r\n"}), kRecord1},
        TextCase{"CtrlZInALine", joined({kRecord1, "\x1A", kRecord2, "\r\n"}), kRecord1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Transmit, StopsAsSoonAsTheProgrammerAnswers) {
    TransferRig rig;
    rig.files.files["A.HEX"] = joined({kRecord1, "\r\n", kEnd, "\r\n", kRecord2, "\r\n"});
    rig.at("00000", "00010");
    rig.memory.file_name = "A.HEX";
    transmitFile(rig.x, rig.memory, rig.block, rig.files);
    EXPECT_EQ(rig.writtenAfter("I\r"), joined({kRecord1, kEnd, "\r"}));
    EXPECT_EQ(rig.sim.ram()[3], 0xFF) << "the record after the end record was not sent";
}

// A line past any record's length (the file is no text of records): the stream ends there
// with its CR and the failure goes to the handler; nothing of that line is sent or held.
TEST(Transmit, ALinePastTheBoundEndsTheStreamAndFails) {
    TransferRig rig;
    rig.files.files["A.HEX"] = joined(
        {kRecord1, "\r\n", std::string(InputFile::kLineLimit + 1, '0'), "\r\n", kEnd, "\r\n"});
    rig.at("00000", "00010");
    rig.memory.file_name = "A.HEX";
    expectFileFailure(rig, Failure::LineTooLong);
    EXPECT_EQ(rig.writtenAfter("I\r"), joined({kRecord1, "\r"}));
}

// A text file cut short while it is sent ends before its end record: the transfer fails
// with the file's failure instead of waiting for an answer the programmer, still short of
// the end record, never gives.
TEST(Transmit, ATextFileCutShortWhileSentFails) {
    TransferRig rig;
    const std::string first = joined({kRecord1, "\r\n"});
    rig.files.files["A.HEX"] = joined({first, kRecord2, "\r\n", kEnd, "\r\n"});
    rig.files.cut_short["A.HEX"] = first.size();
    rig.at("00000", "00010");
    rig.memory.file_name = "A.HEX";
    expectFileFailure(rig, Failure::EndOfFile);
    EXPECT_EQ(rig.writtenAfter("I\r"), joined({kRecord1, "\r"}));
}

TEST(Transmit, AMissingOrEmptyFileIsFileNotFoundAndNothingIsSent) {
    for (const bool empty : {false, true}) {
        TransferRig rig;
        if (empty) rig.files.files["NONE.HEX"] = "";
        rig.at("00000", "00010");
        rig.memory.file_name = "NONE.HEX";
        const TransferEnd end = transmitFile(rig.x, rig.memory, rig.block, rig.files);
        EXPECT_TRUE(rig.showsRow(" FILE NOT FOUND")) << rig.dump();
        EXPECT_EQ(end.shown.number, 9);
        EXPECT_FALSE(end.done);
        EXPECT_TRUE(rig.port.written.empty()) << rig.port.written;
        EXPECT_EQ(rig.files.files.size(), empty ? 1u : 0u) << "no file is created";
    }
}

// BINARY: records of 128 bytes while the programmer is silent, then the rest of the file,
// then 0xFF up to the block's length.
struct BinaryCase {
    const char* name;
    std::size_t file_size;
    const char* length;
    std::vector<std::size_t> writes;  // sizes of the writes after "I" CR, before the final CR
    std::size_t padding;
};

void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.name; }

class TransmitBinary : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(TransmitBinary, RecordsRestAndPadding) {
    const BinaryCase& c = GetParam();
    TransferRig rig;
    std::fill(rig.sim.ram().begin(), rig.sim.ram().end(), 0x00);
    // No CR in the data: bytes beyond the block end at a CR on the programmer's side.
    auto data = test::randomBytes(c.file_size, 9);
    std::replace(data.begin(), data.end(), std::uint8_t{'\r'}, std::uint8_t{'\n'});
    rig.files.files["ROM.BIN"] = test::asText(data);
    rig.useFormat(3);
    rig.at("00000", c.length);
    rig.memory.file_name = "ROM.BIN";
    const bool done = transmitFile(rig.x, rig.memory, rig.block, rig.files).done;

    const auto& w = rig.traffic.writes;
    EXPECT_EQ(rig.writeSizesAfter("I\r", 1), c.writes);
    EXPECT_EQ(w.back(), "\r");
    if (c.padding > 0) {
        EXPECT_EQ(w[w.size() - 2], std::string(c.padding, '\xFF'));
    }
    const auto taken = static_cast<std::size_t>(rig.block.byte_count);
    EXPECT_EQ(rig.ram(0, std::min(taken, c.file_size)), test::asText(data).substr(0, taken));
    EXPECT_TRUE(done);
}

std::vector<std::size_t> records(std::size_t n, std::vector<std::size_t> then) {
    std::vector<std::size_t> out(n, 128);
    out.insert(out.end(), then.begin(), then.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TransmitBinary,
    ::testing::Values(BinaryCase{"ShortFilePadded", 1000, "00400", records(7, {104, 24}), 24},
                      BinaryCase{"LongFile", 40000, "09C40", records(312, {64}), 0},
                      // The programmer has its bytes after two records and answers; the rest
                      // of the record in hand still goes out.
                      BinaryCase{"FileLongerThanTheBlock", 1000, "00100", records(2, {104}), 0}),
    [](const auto& p) { return std::string(p.param.name); });

bool simLogged(const TransferRig& rig, std::size_t from, TrafficEntry::Kind kind,
               const std::string& bytes) {
    const auto& log = rig.sim.log();
    return std::any_of(log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())),
                       log.end(),
                       [&](const TrafficEntry& e) { return e.kind == kind && e.bytes == bytes; });
}

// A BINARY file that another program cuts short while it is sent (a build writing it anew)
// ends before the length it had when the transfer began: nothing more of it goes out (no CR
// either: the block would count it as data), and the transfer fails with the file's failure
// instead of ending as done with part of the block never sent, once the programmer has ended
// the block: the next line is a command again.
struct CutShortCase {
    const char* name;
    std::size_t readable;             // the bytes of the 1000 the reads still reach
    std::vector<std::size_t> writes;  // what goes out after "I" CR
};

void PrintTo(const CutShortCase& c, std::ostream* os) { *os << c.name; }

class TransmitBinaryCutShort : public ::testing::TestWithParam<CutShortCase> {};

TEST_P(TransmitBinaryCutShort, FailsWithTheFilesEnd) {
    const CutShortCase& c = GetParam();
    TransferRig rig;
    auto data = test::randomBytes(1000, 4);
    std::replace(data.begin(), data.end(), std::uint8_t{'\r'}, std::uint8_t{'\n'});
    rig.files.files["ROM.BIN"] = test::asText(data);
    rig.files.cut_short["ROM.BIN"] = c.readable;
    rig.useFormat(3);
    rig.at("00000", "00400");
    rig.memory.file_name = "ROM.BIN";
    expectFileFailure(rig, Failure::EndOfFile);
    EXPECT_EQ(rig.writeSizesAfter("I\r", 0), c.writes);
    EXPECT_TRUE(rig.showsRow("*** WAITING FOR THE PROGRAMMER TO END THE BLOCK ***")) << rig.dump();
    const std::size_t mark = rig.sim.log().size();
    EXPECT_TRUE(sendCommand(rig.x, "00000<").succeeded()) << rig.sim.logText();
    EXPECT_TRUE(simLogged(rig, mark, TrafficEntry::Kind::Received, "00000<")) << rig.sim.logText();
}

INSTANTIATE_TEST_SUITE_P(Cuts, TransmitBinaryCutShort,
                         ::testing::Values(CutShortCase{"WithinARecord", 300, records(2, {})},
                                           CutShortCase{"AtARecordsEnd", 256, records(2, {})},
                                           CutShortCase{"WithinTheRest", 980, records(7, {})}),
                         [](const auto& p) { return std::string(p.param.name); });

// Files written by srecord, whatever record length it chose, load the same data as the
// binary image.
struct SrecCase {
    const char* name;
    int format;
    const char* options;
};

void PrintTo(const SrecCase& c, std::ostream* os) { *os << c.name; }

class TransmitSrecord : public ::testing::TestWithParam<SrecCase> {};

TEST_P(TransmitSrecord, LoadsWhatTheBinaryImageLoads) {
    const SrecCase& c = GetParam();
    test::Scratch tmp;
    const auto data = test::asText(test::randomBytes(0x345, 13));
    const std::string file = test::binaryToSrec(tmp, data, c.format, 0x4000, c.options);
    ASSERT_FALSE(file.empty());

    TransferRig text;
    text.useFormat(c.format);
    text.files.files["A"] = file;
    text.at("00100", "00345");
    text.memory.init_adr = "04000";
    text.memory.file_name = "A";
    transmitFile(text.x, text.memory, text.block, text.files);

    TransferRig binary;
    binary.useFormat(3);
    binary.files.files["A"] = data;
    binary.at("00100", "00345");
    binary.memory.file_name = "A";
    transmitFile(binary.x, binary.memory, binary.block, binary.files);

    EXPECT_EQ(text.ram(0, 0x1000), binary.ram(0, 0x1000));
    EXPECT_EQ(text.ram(0x100, 0x345), data);
}

INSTANTIATE_TEST_SUITE_P(
    RecordLengths, TransmitSrecord,
    ::testing::Values(SrecCase{"IntelDefault", 1, ""}, SrecCase{"Intel7", 1, "-obs=7"},
                      SrecCase{"Intel255", 1, "-obs=255"}, SrecCase{"MotorolaDefault", 2, ""},
                      SrecCase{"Motorola7", 2, "-obs=7"},
                      SrecCase{"MotorolaS2Of250", 2, "-address-length=3 -obs=250"},
                      SrecCase{"MotorolaS3", 2, "-address-length=4"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------------
// TRANSMIT then RECEIVE of the same range gives back the same data, in every format and at
// every line rate (both ends moved to the rate).

// (format, index of the line rate)
using RoundTrip = std::tuple<int, int>;
constexpr const char* kFormatNames[] = {"", "IntelHex", "Motorola", "Binary"};

class TransmitReceive : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TransmitReceive, GivesBackTheSameData) {
    const auto [format, baud_index] = GetParam();
    SimulatorConfig paced;
    TransferRig rig(paced);
    const int baud = baudTable()[static_cast<std::size_t>(baud_index)].rate;
    rig.sim.setBaud(baud);
    reopenPort(rig.x, baud_index);
    rig.sim.loadRamPattern(3);
    test::Scratch tmp;
    const std::string data = test::asText(test::randomBytes(0x900, static_cast<unsigned>(baud)));
    rig.files.files["OUT"] = format == 3 ? data : test::binaryToSrec(tmp, data, format, 0x1000);
    rig.useFormat(format);
    rig.at("02000", "00900");
    rig.memory.init_adr = "01000";

    rig.memory.file_name = "OUT";
    transmitFile(rig.x, rig.memory, rig.block, rig.files);
    ASSERT_EQ(rig.ram(0x2000, 0x900), data) << baud << " baud\n" << rig.dump();
    rig.memory.file_name = "BACK";
    const bool done = receiveFile(rig.x, rig.memory, rig.block, rig.files).done;
    ASSERT_TRUE(done) << baud << " baud\n" << rig.dump();

    const std::string& back = rig.files.files["BACK"];
    if (format == 3) EXPECT_EQ(back, data);
    else EXPECT_EQ(test::srecToBinary(tmp, back, format, 0x2000), data);
}

INSTANTIATE_TEST_SUITE_P(
    FormatsAndRates, TransmitReceive,
    ::testing::Combine(::testing::Values(1, 2, 3), ::testing::Range(0, kBaudCount)),
    [](const auto& p) {
        return std::string(kFormatNames[std::get<0>(p.param)]) + "At" +
               std::to_string(baudTable()[static_cast<std::size_t>(std::get<1>(p.param))].rate);
    });

// ---------------------------------------------------------------------------------------------
// The stream paced by the line: a paced programmer at each line rate, on a line that carries
// the PC's bytes one character time apart, as a pseudo-terminal or a UART does with what it
// has taken at once.

// A paced programmer (think time 3 ms), both ends of the line at the rate of `baud_index`.
struct PacedRig : TransferRig {
    explicit PacedRig(int baud_index) : TransferRig(SimulatorConfig{}) {
        sim.setBaud(rate(baud_index));
        reopenPort(x, baud_index);
    }
    static int rate(int baud_index) {
        return baudTable()[static_cast<std::size_t>(baud_index)].rate;
    }
    // Characters of a record that may still be on the line when the next is written: one,
    // or what 5 ms carry at a rate where that is more.
    int ahead() const { return std::max(1, (5 * line() + 9'999) / 10'000); }
    int line() const { return port.baud(); }
    Duration wireTime(std::size_t characters) const {
        return characterTime(line()) * static_cast<Duration::rep>(characters);
    }
    // Each write of the stream (after "I" CR) is noted with what was still on its way of the
    // writes before it.
    void watchStream() {
        traffic.hook = [this](TraceEvent e, std::string_view bytes) {
            if (e != TraceEvent::Sent) return;
            if (bytes == "I\r") streaming = true;
            else if (streaming) left_of_earlier.push_back(port.onTheWay() - bytes.size());
            if (on_stream_write && streaming && bytes != "I\r") on_stream_write(bytes);
        };
    }
    // A TRANSMIT of `length` at 0 from the file OUT: `data` itself in BINARY (format 3), else
    // its records at address 0 (made by srecord); its stream watched.
    void transmitsOut(int format, const std::string& data, const std::string& length) {
        test::Scratch tmp;
        files.files["OUT"] = format == 3 ? data : test::binaryToSrec(tmp, data, format, 0);
        useFormat(format);
        at("00000", length);
        memory.file_name = "OUT";
        watchStream();
    }
    bool streaming = false;
    std::vector<std::size_t> left_of_earlier;
    std::function<void(std::string_view)> on_stream_write;
};

std::string pacedCaseName(const ::testing::TestParamInfo<RoundTrip>& p) {
    return std::string(kFormatNames[std::get<0>(p.param)]) + "At" +
           std::to_string(PacedRig::rate(std::get<1>(p.param)));
}

// The stream written into the programmer's data as fast as the line carries it, and never
// faster: every record goes out while the last character or so of the one before is still
// on the line (so the line never falls idle and no record waits behind another).
class TransmitPaced : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TransmitPaced, EachRecordWhenTheOneBeforeHasNearlyLeft) {
    const auto [format, baud_index] = GetParam();
    PacedRig rig(baud_index);
    const std::string data = test::asText(test::randomBytes(0x200, 21));
    rig.transmitsOut(format, data, "00200");

    const bool done = transmitFile(rig.x, rig.memory, rig.block, rig.files).done;

    ASSERT_TRUE(done) << rig.dump();
    EXPECT_EQ(rig.ram(0, 0x200), data);
    ASSERT_GE(rig.left_of_earlier.size(), 4u);
    // The first record and the final CR follow pauses; the records between them are paced.
    for (std::size_t i = 1; i + 1 < rig.left_of_earlier.size(); ++i) {
        EXPECT_GE(rig.left_of_earlier[i], 1u) << "write " << i << ": the line fell idle";
        EXPECT_LE(rig.left_of_earlier[i], static_cast<std::size_t>(rig.ahead()))
            << "write " << i << ": more than one record on its way";
    }
}

INSTANTIATE_TEST_SUITE_P(FormatsAndRates, TransmitPaced,
                         ::testing::Combine(::testing::Values(1, 2, 3),
                                            ::testing::Range(0, kBaudCount)),
                         pacedCaseName);

// Where the port's driver tells how much it still holds (a UART), that is waited for too: a
// line that carries slower than its rate holds the records back.
TEST(TransmitPaced, ALineSlowerThanItsRateIsWaitedForByTheDriversCount) {
    PacedRig rig(kDefaultBaudIndex);
    rig.port.reports_queue = true;
    rig.port.carrying_baud = 2400;
    const std::string data = test::asText(test::randomBytes(0x400, 22));
    rig.transmitsOut(3, data, "00400");

    transmitFile(rig.x, rig.memory, rig.block, rig.files);

    EXPECT_EQ(rig.ram(0, 0x400), data);
    ASSERT_EQ(rig.left_of_earlier.size(), 9u);  // 8 records and the CR
    for (std::size_t i = 1; i < 8; ++i)
        EXPECT_LE(rig.left_of_earlier[i], static_cast<std::size_t>(rig.ahead())) << "record " << i;
}

// The records that follow an answered end record are not sent: at most the one on its way
// when the answer came.
class TransmitAnswered : public ::testing::TestWithParam<int> {};

TEST_P(TransmitAnswered, RecordsAfterTheEndRecordAreNotSent) {
    PacedRig rig(GetParam());
    test::Scratch tmp;
    const std::string data = test::asText(test::randomBytes(0x40, 23));
    std::string file = test::binaryToSrec(tmp, data, 1, 0);
    ASSERT_NE(file.find(kEnd), std::string::npos);
    for (int i = 0; i < 160; ++i) file += std::string(kRecord2) + "\r\n";
    rig.files.files["A.HEX"] = file;
    rig.at("00000", "00040");
    rig.memory.file_name = "A.HEX";

    const bool done = transmitFile(rig.x, rig.memory, rig.block, rig.files).done;

    EXPECT_TRUE(done);
    const std::string after = rig.writtenAfter(kEnd);
    EXPECT_LE(std::count(after.begin(), after.end(), ':'), 1)
        << after.size() << " characters after the end";
    EXPECT_EQ(after.back(), '\r');
    EXPECT_EQ(rig.ram(0, 0x40), data) << "the records after the end record reached no RAM";
}

// A BINARY file longer than the block: once the programmer has its bytes and answers, at most
// the record on its way and the rest (the first 40000 mod 128 bytes of the next record, which
// go out in any case) follow, so what lies beyond never reaches the programmer's command
// parser.
TEST_P(TransmitAnswered, TheSurplusOfABinaryFileNeverReachesTheCommandParser) {
    PacedRig rig(GetParam());
    auto data = test::randomBytes(40000, 24);
    // CRs only where no byte may go: after the block and the two records that follow it.
    const std::size_t rest = 40000 % 128;
    for (std::size_t i = 0; i < 0x400 + 2 * 128; ++i)
        if (data[i] == '\r') data[i] = '\n';
    ASSERT_GT(std::count(data.begin(), data.end(), std::uint8_t{'\r'}), 100);
    rig.files.files["ROM.BIN"] = test::asText(data);
    rig.useFormat(3);
    rig.at("00000", "00400");
    rig.memory.file_name = "ROM.BIN";

    const bool done = transmitFile(rig.x, rig.memory, rig.block, rig.files).done;

    EXPECT_TRUE(done);
    EXPECT_EQ(rig.ram(0, 0x400), test::asText(data).substr(0, 0x400));
    int refused = 0;
    for (const TrafficEntry& e : rig.sim.log())
        if (e.kind == TrafficEntry::Kind::Sent && e.bytes == "?\r\n") ++refused;
    EXPECT_EQ(refused, 0) << rig.sim.logText().substr(0, 2000);
    EXPECT_LE(rig.writtenAfter("I\r").size(), 0x400 + 128 + rest + 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, TransmitAnswered, ::testing::Range(0, kBaudCount),
                         [](const auto& p) {
                             return "At" + std::to_string(PacedRig::rate(p.param));
                         });

// ---------------------------------------------------------------------------------------------
// Escape.

// Escape while a text file streams, at every rate: the record on its way is the last, a CR
// ends the stream, the rest of the file does not follow, and the command has ended within
// that record's wire time and 0.2 s.
class TransmitEscapeStream : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(TransmitEscapeStream, LeavesWithinARecordsWireTime) {
    const auto [format, baud_index] = GetParam();
    PacedRig rig(baud_index);
    const std::string data = test::asText(test::randomBytes(0x300, 25));
    rig.transmitsOut(format, data, "00400");  // a BINARY stream would be padded by 0x100 bytes
    int writes = 0;
    TimePoint pressed{};
    std::size_t record = 0;
    rig.on_stream_write = [&](std::string_view bytes) {
        if (++writes != 3) return;
        rig.keys.type("\x1b");
        pressed = rig.clock.now();
        record = bytes.size();
    };

    EXPECT_THROW(transmitFile(rig.x, rig.memory, rig.block, rig.files), CommandAbandoned);

    EXPECT_EQ(writes, 4) << "three records and the CR";
    EXPECT_EQ(rig.traffic.writes.back(), "\r");
    EXPECT_LE(rig.clock.now() - pressed, rig.wireTime(record) + std::chrono::milliseconds(200));
    EXPECT_TRUE(rig.showsRow("*** INTERRUPTED ***")) << rig.dump();
}

// Escape in each wait of TRANSMIT before the programmer's answer to the stream (that one has
// TransmitEscape.LeavesTheWaitForAnAnswerThatNeverComes): the command ends with "*** INTERRUPTED
// ***", and nothing of the file follows the Escape. In and after the stream it ends within
// 0.2 s beyond the record on its way; after a setup line no stream is announced.
struct EscapeMoment {
    const char* name;
    const char* when;  // the write at which Escape is typed
    bool streamed;     // "I" has gone out by then
};

void PrintTo(const EscapeMoment& m, std::ostream* os) { *os << m.name; }

class TransmitEscapeWait : public ::testing::TestWithParam<EscapeMoment> {};

TEST_P(TransmitEscapeWait, EndsTheCommandAndSendsNothingMore) {
    const EscapeMoment& m = GetParam();
    PacedRig rig(kDefaultBaudIndex);
    rig.sim.setThinkTime(std::chrono::seconds(2));  // a setup line is answered late
    rig.files.files["A.HEX"] = joined({kRecord1, "\r\n", kEnd, "\r\n"});
    rig.at("00000", "00010");
    rig.memory.file_name = "A.HEX";
    TimePoint pressed{};
    rig.traffic.hook = [&, done = false](TraceEvent e, std::string_view bytes) mutable {
        if (done || e != TraceEvent::Sent || bytes != m.when) return;
        done = true;
        rig.keys.type("\x1b");
        pressed = rig.clock.now();
    };

    EXPECT_THROW(transmitFile(rig.x, rig.memory, rig.block, rig.files), CommandAbandoned);

    EXPECT_TRUE(rig.showsRow("*** INTERRUPTED ***")) << rig.dump();
    if (m.streamed) {
        EXPECT_EQ(rig.writtenAfter(m.when), "\r") << "the CR that ends the stream, nothing else";
        EXPECT_LE(rig.clock.now() - pressed,
                  rig.wireTime(std::string(m.when).size()) + std::chrono::milliseconds(200));
    } else {
        EXPECT_EQ(rig.port.written.find("I\r"), std::string::npos) << rig.port.written;
        EXPECT_EQ(rig.port.written.find(kRecord1), std::string::npos) << rig.port.written;
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, TransmitEscapeWait,
                         ::testing::Values(EscapeMoment{"ASetupLine", "00000<\r", false},
                                           EscapeMoment{"ThePauseBeforeTheStream", "I\r", true},
                                           EscapeMoment{"ThePauseAfterTheStream", kEnd, true}),
                         [](const auto& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(FormatsAndRates, TransmitEscapeStream,
                         ::testing::Combine(::testing::Values(1, 2),
                                            ::testing::Range(0, kBaudCount)),
                         pacedCaseName);

// Escape while a BINARY file streams, at every rate: the programmer counts the bytes of the
// block and takes whatever comes as data, so nothing more is sent (no CR, no padding), the
// line says that the console waits, and the command ends once the programmer has given the
// block up; the next command's line then reaches its command parser.
class TransmitEscapeBinary : public ::testing::TestWithParam<int> {};


TEST_P(TransmitEscapeBinary, WaitsUntilTheProgrammerHasEndedTheBlock) {
    PacedRig rig(GetParam());
    const std::string data = test::asText(test::randomBytes(0x300, 26));
    rig.transmitsOut(3, data, "00400");
    int writes = 0;
    rig.on_stream_write = [&](std::string_view) {
        if (++writes == 3) rig.keys.type("\x1b");
    };

    EXPECT_THROW(transmitFile(rig.x, rig.memory, rig.block, rig.files), CommandAbandoned);

    EXPECT_EQ(writes, 3) << "nothing after the record on its way";
    EXPECT_TRUE(rig.showsRow("*** INTERRUPTED ***")) << rig.dump();
    EXPECT_TRUE(rig.showsRow("*** WAITING FOR THE PROGRAMMER TO END THE BLOCK ***")) << rig.dump();
    EXPECT_TRUE(simLogged(rig, 0, TrafficEntry::Kind::Sent, "F\r\n"))
        << "given up before the command ended";
    EXPECT_FALSE(rig.link.line_unquiet);
    EXPECT_EQ(rig.ram(0, 3 * 128), data.substr(0, 3 * 128));

    const std::size_t mark = rig.sim.log().size();
    EXPECT_TRUE(sendCommand(rig.x, "00000<").succeeded()) << rig.sim.logText();
    EXPECT_TRUE(simLogged(rig, mark, TrafficEntry::Kind::Received, "00000<")) << rig.sim.logText();
}

INSTANTIATE_TEST_SUITE_P(Rates, TransmitEscapeBinary, ::testing::Range(0, kBaudCount),
                         [](const auto& p) {
                             return "At" + std::to_string(PacedRig::rate(p.param));
                         });

// Escape once the whole block has gone (in the pause after the stream): the programmer has
// answered it, so the command ends without a word of waiting, on a quiet line.
TEST(TransmitEscapeBinary, AWholeBlockNeedsNoWait) {
    TransferRig rig;
    rig.useFormat(3);
    rig.files.files["A.BIN"] = std::string(0x10, 'U');
    rig.at("00000", "00010");
    rig.memory.file_name = "A.BIN";
    rig.escapeWhen(
        [](TraceEvent e, std::string_view b) { return e == TraceEvent::Sent && b.size() == 0x10; });

    EXPECT_THROW(transmitFile(rig.x, rig.memory, rig.block, rig.files), CommandAbandoned);

    EXPECT_TRUE(rig.showsRow("*** INTERRUPTED ***")) << rig.dump();
    EXPECT_FALSE(rig.showsRow("*** WAITING FOR THE PROGRAMMER TO END THE BLOCK ***")) << rig.dump();
    EXPECT_EQ(rig.writtenAfter("I\r"), std::string(0x10, 'U'));
    EXPECT_FALSE(rig.link.line_unquiet);
    EXPECT_EQ(rig.ram(0, 0x10), std::string(0x10, 'U'));
}

// A second Escape, or Ctrl-C, ends the wait for the block's end at once: the line stays marked
// unquiet, so the next line waits for a quiet line first.
TEST(TransmitEscapeBinary, ASecondEscapeOrCtrlCEndsTheWait) {
    const std::pair<const char*, const char*> cases[] = {{"\x1b", ""},
                                                         {"\x03", "*** WAIT BROKEN OFF ***"}};
    for (const auto& [second, row] : cases) {
        PacedRig rig(kDefaultBaudIndex);
        rig.transmitsOut(3, test::asText(test::randomBytes(0x300, 27)), "00400");
        int writes = 0;
        rig.on_stream_write = [&](std::string_view) {
            if (++writes == 3) rig.keys.type(std::string("\x1b") + second);
        };

        EXPECT_THROW(transmitFile(rig.x, rig.memory, rig.block, rig.files), CommandAbandoned);

        EXPECT_TRUE(rig.showsRow("*** WAITING FOR THE PROGRAMMER TO END THE BLOCK ***"))
            << rig.dump();
        if (*row) {
            EXPECT_TRUE(rig.showsRow(row)) << rig.dump();
        }
        EXPECT_FALSE(simLogged(rig, 0, TrafficEntry::Kind::Sent, "F\r\n"))
            << "the programmer still counts";
        EXPECT_TRUE(rig.link.line_unquiet) << rig.dump();
    }
}

TEST(TransmitEscape, WhileStreamingStopsTheStreamAndEndsItAsUsual) {
    TransferRig rig;
    rig.files.files["A.HEX"] = joined({kRecord1, "\r\n", kRecord2, "\r\n", kEnd, "\r\n"});
    rig.at("00000", "00010");
    rig.memory.file_name = "A.HEX";
    rig.escapeWhen(
        [](TraceEvent e, std::string_view b) { return e == TraceEvent::Sent && b == "I\r"; });
    EXPECT_THROW(transmitFile(rig.x, rig.memory, rig.block, rig.files), CommandAbandoned);
    EXPECT_EQ(rig.writtenAfter("I\r"), "\r");
    EXPECT_TRUE(rig.showsRow("*** INTERRUPTED ***")) << rig.dump();
    EXPECT_EQ(rig.lines().back(), "") << "the programmer answered the end of the stream";
}

// A programmer that never answers the stream: Escape leaves the wait, and no status query is
// sent to a programmer that may still be taking data.
TEST(TransmitEscape, LeavesTheWaitForAnAnswerThatNeverComes) {
    test::LinkRig rig;
    rig.peer.fallback = "";
    for (const char* line : {"DA", "00000<", "00010;", "00000W"}) rig.peer.on(line, ">\r\n");
    rig.link.settings.format = SerialFormat::IntelHex;
    rig.files.files["A.HEX"] = joined({kRecord1, "\r\n"});
    ParameterMemory memory;
    memory.file_name = "A.HEX";
    RamBlock block;
    block.byte_count = 0x10;
    block.byte_count_hex = "00010";
    test::Traffic traffic;
    rig.link.trace = &traffic;
    traffic.hook = [&](TraceEvent e, std::string_view b) {
        if (e == TraceEvent::Sent && b == "\r") rig.keys.type("\x1b");
    };
    EXPECT_THROW(transmitFile(rig.x, memory, block, rig.files), CommandAbandoned);
    EXPECT_EQ(rig.peer.lines.back(), kRecord1);
    EXPECT_TRUE(rig.showsRow("*** INTERRUPTED ***")) << rig.dump();
}

}  // namespace
}  // namespace orbi

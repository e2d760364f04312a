// RECEIVE against the simulated programmer: the lines on the wire, the file (read back by
// srecord), the replacement of the target only on success, disk failures and Escape.

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "link/exchange.h"
#include "platform/failure.h"
#include "records/abandon.h"
#include "transfer/file_transfer.h"
#include "tests/unit/support/failures.h"
#include "tests/unit/support/srecord.h"
#include "tests/unit/transfer/transfer_rig.h"

namespace orbi {
namespace {

using test::TransferRig;

// The lines of a text file, each without its CR LF; a text that does not end with CR LF
// gives a last entry "<no line end>".
std::vector<std::string> crLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    if (from != text.size()) lines.push_back("<no line end>");
    return lines;
}

bool isEndRecord(const std::string& line) {
    return line == ":00000001FF" ||
           (line.size() > 2 && line[0] == 'S' && line[1] >= '7' && line[1] <= '9');
}

struct ReceiveCase {
    const char* name;
    int format;
    const char* ram_init;
    const char* length;
    int word_shift;
    std::vector<std::string> lines;  // sent by RECEIVE (the parameter stage sent ram_init before)
    std::size_t end_record_length;   // text formats
};

void PrintTo(const ReceiveCase& c, std::ostream* os) { *os << c.name; }

class Receive : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(Receive, LinesOnTheWireAndTheFileHoldingTheRamRange) {
    const ReceiveCase& c = GetParam();
    TransferRig rig;
    rig.sim.loadRamPattern(7);
    rig.useFormat(c.format);
    rig.config.word_shift = c.word_shift;
    rig.at(c.ram_init, c.length);
    rig.memory.file_name = "DUMP.HEX";
    const auto start = static_cast<std::size_t>(rig.block.start_address);
    const auto count = static_cast<std::size_t>(rig.block.byte_count);
    if (c.format == 3 && count >= 0x800) {
        // Prompt-like bytes inside a chunk and at the end of one must not end it early.
        rig.sim.ram()[start + 0x10] = '>';
        rig.sim.ram()[start + 0x11] = '\r';
        rig.sim.ram()[start + 0x12] = '\n';
        rig.sim.ram()[start + 0x7FD] = 'F';
        rig.sim.ram()[start + 0x7FE] = '\r';
        rig.sim.ram()[start + 0x7FF] = '\n';
    }

    const bool done = receiveFile(rig.x, rig.memory, rig.block, rig.files).done;

    EXPECT_TRUE(done) << rig.sim.logText();
    EXPECT_EQ(rig.lines(), c.lines);
    ASSERT_EQ(rig.files.files.count("DUMP.HEX"), 1u);
    EXPECT_EQ(rig.files.files.count("DUMP.$$$"), 0u) << "the partial file took the target's place";
    const std::string& file = rig.files.files["DUMP.HEX"];
    const std::string expected = rig.ram(start, count);
    if (c.format == 3) {
        EXPECT_EQ(file.size(), count);
        EXPECT_EQ(file, expected);
        return;
    }
    const std::vector<std::string> lines = crLfLines(file);
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_FALSE(isEndRecord(lines[i])) << "line " << i << ": " << lines[i];
    EXPECT_TRUE(isEndRecord(lines.back())) << lines.back();
    EXPECT_EQ(lines.back().size() + 2, c.end_record_length);
    if (count == 0) {
        EXPECT_EQ(lines.size(), 1u);
        return;
    }
    test::Scratch tmp;
    EXPECT_EQ(test::srecToBinary(tmp, file, c.format, static_cast<std::uint32_t>(start)), expected)
        << "srec_cat reads the file back as the RAM range";
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, Receive,
    ::testing::Values(
        ReceiveCase{"IntelTwoChunks",
                    1,
                    "01000",
                    "00900",
                    0,
                    {"DA", "01000<", "01000W", "00800;", "O", "01800<", "01800W", "00100;", "O"},
                    13},
        ReceiveCase{"IntelExactlyTwoChunks",
                    1,
                    "00000",
                    "01000",
                    0,
                    {"DA", "00000<", "00000W", "00800;", "O", "00800<", "00800W", "00800;", "O"},
                    13},
        ReceiveCase{"MotorolaOneSmallChunk",
                    2,
                    "00000",
                    "00010",
                    0,
                    {"CA", "00000<", "00000W", "00010;", "O"},
                    12},
        // Above 64K the programmer sends S2 records: the end record is 14 characters.
        ReceiveCase{"MotorolaS2",
                    2,
                    "18000",
                    "00900",
                    0,
                    {"CA", "18000<", "18000W", "00800;", "O", "18800<", "18800W", "00100;", "O"},
                    14},
        ReceiveCase{"BinaryTwoChunks",
                    3,
                    "01000",
                    "00900",
                    0,
                    {"1A", "01000<", "01000W", "00800;", "O", "01800<", "01800W", "00100;", "O"},
                    0},
        // A 16-bit device moves two bytes per word.
        ReceiveCase{"SixteenBitDevice",
                    3,
                    "00000",
                    "00100",
                    1,
                    {"1A", "00000<", "00000W", "00200;", "O"},
                    0},
        // Only the bytes up to the end of the user RAM are fetched.
        ReceiveCase{"PastTheEndOfTheRam",
                    1,
                    "1FF00",
                    "00200",
                    0,
                    {"DA", "1FF00<", "1FF00W", "00100;", "O"},
                    13},
        // Nothing to fetch: one empty block gives a file of the end record alone, or nothing.
        ReceiveCase{
            "IntelNothing", 1, "00000", "00000", 0, {"DA", "00000<", "00000W", "00000;", "O"}, 13},
        ReceiveCase{"MotorolaNothing",
                    2,
                    "00000",
                    "00000",
                    0,
                    {"CA", "00000<", "00000W", "00000;", "O"},
                    12},
        ReceiveCase{
            "BinaryNothing", 3, "00000", "00000", 0, {"1A", "00000<", "00000W", "00000;", "O"}, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------------
// The target is replaced only when the transfer has succeeded.

// The programmer refuses the address of the second chunk, once the first "O" has gone out.
void refuseTheSecondChunk(TransferRig& rig) {
    rig.traffic.hook = [&rig, outputs = 0](TraceEvent e, std::string_view bytes) mutable {
        if (e == TraceEvent::Sent && bytes == "O\r" && ++outputs == 1) rig.sim.failNext(0x08000000);
    };
}

TEST(ReceiveTarget, ASuccessfulTransferReplacesAnExistingFileOfAnyCase) {
    TransferRig rig;
    rig.files.files["dump.hex"] = "old contents";
    rig.at("00000", "00020");
    rig.memory.file_name = "DUMP.HEX";
    const bool done = receiveFile(rig.x, rig.memory, rig.block, rig.files).done;
    EXPECT_TRUE(done);
    ASSERT_EQ(rig.files.files.size(), 1u);
    EXPECT_NE(rig.files.files["dump.hex"].find(":00000001FF"), std::string::npos);
}

TEST(ReceiveTarget, AFailureHalfWayLeavesTheTargetAndKeepsTheDataReceivedSoFar) {
    TransferRig rig;
    rig.files.files["DUMP.HEX"] = "old contents";
    rig.at("00000", "00900");
    rig.memory.file_name = "DUMP.HEX";
    refuseTheSecondChunk(rig);
    const bool done = receiveFile(rig.x, rig.memory, rig.block, rig.files).done;

    EXPECT_FALSE(done);
    EXPECT_EQ(rig.files.files["DUMP.HEX"], "old contents");
    const std::string& kept = rig.files.files["DUMP.$$$"];
    test::Scratch tmp;
    EXPECT_EQ(test::srecToBinary(tmp, kept + ":00000001FF\r\n", 1, 0), rig.ram(0, 0x800))
        << "the first chunk's records are kept";
    EXPECT_EQ(kept.find(":00000001FF"), std::string::npos)
        << "no end record: the file is not whole";
    EXPECT_TRUE(rig.showsRow("** RECEIVED DATA KEPT IN  - DUMP.$$$")) << rig.dump();
    EXPECT_TRUE(rig.showsRow(" PARAMETERS ERROR")) << rig.dump();
}

TEST(ReceiveTarget, AFailureBeforeAnyDataLeavesNoFileBehind) {
    TransferRig rig;
    rig.at("00000", "00900");
    rig.memory.file_name = "NEW.HEX";
    rig.sim.failNext(0x08000000);  // the format selection
    const bool done = receiveFile(rig.x, rig.memory, rig.block, rig.files).done;
    EXPECT_FALSE(done);
    EXPECT_TRUE(rig.files.files.empty());
    EXPECT_FALSE(rig.showsRow("** RECEIVED DATA KEPT IN  - NEW.$$$")) << rig.dump();
}

// A chunk without the framing of its format, or a BINARY chunk that is not whole, is never
// written as if it were: the data kept so far is named, then the programmer's status when it
// has a message, else the failure handler's "ERROR" line (PlatformError Other); the cursor is
// at the start of a row, so that the prompt stands on a row of its own.
struct BadChunkCase {
    const char* name;
    int format;
    const char* length;
    const char* last_length_line;  // the fault is armed when this line has been answered
    bool refused;                  // the programmer answers "F" (status 08000000), else "#%&/>"
    bool kept;                     // a first chunk came whole before
    const char* words = "";        // of the failure handler's "ERROR" line (not refused)
};

void PrintTo(const BadChunkCase& c, std::ostream* os) { *os << c.name; }

class ReceiveBadChunk : public ::testing::TestWithParam<BadChunkCase> {};

TEST_P(ReceiveBadChunk, SaysSoAndKeepsWhatCameWhole) {
    const BadChunkCase& c = GetParam();
    TransferRig rig;
    rig.useFormat(c.format);
    rig.files.files["DUMP.HEX"] = "old contents";
    rig.at("00000", c.length);
    rig.memory.file_name = "DUMP.HEX";
    rig.traffic.hook = [&](TraceEvent e, std::string_view bytes) {
        if (e != TraceEvent::Sent || bytes != std::string(c.last_length_line) + "\r") return;
        if (c.refused) rig.sim.failNext(0x08000000);
        else rig.sim.faultNext(ReplyFault::Malformed);
    };
    bool error_line = false;
    try {
        receiveFile(rig.x, rig.memory, rig.block, rig.files);
        ADD_FAILURE() << "the transfer ended as if it had worked";
    } catch (const PlatformError& e) {
        error_line = true;
        EXPECT_EQ(e.kind, Failure::Other);
        EXPECT_STREQ(e.what(), c.words);
    } catch (const CommandAbandoned&) {
    }
    EXPECT_EQ(error_line, !c.refused);
    EXPECT_EQ(rig.showsRow(" PARAMETERS ERROR"), c.refused) << rig.dump();
    // The status was asked for once, after the chunk.
    const std::vector<std::string> lines = rig.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "O");
    EXPECT_EQ(lines.back(), "F");
    EXPECT_EQ(rig.screen.column(), 1) << rig.dump();
    EXPECT_EQ(rig.files.files["DUMP.HEX"], "old contents");
    EXPECT_EQ(rig.showsRow("** RECEIVED DATA KEPT IN  - DUMP.$$$"), c.kept) << rig.dump();
    EXPECT_EQ(rig.files.files.count("DUMP.$$$"), c.kept ? 1u : 0u);
    if (c.kept) {
        test::Scratch tmp;
        EXPECT_EQ(test::srecToBinary(tmp, rig.files.files["DUMP.$$$"] + ":00000001FF\r\n", 1, 0),
                  rig.ram(0, 0x800));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReceiveBadChunk,
    ::testing::Values(BadChunkCase{"MalformedSecondChunk", 1, "00900", "00100;", false, true,
                                   "CHUNK WITHOUT THE FRAMING OF INTEL-HEX"},
                      BadChunkCase{"MalformedMotorolaChunk", 2, "00010", "00010;", false, false,
                                   "CHUNK WITHOUT THE FRAMING OF MOTOROLA"},
                      BadChunkCase{"RefusedSecondChunk", 1, "00900", "00100;", true, true},
                      BadChunkCase{"ShortBinaryChunk", 3, "00010", "00010;", false, false,
                                   "BINARY CHUNK OF 00004 BYTES, 00010 ASKED FOR"}),
    [](const auto& p) { return std::string(p.param.name); });

// A partial file kept by an earlier RECEIVE (and named on the screen then) is never written
// over: the next free name is taken and shown. An empty one holds nothing and is used.
struct KeptPartialCase {
    const char* name;
    const char* target;
    std::map<std::string, std::string> before;  // besides the target
    const char* taken;                          // the partial name this RECEIVE writes into
    const char* unreadable = "";                // one of `before` that cannot be read
};

void PrintTo(const KeptPartialCase& c, std::ostream* os) { *os << c.name; }

class ReceiveKeptPartial : public ::testing::TestWithParam<KeptPartialCase> {};

TEST_P(ReceiveKeptPartial, StaysAsItWasAndTheNextFreeNameIsTaken) {
    const KeptPartialCase& c = GetParam();
    TransferRig rig;
    rig.files.files = c.before;
    rig.files.files[c.target] = "old target";
    if (*c.unreadable) rig.files.unreadable[c.unreadable] = EACCES;
    rig.at("00000", "00900");
    rig.memory.file_name = c.target;
    refuseTheSecondChunk(rig);  // the first chunk is kept
    const bool done = receiveFile(rig.x, rig.memory, rig.block, rig.files).done;

    EXPECT_FALSE(done);
    EXPECT_TRUE(rig.showsRow(std::string("** RECEIVED DATA KEPT IN  - ") + c.taken)) << rig.dump();
    const bool first = std::string(c.taken) == partialFileName(c.target);
    EXPECT_EQ(rig.showsRow(std::string("** RECEIVED DATA GOES TO  - ") + c.taken), !first)
        << rig.dump();
    EXPECT_EQ(rig.files.files[c.target], "old target");
    EXPECT_EQ(rig.files.files[c.taken].substr(0, 9), ":10000000");
    for (const auto& [name, data] : c.before) {
        if (name == c.taken) continue;
        EXPECT_EQ(rig.files.files[name], data) << name << " was written over";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReceiveKeptPartial,
    ::testing::Values(
        KeptPartialCase{"NoneBefore", "DUMP.HEX", {}, "DUMP.$$$"},
        KeptPartialCase{"OneKept", "DUMP.HEX", {{"DUMP.$$$", "kept"}}, "DUMP.$01"},
        KeptPartialCase{"KeptUnderOtherCase", "DUMP.HEX", {{"dump.$$$", "kept"}}, "DUMP.$01"},
        KeptPartialCase{
            "TwoKept", "DUMP.HEX", {{"DUMP.$$$", "kept"}, {"DUMP.$01", "kept 2"}}, "DUMP.$02"},
        KeptPartialCase{"AnEmptyOneIsUsed", "DUMP.HEX", {{"DUMP.$$$", ""}}, "DUMP.$$$"},
        // One that cannot be read may hold data: it stays.
        KeptPartialCase{
            "AnUnreadableOneStays", "DUMP.HEX", {{"DUMP.$$$", ""}}, "DUMP.$01", "DUMP.$$$"},
        KeptPartialCase{"NeverTheTargetItself", "X.$01", {{"X.$$$", "kept"}}, "X.$02"},
        KeptPartialCase{"ATargetNamedAsAPartial", "X.$$$", {{"X.$$1", "kept"}}, "X.$01"}),
    [](const auto& p) { return std::string(p.param.name); });

// A target RECEIVE could not make or replace is refused before anything is sent, by the
// check the parameter stage runs and by RECEIVE itself, and nothing is made or removed.
struct RefusedTargetCase {
    const char* name;
    const char* target;
    std::map<std::string, FileKind> others;
    std::set<std::string> read_only_folders;
    Failure failure;
    const char* read_only_target = "";  // a file there that the user may not write
};

void PrintTo(const RefusedTargetCase& c, std::ostream* os) { *os << c.name; }

class ReceiveRefusedTarget : public ::testing::TestWithParam<RefusedTargetCase> {};

TEST_P(ReceiveRefusedTarget, BeforeAnythingIsSent) {
    const RefusedTargetCase& c = GetParam();
    TransferRig rig;
    rig.files.others = c.others;
    rig.files.read_only_folders = c.read_only_folders;
    rig.files.files["OTHER.HEX"] = "other";
    if (*c.read_only_target) {
        rig.files.files[c.read_only_target] = "old";
        rig.files.write_protected.insert(c.read_only_target);
    }
    const std::map<std::string, std::string> before = rig.files.files;
    rig.at("00000", "00100");
    rig.memory.file_name = c.target;

    EXPECT_TRUE(test::failsWith([&] { checkReceiveTarget(rig.files, c.target); }, c.failure,
                                FailureSite::TransferFile));
    EXPECT_TRUE(test::failsWith([&] { receiveFile(rig.x, rig.memory, rig.block, rig.files); },
                                c.failure, FailureSite::TransferFile));
    EXPECT_EQ(rig.port.written, "");
    EXPECT_EQ(rig.files.files, before);
    EXPECT_EQ(rig.files.others, c.others);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ReceiveRefusedTarget,
    ::testing::Values(
        RefusedTargetCase{"AFolder", "SUB", {{"SUB", FileKind::Folder}}, {}, Failure::BadFileName},
        RefusedTargetCase{"ALink", "A.HEX", {{"A.HEX", FileKind::Link}}, {}, Failure::BadFileName},
        RefusedTargetCase{
            "ADevice", "A.HEX", {{"a.hex", FileKind::Other}}, {}, Failure::BadFileName},
        RefusedTargetCase{
            "PartialIsAFolder", "A.HEX", {{"A.$$$", FileKind::Folder}}, {}, Failure::BadFileName},
        RefusedTargetCase{
            "PartialIsALink", "A.HEX", {{"A.$$$", FileKind::Link}}, {}, Failure::BadFileName},
        RefusedTargetCase{
            "PartialIsAFifo", "A.HEX", {{"A.$$$", FileKind::Other}}, {}, Failure::BadFileName},
        RefusedTargetCase{"AReadOnlyFolder", "RO/A.HEX", {}, {"RO/"}, Failure::WriteProtected},
        RefusedTargetCase{
            "AReadOnlyTarget", "DUMP.HEX", {}, {}, Failure::WriteProtected, "dump.hex"},
        RefusedTargetCase{"NameOfAFolder", "SUB/", {}, {}, Failure::BadFileName},
        RefusedTargetCase{"DotDot", "..", {}, {}, Failure::BadFileName}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReceiveNames, ThePartialFileSitsBesideTheTarget) {
    const std::pair<const char*, const char*> cases[] = {
        {"DUMP.HEX", "DUMP.$$$"},         {"IMAGE", "IMAGE.$$$"}, {"SUB/ROM.BIN", "SUB/ROM.$$$"},
        {"../A.B/ROM", "../A.B/ROM.$$$"}, {"X.$$$", "X.$$1"},     {"V1.2.HEX", "V1.2.$$$"},
    };
    for (const auto& [target, partial] : cases)
        EXPECT_EQ(partialFileName(target), partial) << target;
}

// ---------------------------------------------------------------------------------------------
// Disk failures come as the platform reports them; the target stays, the data so far is kept.

struct DiskCase {
    const char* name;
    int err;
    Failure kind;
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class ReceiveDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(ReceiveDisk, FailureGoesToTheHandlerAndTheTargetStays) {
    TransferRig rig;
    rig.files.files["DUMP.HEX"] = "old contents";
    rig.at("00000", "00900");
    rig.memory.file_name = "DUMP.HEX";
    // Room for the first chunk's records, not for the second's.
    rig.files.write_limit = std::string("old contents").size() + 0x800 / 16 * 45 + 10;
    rig.files.bytes_written = std::string("old contents").size();
    rig.files.write_errno = GetParam().err;
    try {
        receiveFile(rig.x, rig.memory, rig.block, rig.files);
        ADD_FAILURE() << "no failure";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.kind, GetParam().kind);
        EXPECT_EQ(e.site, FailureSite::TransferFile);
    }
    EXPECT_EQ(rig.files.files["DUMP.HEX"], "old contents");
    EXPECT_EQ(rig.files.files["DUMP.$$$"].size(), 0x800u / 16 * 45 + 10) << "all that fitted";
    EXPECT_TRUE(rig.showsRow("** RECEIVED DATA KEPT IN  - DUMP.$$$")) << rig.dump();
}

// A write that fails at once on a full disk still leaves what fitted of it: the file is kept.
TEST(ReceiveDiskFull, APartlyWrittenFirstChunkIsKept) {
    TransferRig rig;
    rig.at("00000", "00900");
    rig.memory.file_name = "DUMP.HEX";
    rig.files.write_limit = 100;
    rig.files.write_errno = ENOSPC;
    EXPECT_THROW(receiveFile(rig.x, rig.memory, rig.block, rig.files), PlatformError);
    EXPECT_EQ(rig.files.files["DUMP.$$$"].size(), 100u);
    EXPECT_TRUE(rig.showsRow("** RECEIVED DATA KEPT IN  - DUMP.$$$")) << rig.dump();
}

INSTANTIATE_TEST_SUITE_P(Errors, ReceiveDisk,
                         ::testing::Values(DiskCase{"NoSpace", ENOSPC, Failure::DiskFull},
                                           DiskCase{"ReadOnly", EROFS, Failure::WriteProtected},
                                           DiskCase{"NoAccess", EACCES, Failure::WriteProtected},
                                           DiskCase{"InputOutput", EIO, Failure::MediaError}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------------
// Escape leaves a RECEIVE at once, also in the middle of a chunk.

TEST(ReceiveEscape, InTheSecondChunkKeepsTheFirstAndEndsWithTheStatus) {
    SimulatorConfig paced;  // 9600 baud, a chunk takes seconds
    TransferRig rig(paced);
    rig.files.files["DUMP.HEX"] = "old contents";
    rig.at("00000", "00900");
    rig.memory.file_name = "DUMP.HEX";
    int outputs = 0;
    bool shown_before_the_rest_was_dropped = false;
    int drops = 0;
    TimePoint second_output{};
    rig.traffic.hook = [&](TraceEvent e, std::string_view bytes) {
        if (e == TraceEvent::Sent && bytes == "O\r" && ++outputs == 2)
            second_output = rig.clock.now();
        if (e == TraceEvent::Received && outputs == 2 && rig.keys.empty() &&
            rig.clock.now() > second_output + std::chrono::milliseconds(300) && drops == 0)
            rig.keys.type("\x1b");
        if (e == TraceEvent::Dropped && drops++ == 0)
            shown_before_the_rest_was_dropped = rig.showsRow("*** INTERRUPTED ***");
    };
    EXPECT_THROW(receiveFile(rig.x, rig.memory, rig.block, rig.files), CommandAbandoned);

    EXPECT_TRUE(shown_before_the_rest_was_dropped) << rig.dump();
    EXPECT_GT(drops, 0) << "the rest of the chunk was still coming";
    EXPECT_EQ(rig.files.files["DUMP.HEX"], "old contents");
    EXPECT_EQ(rig.files.files["DUMP.$$$"].size(), 0x800u / 16 * 45);
    EXPECT_TRUE(rig.showsRow("** RECEIVED DATA KEPT IN  - DUMP.$$$")) << rig.dump();
    // The status query came after the drop and got its own answer.
    ASSERT_EQ(rig.lines().back(), "F");
    EXPECT_EQ(rig.link.last_reply, "00000000>\r\n");
    EXPECT_EQ(rig.port.available(), 0u);
}

// Escape at a low rate while a chunk streams in: the status query, and any line after it,
// goes out only once the line has been quiet, whatever is pressed during the drain (a
// further Escape stops waiting, and the next command waits instead); a line says at once
// that the console waits for the programmer.
struct DrainCase {
    const char* name;
    bool second_escape;  // pressed at the first byte the drain drops
    bool status_query;   // "F" follows the chunk
};

void PrintTo(const DrainCase& c, std::ostream* os) { *os << c.name; }

class ReceiveEscapeDrain : public ::testing::TestWithParam<DrainCase> {};

TEST_P(ReceiveEscapeDrain, NothingIsSentIntoTheRestOfTheChunk) {
    const DrainCase& c = GetParam();
    SimulatorConfig slow;
    slow.baud = 1200;  // a chunk of 0x100 bytes takes six seconds
    TransferRig rig(slow);
    rig.port.open("COM1:", "1200,N,8,,CS,DS");
    rig.link.line_baud = 1200;
    rig.at("00000", "00100");
    rig.memory.file_name = "DUMP.HEX";
    bool output_sent = false;
    int drops = 0;
    TimePoint output_at{};
    // What arrived after each line written once the chunk was asked for.
    std::vector<std::pair<std::string, std::string>> after;
    rig.traffic.hook = [&](TraceEvent e, std::string_view bytes) {
        if (e == TraceEvent::Sent) {
            if (output_sent) after.emplace_back(std::string(bytes), "");
            if (bytes == "O\r") {
                output_sent = true;
                output_at = rig.clock.now();
            }
        } else if (!after.empty()) {
            after.back().second += bytes;
        }
        if (e == TraceEvent::Received && output_sent && rig.keys.empty() && drops == 0 &&
            rig.clock.now() > output_at + std::chrono::milliseconds(500))
            rig.keys.type("\x1b");
        if (e == TraceEvent::Dropped && drops++ == 0 && c.second_escape) rig.keys.type("\x1b");
    };
    EXPECT_THROW(receiveFile(rig.x, rig.memory, rig.block, rig.files), CommandAbandoned);
    EXPECT_GT(drops, 0) << "the rest of the chunk was still coming";
    EXPECT_TRUE(rig.showsRow("*** INTERRUPTED ***")) << rig.dump();
    EXPECT_FALSE(rig.showsRow(" PARAMETERS ERROR")) << rig.dump();
    if (c.status_query) {
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0], (std::pair<std::string, std::string>("F\r", "00000000>\r\n")));
    } else {
        EXPECT_TRUE(after.empty()) << after.front().first;
    }
    // The next command gets its own answers.
    const std::size_t next = after.size();
    EXPECT_TRUE(sendCommand(rig.x, "00000<").succeeded());
    ASSERT_EQ(after.size(), next + 1);
    EXPECT_EQ(after[next].second, ">\r\n");
    EXPECT_EQ(rig.port.available(), 0u);
    // Shown by the drain after the Escape, or by the next command's drain after the second.
    EXPECT_TRUE(rig.showsRow("*** WAITING FOR THE PROGRAMMER TO END ITS REPLY ***")) << rig.dump();
}

INSTANTIATE_TEST_SUITE_P(Keys, ReceiveEscapeDrain,
                         ::testing::Values(DrainCase{"OneEscape", false, true},
                                           DrainCase{"TwoEscapes", true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orbi

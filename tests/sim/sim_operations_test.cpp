// Device and RAM operations: their effects on sockets and RAM, the per-socket reply and the
// status bits of what went wrong.

#include <gtest/gtest.h>

#include <numeric>

#include "tests/sim/sim_rig.h"

namespace orbi::test {
namespace {

constexpr std::uint32_t kSize = 0x8000;  // 110C: 32K x 8, erased FF

// The low 16 bits of the byte sum, as the replies carry it: 0x100 bytes of FF give FF00. The range
// from + n must lie within `v`, which is not checked.
std::uint16_t sum16(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t n) {
    unsigned s = 0;
    for (std::size_t i = from; i < from + n; ++i) s += v[i];
    return static_cast<std::uint16_t>(s & 0xFFFF);
}

// The mask keeps a larger sum to four digits, so 0x7F8000 prints as 8000 and the text always fits
// the buffer.
std::string hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFFu);
    return b;
}

// Gives all sockets and the programmer the same type, so that no socket is refused for holding
// another device. The tests change single sockets from there.
SimulatorConfig fourBlank(const char* code = "110C") {
    SimulatorConfig cfg;
    cfg.device_code = code;
    for (auto& s : cfg.sockets) s = SocketStart{code, true};
    return cfg;
}

// Puts setup item 15 at `choice` through "k" and a record.
void setItem15(SimRig& rig, const char* choice) {
    // Starts from the programmer's own record, so that all other setup items keep their values;
    // item 15 is in characters 42 and 43.
    std::string rec = rig.exchange("j").substr(0, 64);
    rec.replace(42, 2, choice);
    // The "k" announces the record and gets no prompt, so the one checked on the next line belongs
    // to the record.
    rig.send("k\r");
    ASSERT_EQ(rig.exchange(rec), ">\r\n");
}

// Takes RAM start, length and device start, each as hexadecimal digits. A failed ASSERT leaves
// only this helper: the test that called it goes on.
void params(SimRig& rig, const std::string& ram, const std::string& len, const std::string& dev) {
    ASSERT_EQ(rig.exchange(ram + "<"), ">\r\n");
    ASSERT_EQ(rig.exchange(len + ";"), ">\r\n");
    ASSERT_EQ(rig.exchange(dev + ":"), ">\r\n");
}

TEST(SimDeviceOps, BlankCheckOfFourBlankDevices) {
    SimRig rig(fourBlank());
    rig.exchange("00000:");
    rig.exchange("08000;");
    // 32768 bytes of FF sum to 0x7F8000; the reply carries the low 16 bits.
    EXPECT_EQ(rig.exchange("B"), "0F 8000 8000 8000 8000 >\r\n");
}

TEST(SimDeviceOps, ProgramThenVerifyAndRead) {
    SimRig rig(fourBlank());
    // Since 3 is odd, i * 3 takes each byte value once over 0x100 addresses. The checksum is
    // therefore 0 + 1 + ... + 255 = 0x7F80.
    for (std::size_t i = 0; i < 0x100; ++i) rig.sim.ram()[i] = static_cast<std::uint8_t>(i * 3);
    const std::string cs = hex4(sum16(rig.sim.ram(), 0, 0x100));
    params(rig, "00000", "00100", "00000");
    // Mask 0F is all four sockets. They share one RAM block here, so the four checksums are equal.
    EXPECT_EQ(rig.exchange("P"), "0F " + cs + " " + cs + " " + cs + " " + cs + " >\r\n");
    for (int s = 1; s <= 4; ++s) {
        const auto& d = *rig.sim.socketData(s);
        EXPECT_TRUE(std::equal(d.begin(), d.begin() + 0x100, rig.sim.ram().begin())) << s;
        // The first byte after the block is still erased, so programming stopped at the length
        // given.
        EXPECT_EQ(d[0x100], 0xFF);
    }
    EXPECT_EQ(rig.exchange("V"), "0F " + cs + " " + cs + " " + cs + " " + cs + " >\r\n");
    // Wiped first, so that the data found in the RAM afterwards can only have come from the
    // devices.
    std::fill(rig.sim.ram().begin(), rig.sim.ram().begin() + 0x100, 0);
    EXPECT_EQ(rig.exchange("L").substr(0, 3), "0F ");
    // Address 5 holds 5 * 3 again.
    EXPECT_EQ(rig.sim.ram()[5], 15);
}

TEST(SimDeviceOps, VerifyMismatchGivesTheSucceededSockets) {
    SimRig rig(fourBlank());
    std::vector<std::uint8_t> changed(kSize, 0xFF);
    // A single differing byte inside the range of 0x100 is enough to fail a socket.
    changed[0x10] = 0x00;
    rig.sim.putDeviceData(2, "110C", changed);
    rig.sim.putDeviceData(4, "110C", changed);
    params(rig, "00000", "00100", "00000");
    // Sockets 1 and 3 match the RAM (all FF): mask 5, their checksums at 4-7 and 9-12.
    const std::string r = rig.exchange("V");
    EXPECT_EQ(r, "05 FF00 FF00 >\r\n");
    EXPECT_EQ(r.substr(3, 4), "FF00");
    EXPECT_EQ(r.substr(8, 4), "FF00");
    EXPECT_EQ(rig.exchange("F"), "00020000>\r\n");  // bit 17
}

// The control "socket N mismatch": the next VERIFY alone finds those sockets differing.
TEST(SimDeviceOps, MismatchArmedForTheNextVerifyOnly) {
    SimRig rig(fourBlank());
    rig.sim.mismatchNextVerify(2);
    rig.sim.mismatchNextVerify(4);
    params(rig, "00000", "00100", "00000");
    // A blank check in between neither notices the armed mismatch nor uses it up.
    EXPECT_EQ(rig.exchange("B"), "0F FF00 FF00 FF00 FF00 >\r\n");
    // The devices do match the RAM; sockets 2 and 4 fail only because they were armed, which
    // leaves bits 0 and 2, mask 5.
    EXPECT_EQ(rig.exchange("V"), "05 FF00 FF00 >\r\n");
    EXPECT_EQ(rig.exchange("F"), "00020000>\r\n");
    // The first VERIFY spent the arming of both sockets together.
    EXPECT_EQ(rig.exchange("V"), "0F FF00 FF00 FF00 FF00 >\r\n");
}

struct FailCase {
    const char* what;
    char op;
    std::string status;
};

// GoogleTest finds this by argument type and prints the text for a case; without it the parameter
// would be shown as raw bytes.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.what; }

class SimDeviceFailures : public ::testing::TestWithParam<FailCase> {};

TEST_P(SimDeviceFailures, NoSocketSucceeds) {
    const FailCase& c = GetParam();
    SimulatorConfig cfg = fourBlank();
    SimRig rig(cfg);
    for (int s = 1; s <= 4; ++s) rig.sim.putDevice(s, "110C", false);  // sample content
    // One setup makes each operation fail for its own reason. Sample data at address 0 of socket 1
    // is A4: it is not blank, it differs from FF in RAM, and programming FF over it would need
    // zeros turned back into ones.
    std::fill(rig.sim.ram().begin(), rig.sim.ram().end(), 0xFF);
    params(rig, "00000", "00100", "00000");
    EXPECT_EQ(rig.exchange(std::string(1, c.op)), "F\r\n") << c.what;
    // F is asked straight after the failure, while the status word still describes it.
    EXPECT_EQ(rig.exchange("F"), c.status + ">\r\n") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Status, SimDeviceFailures,
    ::testing::Values(FailCase{"blank check of programmed devices: bit 19", 'B', "00080000"},
                      FailCase{"verify against other RAM data: bit 17", 'V', "00020000"},
                      FailCase{"programming ones over zeros: bit 18", 'P', "00040000"},
                      FailCase{"illegal bits: bit 16", 'T', "00010000"},
                      FailCase{"EEPROM erase of a UV device: bit 23", 'x', "00800000"},
                      FailCase{"EEPROM test of a UV device: bit 23", 'y', "00800000"}));

TEST(SimDeviceOps, EmptyAndWrongSockets) {
    SimRig rig(fourBlank());
    rig.sim.removeDevice(1);
    rig.sim.putDevice(2, "210D", true);  // a 16-bit device: another adapter
    rig.sim.putDevice(3, "110B", true);  // another 8-bit type
    params(rig, "00000", "00100", "00000");
    // Socket 4 alone succeeds, bit 3. One good socket is enough for a normal reply, so the other
    // three show only by their absence from the mask.
    EXPECT_EQ(rig.exchange("B"), "08 FF00 >\r\n");
    rig.sim.removeDevice(4);
    // With the last good socket emptied nothing succeeds, and the reply turns from a mask into F.
    EXPECT_EQ(rig.exchange("B"), "F\r\n");
    // bit 23 (device error) and bit 29 (incorrect adapter)
    EXPECT_EQ(rig.exchange("F"), "20800000>\r\n");
}

TEST(SimDeviceOps, OnlySelectedSocketsTakePart) {
    SimRig rig(fourBlank());
    // A is binary 1010: bits 1 and 3, so sockets 2 and 4.
    rig.exchange("A=");
    params(rig, "00000", "00010", "00000");
    // Only the two selected sockets have a checksum: 16 bytes of FF make 0FF0.
    EXPECT_EQ(rig.exchange("B"), "0A 0FF0 0FF0 >\r\n");
}

TEST(SimDeviceOps, RangeBeyondTheDeviceIsAParameterError) {
    SimRig rig(fourBlank());
    // 0x7F80 + 0x100 = 0x8080, which is 0x80 beyond the end of the 32K device.
    params(rig, "00000", "00100", "07F80");
    // A bad range is answered with "?", not with the F of a failed operation, and is noted in bit
    // 27 of the status word.
    EXPECT_EQ(rig.exchange("B"), "?\r\n");
    EXPECT_EQ(rig.exchange("F"), "08000000>\r\n");
}

TEST(SimDeviceOps, LengthZeroMeansTheWholeDevice) {
    // A device of 1M words has the default length 00000 (the last five digits of 100000).
    SimulatorConfig cfg = fourBlank("1111");
    // Takes away the time charged per kilobyte, which would add up over a device of this size.
    cfg.time_per_kbyte = Duration{0};
    SimRig rig(cfg);
    params(rig, "00000", "00000", "00000");
    EXPECT_EQ(rig.exchange("B"), "0F 0000 0000 0000 0000 >\r\n");  // 0x100000 x FF = 0xFF00000
}

TEST(SimDeviceOps, EepromEraseAndTest) {
    SimRig rig(fourBlank("3108"));
    // Sample content, so that the erase has something to remove.
    for (int s = 1; s <= 4; ++s) rig.sim.putDevice(s, "3108", false);
    EXPECT_EQ(rig.exchange("x"), "0F F800 F800 F800 F800 >\r\n");  // 2048 x FF = 0x7F800
    // Address 7 of socket 3 held 7 ^ A5 ^ 3 = A1 before the erase.
    EXPECT_EQ((*rig.sim.socketData(3))[7], 0xFF);
    EXPECT_EQ(rig.exchange("y").substr(0, 3), "0F ");
}

TEST(SimDeviceOps, ProgrammingAFusePromOnlySetsBits) {
    SimRig rig(fourBlank("4105"));  // 512 x 8, erased 00
    std::fill(rig.sim.ram().begin(), rig.sim.ram().end(), 0);
    rig.sim.ram()[0] = 0x81;
    params(rig, "00000", "00200", "00000");
    // All bytes but the first are 0, so the checksum over the 512 bytes is simply 0081.
    EXPECT_EQ(rig.exchange("P"), "0F 0081 0081 0081 0081 >\r\n");
    rig.sim.ram()[0] = 0x01;  // would need a bit back to 0
    // The device holds 81 and the RAM 01: bit 7 would have to go from 1 back to 0, the direction
    // this type cannot take. The illegal bit test below fails on the same bit.
    EXPECT_EQ(rig.exchange("P"), "F\r\n");
    EXPECT_EQ(rig.exchange("T"), "F\r\n");
}

TEST(SimDeviceOps, OwnRamBlockPerSocketWithItem15AtItsFirstChoice) {
    SimRig rig(fourBlank());
    for (int s = 1; s <= 4; ++s) rig.sim.putDevice(s, "110C", false);
    setItem15(rig, "00");
    params(rig, "00100", "00100", "00000");
    ASSERT_EQ(rig.exchange("L").substr(0, 3), "0F ");
    // Socket k's block starts at the RAM start + (k - 1) x the block size.
    for (int s = 1; s <= 4; ++s) {
        const auto& d = *rig.sim.socketData(s);
        // For socket 3 this is 0x100 + 2 * 0x100 = 0x300.
        const std::size_t at = 0x100 + static_cast<std::size_t>(s - 1) * 0x100;
        EXPECT_TRUE(
            std::equal(d.begin(), d.begin() + 0x100, rig.sim.ram().begin() + static_cast<long>(at)))
            << s;
    }
    // Programming takes each socket's data from its own block.
    for (int s = 1; s <= 4; ++s) rig.sim.putDevice(s, "110C", true);
    EXPECT_EQ(rig.exchange("P").substr(0, 3), "0F ");
    // The sample byte at address 1 is A5 for socket 1 and A6 for socket 2, so a socket served from
    // another's block would be noticed.
    for (int s = 1; s <= 4; ++s) EXPECT_EQ((*rig.sim.socketData(s))[1], (1 ^ 0xA5 ^ s)) << s;
}

TEST(SimDeviceOps, OneCommonRamBlockOtherwise) {
    SimRig rig(fourBlank());
    setItem15(rig, "01");
    for (std::size_t i = 0; i < 0x100; ++i) rig.sim.ram()[0x100 + i] = static_cast<std::uint8_t>(i);
    params(rig, "00100", "00100", "00000");
    ASSERT_EQ(rig.exchange("P").substr(0, 3), "0F ");
    // Offset 0x42 of the block holds 0x42 in every socket, although the block starts at RAM
    // address 0x100.
    for (int s = 1; s <= 4; ++s) EXPECT_EQ((*rig.sim.socketData(s))[0x42], 0x42) << s;
}

TEST(SimDeviceOps, SixteenBitDeviceUsesTwoBytesPerWord) {
    SimRig rig(fourBlank("210C"));  // 32K x 16
    // Socket 1 alone, so the reply has a single checksum.
    rig.exchange("1=");
    for (std::size_t i = 0; i < 0x200; ++i) rig.sim.ram()[i] = static_cast<std::uint8_t>(i);
    // The length counts words: 0x100 words take 0x200 bytes of RAM.
    params(rig, "00000", "00100", "00000");
    // The checksum adds bytes, not words: 0 to FF twice is 2 * 0x7F80 = FF00.
    ASSERT_EQ(rig.exchange("P"), "01 " + hex4(sum16(rig.sim.ram(), 0, 0x200)) + " >\r\n");
    const auto& dev = *rig.sim.socketData(1);
    EXPECT_EQ(dev[0x1FE], 0xFE);  // word 0xFF, low byte
    EXPECT_EQ(dev[0x100], 0x00);  // RAM byte 0x100 is 0x00
    EXPECT_EQ(dev[0x200], 0xFF);  // beyond the block: still blank
}

TEST(SimDeviceOps, DeviceChecksumsOfARange) {
    SimRig rig(fourBlank());
    rig.sim.putDevice(2, "110C", false);
    rig.exchange("2=");
    params(rig, "00000", "00010", "00020");
    unsigned s = 0;
    // The range runs from device address 0x20 up to 0x2F. XORed with A7 these become the values 80
    // to 8F in another order, and their sum is 0878.
    for (unsigned i = 0x20; i < 0x30; ++i) s += (i ^ 0xA5u ^ 2u);
    EXPECT_EQ(rig.exchange("s"), "02 " + hex4(s) + " >\r\n");
}

// ---- RAM operations ----

struct RamCase {
    const char* what;
    std::vector<std::string> lines;                          // parameter lines and the operation
    // States the effect independently of the programmer, on a copy of the RAM taken before the
    // operation.
    std::function<void(std::vector<std::uint8_t>&)> expect;  // applies the effect to a copy
};

void PrintTo(const RamCase& c, std::ostream* os) { *os << c.what; }

class SimRamOps : public ::testing::TestWithParam<RamCase> {};

TEST_P(SimRamOps, ChangeTheRamAsExpected) {
    const RamCase& c = GetParam();
    SimulatorConfig cfg;
    // A small RAM, so that a block near 0xFF8 runs over its end.
    cfg.ram_size = 0x1000;
    SimRig rig(cfg);
    for (std::size_t i = 0; i < 0x1000; ++i)
        rig.sim.ram()[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // Taken after the pattern is written and before the commands run.
    std::vector<std::uint8_t> want = rig.sim.ram();
    for (const auto& l : c.lines) ASSERT_EQ(rig.exchange(l), ">\r\n") << c.what << ": " << l;
    c.expect(want);
    // The whole RAM is compared, so a byte changed outside the intended block fails the case as
    // well.
    EXPECT_EQ(rig.sim.ram(), want) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Effects, SimRamOps,
    ::testing::Values(
        RamCase{"clear to the erased value",
                {"00100<", "00010;", "^"},
                [](auto& r) { std::fill(r.begin() + 0x100, r.begin() + 0x110, 0xFF); }},
        RamCase{"clear wraps at the end of the RAM",
                {"00FF8<", "00010;", "^"},
                [](auto& r) {
                    // 0xFF8 + 0x10 goes 8 bytes past the end at 0x1000: 8 bytes are cleared at the
                    // top and 8 from address 0.
                    std::fill(r.begin() + 0xFF8, r.end(), 0xFF);
                    std::fill(r.begin(), r.begin() + 8, 0xFF);
                }},
        RamCase{"complement",
                {"00010<", "00004;", "c"},
                [](auto& r) {
                    // The cast brings the value back to a byte, as ~ works on an int.
                    for (int i = 0x10; i < 0x14; ++i) r[i] = static_cast<std::uint8_t>(~r[i]);
                }},
        RamCase{"move, overlapping",
                {"00100<", "00020;", "00110:", "\\"},
                [](auto& r) {
                    // Source 0x100 to 0x11F and target 0x110 to 0x12F overlap. The copy keeps the
                    // original bytes, as the programmer must, rather than repeating the first
                    // 0x10.
                    std::vector<std::uint8_t> b(r.begin() + 0x100, r.begin() + 0x120);
                    std::copy(b.begin(), b.end(), r.begin() + 0x110);
                }},
        RamCase{"delete up to the limit",
                {"00100<", "00010;", "00200:", "d"},
                [](auto& r) {
                    // The 0x10 bytes at 0x100 go, and everything from 0x110 up to the limit 0x200
                    // moves down by as much. The room left at 0x1F0 to 0x1FF is filled with the
                    // erased value.
                    std::vector<std::uint8_t> b(r.begin() + 0x110, r.begin() + 0x200);
                    std::copy(b.begin(), b.end(), r.begin() + 0x100);
                    std::fill(r.begin() + 0x1F0, r.begin() + 0x200, 0xFF);
                }},
        RamCase{"split into even and odd bytes",
                {"00000<", "01000;", "?"},
                [](auto& r) {
                    std::vector<std::uint8_t> b = r;
                    // the odd block starts at 0x800 for address 0 and length 0x1000
                    for (int i = 0; i < 0x800; ++i) {
                        // Byte 2 goes to address 1 and byte 3 to 0x801. Reading from the copy
                        // keeps bytes already overwritten from being used again.
                        r[i] = b[2 * i];
                        r[0x800 + i] = b[2 * i + 1];
                    }
                }},
        RamCase{"shuffle even and odd blocks together", {"00020<", "00008;", ">"}, [](auto& r) {
                    std::vector<std::uint8_t> b(r.begin() + 0x20, r.begin() + 0x28);
                    // The reverse of the split: the first half gives the even addresses, the
                    // second the odd ones, so the byte at 0x24 lands at 0x21.
                    for (int i = 0; i < 4; ++i) {
                        r[0x20 + 2 * i] = b[i];
                        r[0x21 + 2 * i] = b[4 + i];
                    }
                }}));

TEST(SimRamOps, SplitThenShuffleGivesTheBlockBack) {
    SimRig rig;
    for (std::size_t i = 0; i < 0x300; ++i)
        rig.sim.ram()[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    const auto before = rig.sim.ram();
    // The range is given once and holds for both operations. At 0x300 bytes the halves are 0x180
    // each, so the length need not be a power of two.
    for (const char* l : {"00000<", "00300;", "?", ">"}) ASSERT_EQ(rig.exchange(l), ">\r\n");
    EXPECT_EQ(rig.sim.ram(), before);
}

TEST(SimRamOps, RamChecksumWrapsAtTheEnd) {
    SimulatorConfig cfg;
    cfg.ram_size = 0x1000;
    SimRig rig(cfg);
    std::fill(rig.sim.ram().begin(), rig.sim.ram().end(), 0);
    // The block of two bytes covers the last address and, wrapping, the first: 0x12 + 0x34 = 0x46.
    rig.sim.ram()[0xFFF] = 0x12;
    rig.sim.ram()[0x000] = 0x34;
    rig.sim.ram()[0x002] = 0x01;  // outside the block
    rig.exchange("00FFF<");
    rig.exchange("00002;");
    EXPECT_EQ(rig.exchange("S"), " 0046>\r\n");
}

TEST(SimRamOps, BlocksOutsideTheRamAreRefused) {
    SimulatorConfig cfg;
    cfg.ram_size = 0x1000;
    SimRig rig(cfg);
    // 0xF00 + 0x200 = 0x1100 lies past the end at 0x1000. Unlike clear and the checksum, these
    // three operations do not wrap.
    rig.exchange("00F00<");
    rig.exchange("00200;");
    for (const char* op : {"?", ">", "O"}) {
        EXPECT_EQ(rig.exchange(op), "?\r\n") << op;
        // Asked after each operation, so that every one is shown to raise bit 27 itself.
        EXPECT_EQ(rig.exchange("F"), "08000000>\r\n") << op;
    }
}

// ---- listing ----

struct ListCase {
    const char* mode;
    std::size_t lines;
    std::size_t per_line;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.mode; }

class SimListing : public ::testing::TestWithParam<ListCase> {};

TEST_P(SimListing, ListsTheDisplayStep) {
    const ListCase& c = GetParam();
    SimRig rig;
    for (std::size_t i = 0; i < 0x200; ++i) rig.sim.ram()[i] = static_cast<std::uint8_t>(i);
    rig.exchange(c.mode);
    rig.exchange("00040<");
    const std::string r = rig.exchange("l");
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r.substr(r.size() - 3), ">\r\n");
    std::vector<std::string> lines;
    std::size_t from = 0;
    // Stops at the CR LF that ends the whole reply, so the line with the prompt is not counted as
    // a listing line.
    for (std::size_t at; (at = r.find("\r\n", from)) != std::string::npos && at + 2 != r.size();
         from = at + 2)
        lines.push_back(r.substr(from, at - from));
    ASSERT_EQ(lines.size(), c.lines) << r;
    // Five digits of address, two spaces, then three bytes of two digits and a space: 16
    // characters. The RAM holds the low byte of its own address, so the data repeats the 40.
    EXPECT_EQ(lines[0].substr(0, 7 + 3 * 3), "00040  40 41 42 ");
    char last_addr[8];
    std::snprintf(last_addr, sizeof last_addr, "%05zX", 0x40 + (c.lines - 1) * c.per_line);
    EXPECT_EQ(lines.back().substr(0, 5), last_addr);
    for (const auto& l : lines) {
        EXPECT_EQ(l.back(), ' ') << "a line must not end like a terminator: " << l;
        EXPECT_LE(l.size(), 80u);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SimListing,
                         ::testing::Values(ListCase{"3]", 10, 16}, ListCase{"4]", 10, 16},
                                           ListCase{"5]", 5, 8}));

}  // namespace
}  // namespace orbi::test

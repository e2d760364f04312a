// The serial field of --serial: its text read and refused, the bytes of a number in each
// format (worked out by hand), and where the field lies on 8- and 16-bit devices with one RAM
// block or one per socket.

#include "records/serial_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/programmer_config.h"
#include "records/setup_record.h"

namespace orbi {
namespace {

TEST(SerialField, ReadsTheThreeParts) {
    struct Case {
        const char* text;
        std::uint32_t address;
        int bytes;
        SerialNumberFormat format;
    };
    // The address is hexadecimal in either letter case and may fill all 32 bits; the byte count is
    // decimal, so 16 means sixteen, and may carry a leading zero, as in 08.
    const Case cases[] = {
        {"7FF0:4:le", 0x7FF0, 4, SerialNumberFormat::LittleEndian},
        {"0:1:be", 0, 1, SerialNumberFormat::BigEndian},
        {"1ffc:16:dec", 0x1FFC, 16, SerialNumberFormat::Decimal},
        {"FFFFFFFF:08:hex", 0xFFFFFFFF, 8, SerialNumberFormat::Hex},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto field = parseSerialField(c.text, why);
        // Stops the test on a refusal, because the lines below read through the optional.
        ASSERT_TRUE(field) << c.text << ": " << why;
        EXPECT_EQ(field->address, c.address) << c.text;
        EXPECT_EQ(field->bytes, c.bytes) << c.text;
        EXPECT_EQ(field->format, c.format) << c.text;
    }
    // The way back to text writes the address in upper case without leading zeros and the count in
    // decimal.
    EXPECT_EQ(serialFieldText(SerialField{0x7FF0, 4, SerialNumberFormat::Decimal}), "7FF0:4:dec");
    EXPECT_EQ(serialFieldText(SerialField{0, 16, SerialNumberFormat::Hex}), "0:16:hex");
}

TEST(SerialField, RefusesWhatItCannotRead) {
    // Given when the text does not split into exactly three parts; it quotes the whole text, while
    // the messages about ADDRESS, BYTES and FORMAT quote just the part at fault.
    const std::string shape = "the field is ADDRESS:BYTES:FORMAT, not ";
    struct Case {
        const char* text;
        std::string why;
    };
    // Each row spoils one thing, so the message must name that part. An empty part still counts as
    // a part: ":4:le" is refused for its ADDRESS, not for its shape. 004 is refused though its
    // value would be in range.
    const Case cases[] = {
        {"", shape + "\"\""},
        {"100:4", shape + "\"100:4\""},
        {"100:4:le:x", shape + "\"100:4:le:x\""},
        {":4:le", "ADDRESS is 1 to 8 hexadecimal digits, not \"\""},
        {"10G:4:le", "ADDRESS is 1 to 8 hexadecimal digits, not \"10G\""},
        {"0x100:4:le", "ADDRESS is 1 to 8 hexadecimal digits, not \"0x100\""},
        {"100000000:4:le", "ADDRESS is 1 to 8 hexadecimal digits, not \"100000000\""},
        {"100:0:le", "BYTES is a whole number from 1 to 16, not \"0\""},
        {"100:17:le", "BYTES is a whole number from 1 to 16, not \"17\""},
        {"100:-1:le", "BYTES is a whole number from 1 to 16, not \"-1\""},
        {"100::le", "BYTES is a whole number from 1 to 16, not \"\""},
        {"100:004:le", "BYTES is a whole number from 1 to 16, not \"004\""},
        {"100:4:LE", "FORMAT is one of le, be, dec, hex, not \"LE\""},
        {"100:4:", "FORMAT is one of le, be, dec, hex, not \"\""},
        {"100:4:bcd", "FORMAT is one of le, be, dec, hex, not \"bcd\""},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(parseSerialField(c.text, why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

TEST(SerialBytes, ANumberInEachFormat) {
    using F = SerialNumberFormat;
    struct Case {
        F format;
        int bytes;
        std::uint64_t number;
        const char* hex;  // serialBytesText of the bytes; nullptr: does not fit
    };
    // 1234 is 04D2 hex, so four bytes hold D2 04 00 00 or 00 00 04 D2. The two text formats store
    // ASCII digits padded on the left with "0", one per byte, so their limit is the digit count:
    // 9999 fits four decimal bytes and 10000 does not. Fields wider than the 64-bit number are
    // filled with zeros at the high end.
    const Case cases[] = {
        {F::LittleEndian, 4, 1234, "D2040000"},
        {F::BigEndian, 4, 1234, "000004D2"},
        {F::LittleEndian, 1, 255, "FF"},
        {F::LittleEndian, 1, 256, nullptr},
        {F::BigEndian, 2, 65535, "FFFF"},
        {F::BigEndian, 2, 65536, nullptr},
        {F::LittleEndian, 8, 0x0102030405060708, "0807060504030201"},
        {F::LittleEndian, 10, 0xFFFFFFFFFFFFFFFF, "FFFFFFFFFFFFFFFF0000"},
        {F::BigEndian, 10, 0x0102030405060708, "00000102030405060708"},
        {F::Decimal, 6, 1234, "303031323334"},  // "001234"
        {F::Decimal, 4, 9999, "39393939"},
        {F::Decimal, 4, 10000, nullptr},
        {F::Decimal, 1, 0, "30"},
        {F::Hex, 4, 0xBEEF, "42454546"},    // "BEEF", upper case
        {F::Hex, 6, 0xAB, "303030304142"},  // "0000AB"
        {F::Hex, 2, 0x100, nullptr},
        {F::Hex, 16, 0xFFFFFFFFFFFFFFFF, "46464646464646464646464646464646"},
        {F::Hex, 16, 0xABCDEF, "30303030303030303030414243444546"},
    };
    for (const Case& c : cases) {
        const SerialField field{0, c.bytes, c.format};
        const auto bytes = serialBytes(field, c.number);
        // A std::string must not be built from a null pointer; the empty text is not compared,
        // since such rows leave the loop below.
        const std::string expected = c.hex ? c.hex : "";
        SCOPED_TRACE(std::to_string(c.number) + " in " + std::to_string(c.bytes) + " bytes");
        // A number too large for its field gives no bytes at all instead of its low part: 256 in
        // one byte is refused, not stored as 00.
        if (!c.hex) {
            EXPECT_FALSE(bytes);
            continue;
        }
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), static_cast<std::size_t>(c.bytes));
        EXPECT_EQ(serialBytesText(*bytes), expected);
    }
}

// The size is given in device words, not bytes: 0x8000 words with a word shift of 1 take 0x10000
// bytes of RAM.
ProgrammerConfig device(std::int32_t words, int word_shift, std::int32_t ram_size) {
    ProgrammerConfig c;
    c.device_size = words;
    c.word_shift = word_shift;
    c.ram_size = ram_size;
    return c;
}

// Choice 0 of item 15 gives each socket a RAM block of its own; the tests use 1 for one block
// shared by the sockets.
SetupState item15(int choice) {
    SetupState s;
    s.setup_choices[15] = choice;
    return s;
}

TEST(SerialPlacement, FollowsTheWordSizeAndTheRamBlocks) {
    struct Case {
        const char* what;
        const char* field;
        ProgrammerConfig config;
        int item15;
        std::uint32_t words, ram_bytes;
        std::uint32_t ram[4];    // serialRamAddress of sockets 1 to 4
        std::uint32_t start[4];  // serialOperationStart of sockets 1 to 4
    };
    // With a block per socket, socket s finds its field (s - 1) device sizes further on: 7FF0 +
    // 8000 = FFF0 for socket 2. The operation's start is lower by (s - 1) times the field's RAM
    // bytes, FFF0 - 4 = FFEC. On 16-bit devices the address is doubled first, 100 to 200, and 3
    // bytes round up to 2 words, 4 bytes.
    const Case cases[] = {
        {"8 bits, one block",
         "7FF0:4:le",
         device(0x8000, 0, 0x20000),
         1,
         4,
         4,
         {0x7FF0, 0x7FF0, 0x7FF0, 0x7FF0},
         {0x7FF0, 0x7FF0, 0x7FF0, 0x7FF0}},
        {"8 bits, a block per socket",
         "7FF0:4:le",
         device(0x8000, 0, 0x20000),
         0,
         4,
         4,
         {0x7FF0, 0xFFF0, 0x17FF0, 0x1FFF0},
         {0x7FF0, 0xFFEC, 0x17FE8, 0x1FFE4}},
        {"16 bits: a word holds two bytes",
         "100:4:be",
         device(0x8000, 1, 0x20000),
         1,
         2,
         4,
         {0x200, 0x200, 0x200, 0x200},
         {0x200, 0x200, 0x200, 0x200}},
        {"16 bits, an odd size takes the whole last word",
         "100:3:dec",
         device(0x8000, 1, 0x40000),
         0,
         2,
         4,
         {0x200, 0x10200, 0x20200, 0x30200},
         {0x200, 0x101FC, 0x201F8, 0x301F4}},
        {"the last byte of the device",
         "7FFF:1:hex",
         device(0x8000, 0, 0x8000),
         1,
         1,
         1,
         {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF},
         {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        const auto field = parseSerialField(c.field, why);
        ASSERT_TRUE(field);
        const auto p = placeSerialField(*field, c.config, item15(c.item15), why);
        ASSERT_TRUE(p) << why;
        EXPECT_EQ(p->words, c.words);
        EXPECT_EQ(p->ram_bytes, c.ram_bytes);
        // Sockets count from 1, the expected arrays from 0.
        for (int s = 1; s <= 4; ++s) {
            EXPECT_EQ(serialRamAddress(*p, s), c.ram[s - 1]) << "socket " << s;
            EXPECT_EQ(serialOperationStart(*p, s), c.start[s - 1]) << "socket " << s;
            // The programmer takes socket s's block (s - 1) blocks of the operation past the
            // start when each socket has its own.
            const std::uint32_t taken =
                serialOperationStart(*p, s) + (c.item15 == 0 ? (s - 1) * p->ram_bytes : 0);
            EXPECT_EQ(taken, serialRamAddress(*p, s)) << "socket " << s;
        }
    }
}

// The field must pass two checks, against the device in words and against the user RAM in bytes;
// the message tells which one failed.
TEST(SerialPlacement, RefusesAFieldBeyondTheDeviceOrTheRam) {
    struct Case {
        const char* field;
        ProgrammerConfig config;
        int item15;
        std::string why;
    };
    // The last device address is the address plus the words less 1: 7FFD + 4 - 1 = 8000, one past
    // the end. FFFFFFFF + F = 10000000E needs more than 32 bits, so a sum that wrapped would seem
    // to fit. The RAM check looks at the last byte of socket 4: 7FF0 + 3 * 8000 + 3 = 1FFF3.
    const Case cases[] = {
        {"7FFD:4:le", device(0x8000, 0, 0x20000), 1,
         "the serial field at device addresses 07FFD to 08000 does not lie inside the device "
         "(08000 words)"},
        {"8000:1:le", device(0x8000, 0, 0x20000), 1,
         "the serial field at device addresses 08000 to 08000 does not lie inside the device "
         "(08000 words)"},
        {"7FFF:3:le", device(0x8000, 1, 0x20000), 1,
         "the serial field at device addresses 07FFF to 08000 does not lie inside the device "
         "(08000 words)"},
        {"FFFFFFFF:16:le", device(0x8000, 0, 0x20000), 1,
         "the serial field at device addresses FFFFFFFF to 10000000E does not lie inside the "
         "device (08000 words)"},
        {"0:1:le", device(0, 0, 0x20000), 1,
         "the serial field at device addresses 00000 to 00000 does not lie inside the device "
         "(00000 words)"},
        // Four blocks of 32 K do not fit in 64 K of RAM.
        {"7FF0:4:le", device(0x8000, 0, 0x10000), 0,
         "the serial field at device address 07FF0 lies beyond the user RAM (RAM address 1FFF3)"},
        {"7FF0:4:le", device(0x8000, 1, 0x8000), 1,
         "the serial field at device address 07FF0 lies beyond the user RAM (RAM address 0FFE3)"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto field = parseSerialField(c.field, why);
        // The text itself has to be readable, so that the refusal below comes from the placing and
        // not from the parsing.
        ASSERT_TRUE(field) << c.field;
        EXPECT_FALSE(placeSerialField(*field, c.config, item15(c.item15), why)) << c.field;
        EXPECT_EQ(why, c.why) << c.field;
    }
}

}  // namespace
}  // namespace orbi

// The stamping of serial numbers after a set, against a scripted programmer in virtual time:
// the lines of one part in their order, and what a part comes to when the file gives no
// number, when the number does not fit the field, or when the field is not programmed; the
// check of the image before the first set.

#include "console/serial_stamping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/hex.h"
#include "tests/unit/support/rig.h"

namespace orbi {
namespace {

using test::Rig;

// A programmer whose device operations succeed on the sockets selected, unless `fails` holds
// the operation's letter: it then leaves every socket out.
struct StampingRig {
    Rig rig;
    ProgramState& s = rig.state;
    FakeSerialNumbers numbers;
    SerialStamping stamping{SerialField{0x7FF0, 4, SerialNumberFormat::LittleEndian}, numbers};
    int selected = 0xF;
    std::string fails;

    StampingRig() {
        test::configureStandardProgrammer(s);
        s.config.erased_value = 0xFF;
        s.config.erased_text = "FF";
        s.setup.setup_choices[15] = 1;  // one RAM block for every socket
        rig.peer.on("O", "\xFF\xFF\xFF\xFF>\r\n");
        rig.peer.responder = [this](const std::string& line) -> std::optional<std::string> {
            if (line.size() == 2 && line[1] == '=')
                selected = std::stoi(line.substr(0, 1), nullptr, 16);
            if (line != "P" && line != "V") return std::nullopt;
            if (fails.find(line) != std::string::npos) return std::string("F\r\n");
            std::string reply = hexDigits(static_cast<std::uint32_t>(selected), 2) + " ";
            for (int k = 0; k < 4; ++k)
                if (selected & (1 << k)) reply += "0000 ";
            return reply + ">\r\n";
        };
        numbers.next = 1000;
    }
    std::vector<PartSerial> stampSet(int passed) {
        std::optional<std::string> refused = stamping.check(s);
        EXPECT_EQ(refused, std::nullopt);
        bool run_over = false;
        std::vector<PartSerial> parts = stamping.stampSet(s, passed, run_over);
        EXPECT_FALSE(run_over);
        return parts;
    }
    // The lines sent from the first that equals `first`.
    std::vector<std::string> sentFrom(const std::string& first) const {
        const std::vector<std::string>& all = rig.sent();
        const auto at = std::find(all.begin(), all.end(), first);
        return {at, all.end()};
    }
};

struct Stamping : ::testing::Test, StampingRig {};

TEST_F(Stamping, OnePartsLinesInTheirOrder) {
    const std::vector<PartSerial> parts = stampSet(0x4);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].passed);
    EXPECT_EQ(parts[0].number, 1000u);
    EXPECT_EQ(parts[0].bytes, "E8030000");
    // Socket 3 alone; the number into the RAM as EDIT RAM writes it (in BINARY: "I" and the
    // bytes); PROGRAM and VERIFY of the four bytes at 7FF0; the image's bytes back; the set's
    // selection back.
    const std::vector<std::string> expected = {
        "4=",     "07FF0<",
        "00004;", "1A",
        "I",      std::string("\xE8\x03\x00\x00", 4),
        "DA",     "07FF0<",
        "00004;", "07FF0:",
        "P",      "07FF0<",
        "00004;", "07FF0:",
        "V",      "07FF0<",
        "00004;", "1A",
        "I",      "\xFF\xFF\xFF\xFF",
        "DA",     "F=",
    };
    EXPECT_EQ(sentFrom("4="), expected);
    EXPECT_EQ(numbers.given, (std::vector<std::uint64_t>{1000}));
}

TEST(StampingParts, WhatAPartComesToWhenItCannotBeStamped) {
    struct Case {
        const char* what;
        std::function<void(StampingRig&)> arrange;
        std::optional<std::uint64_t> number;  // taken for socket 1
        bool spent;
        const char* failed_step;
        const char* reason;
        std::uint64_t next;  // the file's next number after the set
    };
    const Case cases[] = {
        {"the file gives no number",
         [](StampingRig& t) {
             t.numbers.refusal = "cannot write the serial file n: No space left on device";
         },
         std::nullopt, false, "SERIAL NUMBER",
         "cannot write the serial file n: No space left on device", 1000},
        {"the number does not fit", [](StampingRig& t) { t.numbers.next = 0x100000000; },
         0x100000000, true, "SERIAL NUMBER",
         "the number 4294967296 does not fit a field of 4 bytes", 0x100000001},
        {"the field is not programmed", [](StampingRig& t) { t.fails = "P"; }, 1000, true,
         "PROGRAM", "the serial field was not programmed", 1001},
        {"the field does not verify", [](StampingRig& t) { t.fails = "V"; }, 1000, true, "VERIFY",
         "the serial field did not verify", 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StampingRig t;
        c.arrange(t);
        const std::vector<PartSerial> parts = t.stampSet(0x1);
        ASSERT_EQ(parts.size(), 1u);
        const PartSerial& part = parts[0];
        EXPECT_FALSE(part.passed);
        EXPECT_EQ(part.number, c.number);
        EXPECT_EQ(part.spent(), c.spent);
        EXPECT_EQ(part.failed_step, c.failed_step);
        EXPECT_EQ(part.reason.substr(0, std::string(c.reason).size()), c.reason) << part.reason;
        EXPECT_EQ(t.numbers.next, c.next) << "a number taken is never given again";
        // Whatever became of the part, the RAM holds the image again and the set's selection
        // is back.
        const std::vector<std::string>& sent = t.rig.sent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), "F=");
        if (part.number && std::string(c.failed_step) != "SERIAL NUMBER") {
            const auto image = std::find(sent.rbegin(), sent.rend(), "\xFF\xFF\xFF\xFF");
            EXPECT_NE(image, sent.rend()) << "the image's bytes are put back";
        }
    }
}

TEST_F(Stamping, TheImageMustBeErasedAtTheField) {
    rig.peer.on("O", std::string("\xFF\x12\xFF\xFF>\r\n"));
    EXPECT_EQ(stamping.check(s),
              "the image holds FF12FFFF at the serial field (RAM address 07FF0), not the "
              "erased value FF: a field is programmed once, from erased");
    // With a block per socket each socket's image is looked at.
    s.setup.setup_choices[15] = 0;
    s.config.ram_size = 0x10000;
    EXPECT_EQ(stamping.check(s),
              "the serial field at device address 07FF0 lies beyond the user RAM (RAM "
              "address 1FFF3)");
    EXPECT_TRUE(numbers.given.empty());
}

}  // namespace
}  // namespace orbi

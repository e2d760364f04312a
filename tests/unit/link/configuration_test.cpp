// The configuration query, its parse and the configuration screen, against a scripted
// programmer in virtual time.

#include "link/configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/support/doubles.h"
#include "records/programmer_config.h"

namespace orbi {
namespace {

// Each test scripts the programmer's replies, runs the query, the finishing step or the display
// alone, and compares the lines sent, the parsed fields and the screen rows. A full run goes from
// the query, which fills the configuration, the setup choices and the record, to the finishing
// step, which sends the mode commands and then draws from those fields. The order matters: without
// a successful device query first, the finishing step draws no device rows and reports the adapter
// instead. A refused command is followed by the status query "F" and ends the run, so later fields
// keep the values a test put there.
constexpr const char* kOk = ">\r\n";

// The record the scripted programmer delivers: every field 77 but the rate code 0B.
std::string deliveredRecord() {
    // Fields are two characters wide, so 64 characters make 32 fields and offset 4 is field 2,
    // counted from 0. The 77s elsewhere show which fields the query overwrites, because no forced
    // value is 77.
    std::string r(64, '7');
    r.replace(4, 2, "0B");
    return r;
}

// The same record as it must go back: the start-up values forced at their positions, the
// transfer format code at 3-4, everything else as delivered.
std::string expectedRecord(const char* format_code) {
    // Two leading fields and thirty literals give 64 characters again. A 77 is a field passed
    // through unchanged. To find an item, count from 0: fields 8 and 9 are "01" and "00", so item
    // 12 is the last of the three 77s after them.
    return std::string("77") + format_code +
           "0B"
           "02"
           "00"
           "03"
           "77"
           "00"
           "01"
           "00"
           "77"
           "77"
           "77"
           "00"
           "00"
           "77"
           "77"
           "77"
           "00"
           "00"
           "77"
           "77"
           "11"
           "13"
           "02"
           "03"
           "00"
           "77"
           "77"
           "77"
           "77"
           "77";
}

// Scripts a query in which each step succeeds. A test changes one step by calling peer.on again
// for the same command, which replaces the entry, or by assigning a new responder.
struct ConfigRig : test::LinkRig {
    ConfigRig() {
        peer.fallback = "";  // a line without an entry gets no answer
        peer.on("G", std::string("1234") + kOk);
        peer.on("[", std::string("@2764") + kOk);
        peer.on("u", std::string("0F") + kOk);
        peer.on("j", deliveredRecord() + kOk);
        peer.on("k", "");  // announces the record; never answered
        peer.on("M", std::string("7FFF") + kOk);
        peer.on("R", std::string("7FFF/8/1") + kOk);
        peer.on("F", std::string("00000000") + kOk);
        for (const char* mode : {"0]", "3]", "6]"}) peer.on(mode, kOk);
        // The record is recognised by its length because its text varies with the transfer format,
        // so one fixed table entry could not match it. Returning nullopt leaves the other lines to
        // the table.
        peer.responder = [](const std::string& line) -> std::optional<std::string> {
            if (line.size() == 64) return std::string(kOk);  // the record written back
            return std::nullopt;
        };
    }
};

struct FormatCase {
    int format;
    const char* code;
};

class ConfigQueryRecord : public ::testing::TestWithParam<FormatCase> {};

// The traffic is compared as one list, so an extra, missing or reordered command fails the test.
// The mode commands are absent from it because the finishing step sends them, not the query.
TEST_P(ConfigQueryRecord, LineTrafficAndForcedPositions) {
    ConfigRig rig;
    rig.x.link.settings.format = formatOfNumber(GetParam().format).value();
    queryConfiguration(rig.x);

    const std::vector<std::string> expected{"G", "[", "u",
                                            "j", "k", expectedRecord(GetParam().code),
                                            "M", "R"};
    EXPECT_EQ(rig.sent(), expected);
    // "k" goes out raw with its CR, straight before the record.
    EXPECT_NE(rig.peer.raw.find("j\rk\r" + expectedRecord(GetParam().code) + "\r"),
              std::string::npos);

    const ProgrammerConfig& c = rig.x.config;
    // The version is the reply up to the terminator. The device code also loses its first
    // character, "@2764" becoming "2764", and the socket reply is read as a hexadecimal mask, 0F
    // giving 15.
    EXPECT_EQ(c.programmer_version, "1234");
    EXPECT_EQ(c.current_device_code, "2764");
    EXPECT_EQ(c.selected_sockets, 15);
    // The record read back into the choices: rate code 0B is index 5, item 12 reads 77.
    EXPECT_EQ(rig.x.setup.setup_choices[2], 5);
    EXPECT_EQ(rig.x.link.settings.baud_index, 5);
    EXPECT_EQ(rig.x.setup.setup_choices[12], 77);
    // The record kept in the setup state is the one sent back, with the forced values in it, not
    // the one the programmer delivered.
    EXPECT_EQ(rig.x.setup.record, expectedRecord(GetParam().code));
}

INSTANTIATE_TEST_SUITE_P(Formats, ConfigQueryRecord,
                         ::testing::Values(FormatCase{1, "00"}, FormatCase{2, "01"},
                                           FormatCase{3, "03"}));

// The reply to M is the highest address, so the size is one more: 7FFF is 32767 and gives 32768.
struct RamCase {
    const char* reply;
    const char* top;
    std::int32_t size;
    // Padded with zeros to five digits but never cut: 256 gives "00100", while 1048576 needs six
    // and gives "100000".
    const char* size_hex;
    // Whole units of 1024, right-aligned in three places. 256 bytes therefore show as "  0K", and
    // 1024K takes a fourth digit instead of being cut.
    const char* shown;  // the size field of "USER RAM SIZE"
};

class ConfigRamSize : public ::testing::TestWithParam<RamCase> {};

TEST_P(ConfigRamSize, ReplyToM) {
    const RamCase& c = GetParam();
    ConfigRig rig;
    rig.peer.on("M", c.reply);
    queryConfiguration(rig.x);
    EXPECT_EQ(rig.x.config.ram_top_hex, c.top);
    EXPECT_EQ(rig.x.config.ram_size, c.size);
    EXPECT_EQ(rig.x.config.ram_size_hex, c.size_hex);
    EXPECT_EQ(kiloField(rig.x.config.ram_size), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ConfigRamSize,
    ::testing::Values(RamCase{"7FFF>\r\n", "7FFF", 32768, "08000", " 32K"},
                      RamCase{"1FFFF>\r\n", "1FFFF", 131072, "20000", "128K"},
                      RamCase{"FFFFF>\r\n", "FFFFF", 1048576, "100000", "1024K"},
                      RamCase{"FFFF>\r\n", "FFFF", 65536, "10000", " 64K"},
                      // Shorter than four digits: the terminator is no part of the digits.
                      RamCase{"FF>\r\n", "FF", 256, "00100", "  0K"}));

struct DeviceCase {
    // Becomes part of the GoogleTest test name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    // Three parts divided by slashes: highest address, data width, erased state. "FFFF/16/0" means
    // 65536 locations, 16 bits wide, erased to 0.
    const char* reply;
    std::int32_t size;
    // Holds exactly five digits, unlike the RAM size text: a size of 1048576 is 100000 in
    // hexadecimal and leaves "00000" here.
    const char* default_length;
    const char* width;
    // 1 for a 16-bit device and 0 for an 8-bit one. It changes only together with the width, so a
    // reply without a width leaves the old 1 in place.
    int word_shift;
    int erased_value;
    const char* erased_text;
};

class ConfigDeviceReply : public ::testing::TestWithParam<DeviceCase> {};

// Before each reply the record holds a different device, so fields the reply does not hold
// show as the old values.
TEST_P(ConfigDeviceReply, ReplyToR) {
    const DeviceCase& c = GetParam();
    ConfigRig rig;
    ProgrammerConfig& cfg = rig.x.config;
    // 99 is 63 in hexadecimal, matching the old length text below. No scripted reply yields these
    // values, so finding them afterwards proves that the size part was not taken.
    cfg.device_size = 99;
    cfg.default_length = "00063";
    cfg.data_width_text = "4";
    cfg.word_shift = 1;
    cfg.erased_value = 255;
    cfg.erased_text = "FF";
    rig.peer.on("R", c.reply);

    queryDevice(rig.x);

    EXPECT_TRUE(cfg.device_info_read);
    EXPECT_EQ(cfg.device_size, c.size);
    EXPECT_EQ(cfg.default_length, c.default_length);
    EXPECT_EQ(cfg.data_width_text, c.width);
    EXPECT_EQ(cfg.word_shift, c.word_shift);
    EXPECT_EQ(cfg.erased_value, c.erased_value);
    EXPECT_EQ(cfg.erased_text, c.erased_text);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ConfigDeviceReply,
    ::testing::Values(
        DeviceCase{"eight_bit", "7FFF/8/1>\r\n", 32768, "08000", "8", 0, 255, "FF"},
        DeviceCase{"sixteen_bit", "FFFF/16/0>\r\n", 65536, "10000", "16", 1, 0, "00"},
        DeviceCase{"one_mega_word", "FFFFF/8/1>\r\n", 1048576, "00000", "8", 0, 255, "FF"},
        DeviceCase{"small_device", "FF/8/0>\r\n", 256, "00100", "8", 0, 0, "00"},
        // Malformed replies: what is there is taken, nothing past the reply is read.
        DeviceCase{"no_separators", "7FFF>\r\n", 32768, "08000", "4", 1, 255, "FF"},
        DeviceCase{"one_separator", "3FFF/8>\r\n", 16384, "04000", "8", 0, 255, "FF"},
        DeviceCase{"nothing_after_second", "3FFF/8/>\r\n", 16384, "04000", "8", 0, 255, "FF"},
        DeviceCase{"only_separators", "//>\r\n", 99, "00063", "4", 1, 255, "FF"},
        DeviceCase{"failure_reply", "?\r\n", 99, "00063", "4", 1, 255, "FF"},
        DeviceCase{"no_number_in_size", "#%&/>\r\n", 99, "00063", "4", 1, 255, "FF"},
        DeviceCase{"size_digits_before_junk", "7FFFx/8/0>\r\n", 32768, "08000", "8", 0, 0, "00"},
        DeviceCase{"eight_digit_size", "00007FFF/8/1>\r\n", 32768, "08000", "8", 0, 255, "FF"}),
    [](const auto& p) { return std::string(p.param.name); });

// Pairs the refused command with the traffic up to it. Each list ends in "F", the status query
// that follows a "?" reply, and holds nothing from the later steps.
struct FailCase {
    const char* failing;            // the command answered with a failure
    std::vector<std::string> sent;  // all lines sent, the status query included
};

class ConfigQueryFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(ConfigQueryFailure, AFailingExchangeEndsTheQuery) {
    const FailCase& c = GetParam();
    ConfigRig rig;
    // Neither value can come from the rig's own replies, which would give 32768 for both sizes, so
    // a step that ran after the failure would show.
    rig.x.config.ram_size = 4096;
    rig.x.config.device_size = 77;
    rig.peer.on(c.failing, "?\r\n");
    EXPECT_FALSE(queryConfiguration(rig.x).succeeded());
    EXPECT_EQ(rig.sent(), c.sent);
    // The fields of the steps after the failure keep their values.
    EXPECT_EQ(rig.x.config.ram_size, 4096);
    EXPECT_EQ(rig.x.config.device_size, 77);
    EXPECT_FALSE(rig.x.config.device_info_read);
}

// The "M" case expects format code "00" because no format is set here and the default gives the
// same code as format 1.
INSTANTIATE_TEST_SUITE_P(
    Steps, ConfigQueryFailure,
    ::testing::Values(FailCase{"G", {"G", "F"}}, FailCase{"[", {"G", "[", "F"}},
                      FailCase{"u", {"G", "[", "u", "F"}}, FailCase{"j", {"G", "[", "u", "j", "F"}},
                      FailCase{"M", {"G", "[", "u", "j", "k", expectedRecord("00"), "M", "F"}}));

TEST(ConfigQuery, RefusedRecordEndsTheQueryBeforeTheChoicesAreRead) {
    ConfigRig rig;
    // Replaces the rig's responder, which would have accepted the record. Only the 64-character
    // line is refused, so the commands before it still succeed.
    rig.peer.responder = [](const std::string& line) -> std::optional<std::string> {
        if (line.size() == 64) return std::string("?\r\n");
        return std::nullopt;
    };
    // The delivered rate code 0B would turn this into 5. A remaining 1 shows that the choices are
    // read only after the programmer has taken the record.
    rig.x.setup.setup_choices[2] = 1;
    queryConfiguration(rig.x);
    const std::vector<std::string> expected{"G", "[", "u", "j", "k", expectedRecord("00"), "F"};
    EXPECT_EQ(rig.sent(), expected);
    EXPECT_EQ(rig.x.setup.setup_choices[2], 1);
}

TEST(ConfigFinish, ModeCommandsScreenAndChoices) {
    ConfigRig rig;
    queryConfiguration(rig.x);
    // Drops the query's own traffic so that the list below holds only what the finishing step
    // sends.
    rig.peer.lines.clear();
    // Starts from a value other than 0, otherwise the reset of items 17 to 19 after the mode
    // commands could not be seen.
    for (int item = 17; item <= 19; ++item) rig.x.setup.setup_choices[item] = 2;
    rig.screen.clear();

    const StepEnd end = finishConfiguration(rig.x);
    const bool done = end.done;
    EXPECT_FALSE(end.shown);

    const std::vector<std::string> expected{"0]", "3]", "6]"};
    EXPECT_EQ(rig.sent(), expected);
    for (int item = 17; item <= 19; ++item) EXPECT_EQ(rig.x.setup.setup_choices[item], 0);
    EXPECT_TRUE(done);
    const std::string pad(14, ' ');
    // Only three characters of the version are shown, with a dash and a point put between them:
    // "1234" becomes "1-2.3".
    EXPECT_EQ(rig.row(1), pad + "PROGRAMMER VERSION  : 1-2.3") << rig.dump();
    EXPECT_EQ(rig.row(2), pad + "USER RAM SIZE       :  32K");
    EXPECT_EQ(rig.row(3), pad + "DEVICE CODE         : 2764");
    EXPECT_EQ(rig.row(4), pad + "DEVICE SIZE         :  32K X 8");
    EXPECT_EQ(rig.row(5), pad + "DEVICE ERASED STATE : FF");
    // Each of the five rows ends its line, so the cursor rests at the start of the sixth. An
    // unfinished or additional line would move it.
    EXPECT_EQ(rig.screen.row(), 6);
    EXPECT_EQ(rig.screen.column(), 1);
}

TEST(ConfigFinish, AFailingModeCommandStopsBeforeTheScreen) {
    ConfigRig rig;
    rig.peer.on("3]", "?\r\n");
    rig.x.setup.setup_choices[17] = 2;
    const bool done = finishConfiguration(rig.x).done;
    const std::vector<std::string> expected{"0]", "3]", "F"};
    EXPECT_EQ(rig.sent(), expected);
    // Item 17 keeps its 2 although "0]" was accepted, so the reset does not follow from that first
    // command alone.
    EXPECT_EQ(rig.x.setup.setup_choices[17], 2);
    EXPECT_EQ(rig.row(1), "") << rig.dump();
    EXPECT_FALSE(done);
}

TEST(ConfigFinish, AdapterMessageOnceWhenNoDeviceWasRead) {
    // No query runs in this test, so no device information has been read. That sends the finishing
    // step down the adapter path although its mode commands succeed.
    ConfigRig rig;
    rig.x.config.programmer_version = "3100";
    rig.x.config.ram_size = 1048576;
    const StepEnd end = finishConfiguration(rig.x);
    const bool done = end.done;
    EXPECT_EQ(end.shown.number, msg::kAdapterNotInstalled);
    EXPECT_FALSE(end.shown.from_status);

    const std::string pad(14, ' ');
    EXPECT_EQ(rig.row(1), pad + "PROGRAMMER VERSION  : 3-1.0") << rig.dump();
    EXPECT_EQ(rig.row(2), pad + "USER RAM SIZE       : 1024K");
    EXPECT_FALSE(rig.showsRow(pad + "DEVICE CODE         :"));
    const std::string message = " DA or FAM are not correctly installed";
    EXPECT_TRUE(rig.showsRow(message)) << rig.dump();
    EXPECT_FALSE(done);
    EXPECT_TRUE(rig.x.config.adapter_message_shown);

    // Clearing the screen ensures that a message found below could only come from the second run.
    // The adapter_message_shown flag set by the first run suppresses it, yet the step still
    // reports that it is not done.
    rig.screen.clear();
    const StepEnd again_end = finishConfiguration(rig.x);
    const bool again = again_end.done;
    EXPECT_FALSE(again_end.shown) << "once a command";
    EXPECT_FALSE(rig.showsRow(message)) << rig.dump();
    EXPECT_FALSE(again);
}

TEST(ConfigDisplay, DeviceSizeFields) {
    struct Case {
        std::int32_t size;
        const char* width;
        const char* line;
    };
    const std::vector<Case> cases{
        {32768, "8", "DEVICE SIZE         :  32K X 8"},
        {65536, "16", "DEVICE SIZE         :  64K X 16"},
        {1048576, "8", "DEVICE SIZE         : 1024K X 8"},
        {524288, "16", "DEVICE SIZE         : 512K X 16"},
        {2048, "8", "DEVICE SIZE         :   2K X 8"},
    };
    for (const auto& c : cases) {
        // A new rig for each case gives an empty screen, so the size is always on row 4. The size
        // is shown in units of 1024 whatever the width: 65536 at 16 bits stays 64K.
        test::LinkRig rig;
        rig.x.config.device_info_read = true;
        rig.x.config.device_size = c.size;
        rig.x.config.data_width_text = c.width;
        displayConfiguration(rig.x);
        EXPECT_EQ(rig.row(4), std::string(14, ' ') + c.line) << rig.dump();
    }
}

// A short or malformed reply never puts a terminator, a line end or another control character
// on the configuration screen: each field is cut at the terminator and control characters show
// as blanks, so the five rows stay five rows.
struct ShownCase {
    const char* name;
    const char* command;
    // Two literals are split after \x1b because a hexadecimal escape takes in each hexadecimal
    // digit that follows; joined, the "4" would become part of the escape. Each control character
    // turns into one blank, so "2\t\x1b4" shows as "2  4".
    const char* reply;
    int row;
    const char* line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShownCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ConfigShownFields : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ConfigShownFields, ArePrintableAndKeepTheirRow) {
    const ShownCase& c = GetParam();
    ConfigRig rig;
    rig.peer.on(c.command, c.reply);
    queryConfiguration(rig.x);
    finishConfiguration(rig.x);
    EXPECT_EQ(rig.row(c.row), std::string(14, ' ') + c.line) << rig.dump();
    // Row 5 and the cursor are checked for each case, because a line end that slipped through in
    // an earlier row would push the later rows down.
    EXPECT_EQ(rig.row(5), std::string(14, ' ') + "DEVICE ERASED STATE : FF") << rig.dump();
    EXPECT_EQ(rig.screen.row(), 6) << rig.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ConfigShownFields,
    ::testing::Values(ShownCase{"VersionOnlyAPrompt", "G", ">\r\n", 1, "PROGRAMMER VERSION  : -."},
                      ShownCase{"VersionShort", "G", "12>\r\n", 1, "PROGRAMMER VERSION  : 1-2."},
                      ShownCase{"VersionWithLineEnd", "G", "1\r\n2>\r\n", 1,
                                "PROGRAMMER VERSION  : 1- ."},
                      ShownCase{"DeviceCodeShort", "[", "@27>\r\n", 3, "DEVICE CODE         : 27"},
                      ShownCase{"DeviceCodeWithControls", "[",
                                "@2\t\x1b"
                                "4>\r\n",
                                3, "DEVICE CODE         : 2  4"},
                      ShownCase{"WidthWithLineEnd", "R", "7FFF/1\r\n6/1>\r\n", 4,
                                "DEVICE SIZE         :  32K X 1  6"}),
    [](const auto& p) { return std::string(p.param.name); });

// Missing version characters leave their places empty while the dash and the point stay. The RAM
// size was never set, which shows as 0K.
TEST(ConfigDisplay, ShortVersionTextShowsWhatIsThere) {
    test::LinkRig rig;
    rig.x.config.programmer_version = "7";
    displayConfiguration(rig.x);
    EXPECT_EQ(rig.row(1), std::string(14, ' ') + "PROGRAMMER VERSION  : 7-.");
    EXPECT_EQ(rig.row(2), std::string(14, ' ') + "USER RAM SIZE       :   0K");
}

}  // namespace
}  // namespace orbi

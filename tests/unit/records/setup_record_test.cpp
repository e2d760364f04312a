// The programmer's setup record against the positions and codes of the record layout.

#include "records/setup_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/serial_settings.h"

namespace orbi {
namespace {

// A record of 64 characters "0" with `field` (two characters) at `position` (from 1).
std::string recordWith(std::vector<std::pair<int, std::string>> fields,
                       std::string base = std::string(64, '0')) {
    for (const auto& [position, text] : fields) base.replace(position - 1, 2, text);
    return base;
}

struct DecodeCase {
    const char* name;
    int position;
    const char* field;
    int item;
    int before;  // the item's choice before the record is read
    int expected;
};

class SettingsSetupRecordDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SettingsSetupRecordDecode, ReadsTheItemFromItsPositions) {
    const DecodeCase& c = GetParam();
    SetupState setup;
    SerialSettings serial;
    setup.setup_choices[c.item] = c.before;
    setup.record = recordWith({{c.position, c.field}});
    parseSetupRecord(setup, serial);
    EXPECT_EQ(setup.setup_choices[c.item], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Items, SettingsSetupRecordDecode,
    ::testing::Values(
        // Rate codes: 0B is 4800 baud, index 5 of the rate table; 0A is no rate code.
        DecodeCase{"rate_0B_is_4800", 5, "0B", 2, 3, 5},
        DecodeCase{"rate_02_is_110", 5, "02", 2, 3, 0},
        DecodeCase{"rate_0A_unknown", 5, "0A", 2, 3, 3},
        // Item 3 is kept as choice + 1 and read in hex.
        DecodeCase{"item3_01", 25, "01", 3, 7, 0}, DecodeCase{"item3_05", 25, "05", 3, 7, 4},
        DecodeCase{"item3_hex_0C", 25, "0C", 3, 7, 11},
        // 00 is the choice -1: held as the programmer gives it, not left at the earlier one.
        DecodeCase{"item3_00_is_choice_minus_1", 25, "00", 3, 7, -1},
        DecodeCase{"item3_not_hex_kept", 25, "0G", 3, 7, 7},
        // Items 4 to 16 are read back as decimal numbers.
        DecodeCase{"item12_decimal_12", 31, "12", 12, 0, 12},
        DecodeCase{"item16_at_13", 13, "07", 16, 0, 7},
        DecodeCase{"item9_at_21", 21, "02", 9, 0, 2},
        DecodeCase{"item10_at_23", 23, "03", 10, 0, 3},
        DecodeCase{"item14_at_33", 33, "04", 14, 0, 4},
        DecodeCase{"item11_at_35", 35, "05", 11, 0, 5},
        DecodeCase{"item13_at_41", 41, "06", 13, 0, 6},
        DecodeCase{"item15_at_43", 43, "01", 15, 0, 1},
        DecodeCase{"item4_at_55", 55, "99", 4, 0, 99}, DecodeCase{"item5_at_57", 57, "08", 5, 0, 8},
        DecodeCase{"item6_at_59", 59, "09", 6, 0, 9}, DecodeCase{"item7_at_61", 61, "10", 7, 0, 10},
        DecodeCase{"item8_at_63", 63, "02", 8, 0, 2},
        // A field with a hex letter is no decimal number: read as the hex it was written as.
        DecodeCase{"item12_hex_letter_1A", 31, "1A", 12, 0, 26},
        DecodeCase{"item12_hex_letter_0F", 31, "0F", 12, 0, 15},
        // A field that is not two hex digits carries no choice.
        DecodeCase{"item12_garbage", 31, "Z1", 12, 4, 4},
        DecodeCase{"item12_lower_case", 31, "0a", 12, 4, 4}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SettingsSetupRecord, RateCodeSetsTheBaudIndexToo) {
    SetupState setup;
    SerialSettings serial;
    setup.record = recordWith({{5, "0B"}});
    parseSetupRecord(setup, serial);
    EXPECT_EQ(serial.baud_index, 5);

    serial.baud_index = 2;
    setup.record = recordWith({{5, "0A"}});
    parseSetupRecord(setup, serial);
    EXPECT_EQ(serial.baud_index, 2);
    EXPECT_EQ(setup.setup_choices[2], 5);
}

TEST(SettingsSetupRecord, ItemsOneAndSeventeenToNineteenAreNotRead) {
    SetupState setup;
    SerialSettings serial;
    setup.setup_choices[1] = 2;
    setup.setup_choices[17] = 1;
    setup.setup_choices[18] = 2;
    setup.setup_choices[19] = 1;
    setup.record = std::string(64, '1');
    parseSetupRecord(setup, serial);
    EXPECT_EQ(setup.setup_choices[1], 2);
    EXPECT_EQ(setup.setup_choices[17], 1);
    EXPECT_EQ(setup.setup_choices[18], 2);
    EXPECT_EQ(setup.setup_choices[19], 1);
}

TEST(SettingsSetupRecord, AShortRecordIsReadWithoutFault) {
    SetupState setup;
    SerialSettings serial;
    setup.setup_choices[8] = 3;
    setup.record = "000B";  // positions 5-6 and every item field are missing
    parseSetupRecord(setup, serial);
    EXPECT_EQ(setup.setup_choices[8], 3);
    EXPECT_EQ(serial.baud_index, kDefaultBaudIndex);
}

// A record as the programmer might deliver it: item fields 00-09, other fields arbitrary.
const std::string kReadRecord = "A501"
                                "0D"
                                "C3"
                                "7E"
                                "02"
                                "09"
                                "6B"
                                "4C"
                                "3D"
                                "01"
                                "04"
                                "02"
                                "99"
                                "88"
                                "05"
                                "05"
                                "06"
                                "77"
                                "66"
                                "07"
                                "08"
                                "55"
                                "44"
                                "33"
                                "22"
                                "11"
                                "01"
                                "02"
                                "03"
                                "04"
                                "05";

// A record as read, with one field the choices cannot reproduce, and the item changed: only
// that item's field is written, the odd field goes back as it came.
TEST(SettingsSetupRecord, StoringOneChoiceChangesOnlyItsPositions) {
    ASSERT_EQ(kReadRecord.size(), 64u);
    struct Case {
        const char* name;
        int odd_position;
        const char* odd_field;  // what the programmer holds there
        int item;               // the item changed, to choice 3
        int item_position;
    };
    const std::vector<Case> cases = {
        {"Item12", 25, "01", 12, 31},
        // 00 at item 3 (its choice -1) must not come back as 01.
        {"Item3HoldsZero", 25, "00", 12, 31},
        // Read as the decimal 12, it would be written as the hex 0C.
        {"DecimalTwelve", 55, "12", 12, 31},
        {"NotADigit", 57, "G1", 9, 21},
        // The format field as a recall left it, not as the format in force says.
        {"FormatOfARecall", 3, "00", 16, 13},
        {"RateAsRead", 5, "0A", 3, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupState setup;
        SerialSettings serial;
        serial.format = SerialFormat::Motorola;
        setup.setup_choices[1] = 1;
        setup.record = recordWith({{c.odd_position, c.odd_field}}, kReadRecord);
        const std::string as_read = setup.record;
        parseSetupRecord(setup, serial);

        setup.setup_choices[static_cast<std::size_t>(c.item)] = c.item == 3 ? 2 : 3;
        storeSetupChoice(setup, serial, c.item);
        EXPECT_EQ(setup.record, recordWith({{c.item_position, "03"}}, as_read));
    }
}

struct StoreCase {
    const char* name;
    int format;  // serial format in force
    int item;
    int choice;
    int changed;  // the item whose choice is stored
    int position;
    const char* written;
};

class SettingsSetupRecordStore : public ::testing::TestWithParam<StoreCase> {};

TEST_P(SettingsSetupRecordStore, WritesTheFieldOfTheItem) {
    const StoreCase& c = GetParam();
    SetupState setup;
    SerialSettings serial;
    serial.format = *formatOfNumber(c.format);
    setup.setup_choices[1] = c.format - 1;
    setup.setup_choices[c.item] = c.choice;
    setup.record = recordWith({{5, "0D"}});
    storeSetupChoice(setup, serial, c.changed);
    EXPECT_EQ(setup.record.substr(c.position - 1, 2), c.written);
    EXPECT_EQ(setup.record.size(), 64u);
}

INSTANTIATE_TEST_SUITE_P(
    Items, SettingsSetupRecordStore,
    ::testing::Values(StoreCase{"intel_hex_is_00", 1, 1, 0, 1, 3, "00"},
                      StoreCase{"motorola_is_01", 2, 1, 1, 1, 3, "01"},
                      StoreCase{"binary_is_03_never_02", 3, 1, 2, 1, 3, "03"},
                      StoreCase{"item3_choice0_is_01", 1, 3, 0, 3, 25, "01"},
                      StoreCase{"item3_choice_minus1_is_00", 1, 3, -1, 3, 25, "00"},
                      StoreCase{"item3_choice25_is_1A", 1, 3, 25, 3, 25, "1A"},
                      StoreCase{"item12_choice3", 1, 12, 3, 12, 31, "03"},
                      StoreCase{"item4_choice26_in_hex", 1, 4, 26, 4, 55, "1A"},
                      StoreCase{"item15", 1, 15, 2, 15, 43, "02"},
                      StoreCase{"item8", 1, 8, 1, 8, 63, "01"},
                      StoreCase{"baud_index0_code_02", 1, 2, 0, 2, 5, "02"},
                      StoreCase{"baud_index5_code_0B", 1, 2, 5, 2, 5, "0B"},
                      StoreCase{"baud_kept_when_another_item_changes", 1, 2, 0, 12, 5, "0D"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orbi

#include "records/setup_record.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "records/hex.h"
#include "records/serial_formats.h"
#include "records/serial_settings.h"

namespace orbi {

namespace {

constexpr int kFormatPosition = 3;  // item 1
constexpr int kBaudPosition = 5;    // item 2
constexpr int kItem3Position = 25;  // item 3, kept as choice + 1

struct ItemField {
    int item;
    int position;  // first of the field's two characters, counted from 1
};

// Items 4 to 16: written as their choice in two hex digits, read back as a decimal number.
constexpr std::array<ItemField, 13> kPlainItems{{
    {16, 13},
    {9, 21},
    {10, 23},
    {12, 31},
    {14, 33},
    {11, 35},
    {13, 41},
    {15, 43},
    {4, 55},
    {5, 57},
    {6, 59},
    {7, 61},
    {8, 63},
}};

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The two characters of the field at `position`; shorter when the record is short.
std::string_view field(const std::string& record, int position) {
    auto first = static_cast<std::size_t>(position - 1);
    if (first >= record.size()) return {};
    return std::string_view(record).substr(first, 2);
}

bool isHexField(std::string_view f) {
    return f.size() == 2 && isHexDigit(f[0]) && isHexDigit(f[1]);
}

// Items 4 to 16 are written in hex but read back as decimal; the two agree for choices 0
// to 9. A field holding a hex letter cannot be a decimal number, so it is read as the hex
// number it was written as. A field that is not two hex digits carries no choice.
std::optional<int> plainChoice(std::string_view f) {
    if (!isHexField(f)) return std::nullopt;
    if (isDecimalDigit(f[0]) && isDecimalDigit(f[1])) return (f[0] - '0') * 10 + (f[1] - '0');
    return static_cast<int>(parseHex(f).value);
}

void putField(std::string& record, int position, int value) {
    record.replace(static_cast<std::size_t>(position - 1), 2,
                   hexDigits(static_cast<std::uint32_t>(value), 2));
}

}  // namespace

void parseSetupRecord(SetupState& setup, SerialSettings& serial) {
    auto& choices = setup.setup_choices;
    const std::string& record = setup.record;

    if (auto rate = field(record, kBaudPosition); isHexField(rate)) {
        if (auto index = baudIndexOfRecordCode(static_cast<int>(parseHex(rate).value))) {
            choices[2] = *index;
            serial.baud_index = *index;
        }
    }

    // Item 3 is kept as choice + 1. A field of 00 is the choice -1, held as the programmer
    // gives it: the menu shows it as 0 and a record written back keeps 00 there. A field that
    // is not hex carries no choice.
    if (auto f = field(record, kItem3Position); isHexField(f))
        choices[3] = static_cast<int>(parseHex(f).value) - 1;

    for (const auto& item : kPlainItems) {
        if (auto choice = plainChoice(field(record, item.position))) choices[item.item] = *choice;
    }
}

void storeSetupChoice(SetupState& setup, const SerialSettings& serial, int item) {
    const auto& choices = setup.setup_choices;
    std::string& record = setup.record;
    if (record.size() != kSetupRecordLength) record.resize(kSetupRecordLength, '0');

    if (item == 1) {
        putField(record, kFormatPosition,
                 serial.format == SerialFormat::Binary ? formatRecordCode(SerialFormat::Binary)
                                                       : choices[1]);
    } else if (item == 2) {
        if (choices[2] >= 0 && choices[2] < kBaudCount)
            putField(record, kBaudPosition,
                     baudTable()[static_cast<std::size_t>(choices[2])].record_code);
    } else if (item == 3) {
        putField(record, kItem3Position, choices[3] + 1);
    } else {
        for (const auto& field_of : kPlainItems)
            if (field_of.item == item) putField(record, field_of.position, choices[item]);
    }
}

}  // namespace orbi

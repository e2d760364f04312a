#pragma once
// The programmer's setup in two forms: its 64-character record, as read from and written to
// the programmer, and the nineteen current choices the program consults.

#include <array>
#include <cstddef>
#include <string>

namespace orbi {

struct SerialSettings;

constexpr int kSetupItems = 19;
// Characters of the setup record: 32 fields of two.
constexpr std::size_t kSetupRecordLength = 64;

struct SetupState {
    std::array<int, kSetupItems + 1> setup_choices{};  // items 1-19, 0-based choice; [0] unused
    std::string record = std::string(kSetupRecordLength, '0');  // SetupRecord
};

// Items 2 to 16 from the record (item 2 also sets baud_index).
void parseSetupRecord(SetupState& setup, SerialSettings& serial);
// The choice of `item` (1 to 16) into its field of the record: item 1 as the serial format in
// force (03 for BINARY), item 2 as the rate code of its baud index, item 3 as choice + 1, the
// others as their choice. Every other field goes back as it was read, whatever it holds (00
// at positions 25-26, a decimal 12, a character that is no digit), so that changing one item
// changes nothing else the programmer holds. Items 17 to 19 have no field.
void storeSetupChoice(SetupState& setup, const SerialSettings& serial, int item);

}  // namespace orbi

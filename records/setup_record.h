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
    std::array<int, kSetupItems + 1> setup_choices{};   // items 1-19, 0-based choice; [0] unused
    std::string record = std::string(kSetupRecordLength, '0');   // SetupRecord
};

// Items 2 to 16 from the record (item 2 also sets baud_index).
void parseSetupRecord(SetupState& setup, SerialSettings& serial);
// Items 1 and 3 to 16 into the record; item 2 too when baud_too.
void storeSetupChoices(SetupState& setup, const SerialSettings& serial, bool baud_too);
// The mode command of item 17, 18 or 19 for choice 1-3 ("0]" .. "8]").
std::string modeCommand(int item, int choice);

}  // namespace orbi

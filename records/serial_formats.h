#pragma once
// The three serial transfer formats. Each row is the name, a blank and the code letter;
// the name is shown with its trailing blank, and the programmer selects the format with
// the code letter followed by "A".

#include <array>
#include <string>

namespace orbi {

constexpr int kSerialFormatCount = 3;
constexpr int kBinaryFormat = 3;   // raw bytes; 1 is INTEL-HEX, 2 MOTOROLA
inline const std::array<std::string, kSerialFormatCount>& serialFormatTable() {
    static const std::array<std::string, kSerialFormatCount> table{"INTEL-HEX D", "MOTOROLA C",
                                                                   "BINARY 1"};
    return table;
}
// "INTEL-HEX " for 1 (the row less its code letter).
inline std::string formatName(int number) {
    const std::string& row = serialFormatTable().at(number - 1);
    return row.substr(0, row.size() - 1);
}
// "DA" for 1, "CA" for 2, "1A" for 3.
inline std::string formatCommand(int number) {
    return std::string(1, serialFormatTable().at(number - 1).back()) + "A";
}

}  // namespace orbi

#pragma once
// The three serial transfer formats. Each row is the name, a blank and the code letter;
// the name is shown with its trailing blank, and the programmer selects the format by the
// code letter (the line itself is the link's: formatLine).

#include <array>
#include <optional>
#include <string>

namespace orbi {

// The values are the formats' numbers as OBFORMAT.TXT, its question and the defaults screen
// hold them.
enum class SerialFormat { IntelHex = 1, Motorola = 2, Binary = 3 };  // BINARY: raw bytes

constexpr int kSerialFormatCount = 3;
constexpr std::array<SerialFormat, kSerialFormatCount> kSerialFormats{SerialFormat::IntelHex,
                                                                      SerialFormat::Motorola,
                                                                      SerialFormat::Binary};

// 1 for INTEL-HEX, 2 MOTOROLA, 3 BINARY.
constexpr int formatNumber(SerialFormat format) { return static_cast<int>(format); }
// The format of number 1 to 3; none for another number.
constexpr std::optional<SerialFormat> formatOfNumber(int number) {
    if (number < 1 || number > kSerialFormatCount) return std::nullopt;
    return kSerialFormats[static_cast<std::size_t>(number - 1)];
}
// The format's code in positions 3-4 of the setup record: 00 INTEL-HEX, 01 MOTOROLA, 03 BINARY.
constexpr int formatRecordCode(SerialFormat format) {
    return format == SerialFormat::Binary ? 3 : formatNumber(format) - 1;
}

inline const std::array<std::string, kSerialFormatCount>& serialFormatTable() {
    static const std::array<std::string, kSerialFormatCount> table{"INTEL-HEX D", "MOTOROLA C",
                                                                   "BINARY 1"};
    return table;
}
// "INTEL-HEX " for INTEL-HEX (the row less its code letter).
inline std::string formatName(SerialFormat format) {
    const std::string& row =
        serialFormatTable().at(static_cast<std::size_t>(formatNumber(format) - 1));
    return row.substr(0, row.size() - 1);
}
// 'D' for INTEL-HEX, 'C' for MOTOROLA, '1' for BINARY.
inline char formatCodeLetter(SerialFormat format) {
    return serialFormatTable().at(static_cast<std::size_t>(formatNumber(format) - 1)).back();
}

}  // namespace orbi

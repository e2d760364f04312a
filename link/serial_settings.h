#pragma once
// The serial line's settings: port names, the baud-rate table and the transfer format.

#include <array>
#include <optional>
#include <string>

namespace orbi {

struct BaudRate {
    int rate;
    const char* option_text;   // "9600,N,8,,CS,DS"
    const char* menu_text;     // "9600 "
    int record_code;           // code in the setup record, written as two hex digits
};

constexpr int kBaudCount = 7;
constexpr int kDefaultBaudIndex = 6;   // 9600
const std::array<BaudRate, kBaudCount>& baudTable();
// The index of a setup-record rate code, if it is one of the table.
std::optional<int> baudIndexOfRecordCode(int code);

struct SerialSettings {
    std::string primary_port = "COM1:";
    std::string alternate_port = "com2:";
    int baud_index = kDefaultBaudIndex;
    int format = 1;                     // 1 INTEL-HEX, 2 MOTOROLA, 3 BINARY
    std::string format_command = "DA";
};

}  // namespace orbi

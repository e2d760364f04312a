#pragma once
// The serial line's settings: port names, the baud-rate table and the transfer format.

#include <array>
#include <optional>
#include <string>

#include "records/serial_formats.h"

namespace orbi {

struct BaudRate {
    int rate;
    const char* option_text;  // "9600,N,8,,CS,DS"
    const char* menu_text;    // "9600 "
    int record_code;          // code in the setup record, written as two hex digits
};

constexpr int kBaudCount = 7;
constexpr int kDefaultBaudIndex = 6;  // 9600
inline const std::array<BaudRate, kBaudCount>& baudTable() {
    // The option text opens the port: rate, no parity, 8 data bits, default (one) stop bit,
    // CTS and DSR not waited for. The record code is the rate's code in characters 5-6 of
    // the programmer's setup record.
    static const std::array<BaudRate, kBaudCount> table{{
        {110, "110,N,8,,CS,DS", "110 ", 0x02},
        {300, "300,N,8,,CS,DS", "300 ", 0x05},
        {600, "600,N,8,,CS,DS", "600 ", 0x06},
        {1200, "1200,N,8,,CS,DS", "1200 ", 0x07},
        {2400, "2400,N,8,,CS,DS", "2400 ", 0x09},
        {4800, "4800,N,8,,CS,DS", "4800 ", 0x0B},
        {9600, "9600,N,8,,CS,DS", "9600 ", 0x0D},
    }};
    return table;
}

// The index of a setup-record rate code, if it is one of the table.
inline std::optional<int> baudIndexOfRecordCode(int code) {
    const auto& table = baudTable();
    for (int i = 0; i < kBaudCount; ++i)
        if (table[static_cast<std::size_t>(i)].record_code == code) return i;
    return std::nullopt;
}

struct SerialSettings {
    std::string primary_port = "COM1:";
    std::string alternate_port = "com2:";
    int baud_index = kDefaultBaudIndex;
    SerialFormat format = SerialFormat::IntelHex;
};

}  // namespace orbi

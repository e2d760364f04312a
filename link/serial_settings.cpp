#include "link/serial_settings.h"

namespace orbi {

const std::array<BaudRate, kBaudCount>& baudTable() {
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

std::optional<int> baudIndexOfRecordCode(int code) {
    const auto& table = baudTable();
    for (int i = 0; i < kBaudCount; ++i)
        if (table[static_cast<std::size_t>(i)].record_code == code) return i;
    return std::nullopt;
}

}  // namespace orbi

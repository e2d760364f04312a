#pragma once
// The device types the simulated programmer knows, by their four-character codes. The same
// codes appear in the sample device library data/DEVICE.743 (which also lists one code the
// programmer refuses).

#include <cstdint>
#include <string_view>
#include <vector>

namespace orbi {

struct SimDeviceType {
    std::string_view code;  // four upper-case hex digits, as sent with "@"
    std::string_view name;  // type name as in the device library
    std::uint32_t words;    // size in words
    int width;              // data width in bits: 8 or 16
    bool erased_ff;         // erased words read all ones (else all zeros)
    bool eeprom;            // electrically erasable: EEPROM ERASE and EEPROM TEST apply
};

// The whole table, built once.
const std::vector<SimDeviceType>& simDeviceTable();
// The type of `code` (compared exactly), or nullptr.
const SimDeviceType* findSimDevice(std::string_view code);

}  // namespace orbi

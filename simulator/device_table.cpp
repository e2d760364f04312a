/*
 * Keeps a fixed list of device types and finds one by scanning it for a code. The list is built on
 * first use, is never altered and lasts until the program ends, so callers may hold on to the
 * references and pointers they get.
 */
#include "simulator/device_table.h"

namespace orbi {

// A local static is initialised once, on the first call, so the table is ready even for code that
// runs before main. Sizes count words, not bytes: 110C and 210C both have 0x8000 words, which is
// 32 KB at 8 bits and 64 KB at 16.
const std::vector<SimDeviceType>& simDeviceTable() {
    static const std::vector<SimDeviceType> table = {
        // UV-erasable, 8 bits
        {"1108", "EP16-8", 0x800, 8, true, false},
        {"1109", "EP32-8", 0x1000, 8, true, false},
        {"110A", "EP64-8", 0x2000, 8, true, false},
        {"110B", "EP128-8", 0x4000, 8, true, false},
        {"110C", "EP256-8", 0x8000, 8, true, false},
        {"110D", "EP512-8", 0x10000, 8, true, false},
        {"110E", "EP010-8", 0x20000, 8, true, false},
        {"110F", "EP020-8", 0x40000, 8, true, false},
        {"1110", "EP040-8", 0x80000, 8, true, false},
        {"1111", "EP080-8", 0x100000, 8, true, false},
        // UV-erasable, low-power process, 8 bits
        {"1208", "EC16-8", 0x800, 8, true, false},
        {"1209", "EC32-8", 0x1000, 8, true, false},
        {"120A", "EC64-8", 0x2000, 8, true, false},
        {"120B", "EC128-8", 0x4000, 8, true, false},
        {"120C", "EC256-8", 0x8000, 8, true, false},
        {"120D", "EC512-8", 0x10000, 8, true, false},
        {"120E", "EC010-8", 0x20000, 8, true, false},
        {"120F", "EC020-8", 0x40000, 8, true, false},
        {"1210", "EC040-8", 0x80000, 8, true, false},
        {"1211", "EC080-8", 0x100000, 8, true, false},
        // UV-erasable, 16 bits
        {"210C", "EW512-16", 0x8000, 16, true, false},
        {"210D", "EW1024-16", 0x10000, 16, true, false},
        {"210E", "EW2048-16", 0x20000, 16, true, false},
        {"210F", "EW4096-16", 0x40000, 16, true, false},
        // electrically erasable, 8 bits
        {"3108", "EE16-8", 0x800, 8, true, true},
        {"3109", "EE32-8", 0x1000, 8, true, true},
        {"310A", "EE64-8", 0x2000, 8, true, true},
        {"310B", "EE128-8", 0x4000, 8, true, true},
        {"310C", "EE256-8", 0x8000, 8, true, true},
        {"310D", "EE512-8", 0x10000, 8, true, true},
        // fuse PROMs: erased words read zero
        {"4105", "BP512-8", 0x200, 8, false, false},
        {"4106", "BP1K-8", 0x400, 8, false, false},
        {"4107", "BP2K-8", 0x800, 8, false, false},
        // block-erasable, 8 bits
        {"510E", "FL010-8", 0x20000, 8, true, true},
        {"510F", "FL020-8", 0x40000, 8, true, true},
        {"5110", "FL040-8", 0x80000, 8, true, true},
    };
    return table;
}

// Letter case counts, so "110a" does not find "110A". Codes should stay unique, as the first match
// wins.
const SimDeviceType* findSimDevice(std::string_view code) {
    // Binding by reference makes &d the address of the table's own row; a copy would leave the
    // caller with a dangling pointer.
    for (const auto& d : simDeviceTable())
        if (d.code == code) return &d;
    return nullptr;
}

}  // namespace orbi

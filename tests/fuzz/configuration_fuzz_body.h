/*
 * Each input is played as a series of steps: an operation byte, a length byte, then the reply's
 * text. After each parser runs, the fields tied to it are checked, and the first broken rule
 * returns false. The configuration, setup record and serial settings last for the whole series, so
 * a later reply is parsed over what earlier ones left behind.
 */
#pragma once
// One fuzz run of the configuration's reply parsers ("G", "[", "u", "M", "R", "j" and the
// setup record taken from it): arbitrary replies, with or without a terminator, in any
// order, must leave the configuration's fields in the shapes the screens and the parameter
// checks rely on.

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/configuration.h"
#include "records/hex.h"
#include "records/programmer_config.h"
#include "records/serial_settings.h"
#include "records/setup_record.h"
#include "tests/fuzz/fuzz_input.h"

namespace orbi {

inline bool printableText(const std::string& t, std::size_t longest) {
    if (t.size() > longest) return false;
    for (char c : t)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

// Lower-case digits fail. Empty text passes, so a caller that needs a length must check it
// separately.
inline bool hexText(const std::string& t) {
    for (char c : t)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

inline bool runConfigurationFuzz(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    ProgrammerConfig c;
    SetupState setup;
    SerialSettings serial;
    static constexpr const char* kTerminators[] = {"", ">\r\n", "?\r\n", "F\r\n"};
    while (!in.empty()) {
        // This byte is used twice: op % 6 picks the parser, and bits 3 and 4 pick the terminator.
        // With 0x0A, 10 % 6 runs case 4 and (10 >> 3) & 3 = 1 appends ">\r\n".
        const std::uint8_t op = in.byte();
        // At most 95 bytes, fewer when the input runs short; an operation byte at the very end
        // gives an empty text.
        std::string reply(in.bytes(in.byte() % 96));
        reply += kTerminators[(op >> 3) & 3];
        switch (op % 6) {
        case 0:
            takeVersion(c, reply);
            if (!printableText(c.programmer_version, 4)) return false;
            break;
        case 1:
            takeDeviceCode(c, reply);
            if (!printableText(c.current_device_code, 4)) return false;
            break;
        case 2:
            takeSelectedSockets(c, reply);
            if (c.selected_sockets < 0 || c.selected_sockets > 0xFF) return false;
            break;
        case 3:
            takeRamTop(c, reply);
            if (c.ram_top_hex.size() > 5) return false;
            if (c.ram_size < 1 || c.ram_size > 0x100000) return false;
            // The size is the top address plus one: "7FFF" gives 0x8000, and the highest
            // five-digit top, "FFFFF", gives the limit 0x100000.
            if (c.ram_size != static_cast<std::int32_t>(parseHex(c.ram_top_hex).value + 1))
                return false;
            if (c.ram_size_hex != formatHex5(static_cast<std::uint32_t>(c.ram_size))) return false;
            break;
        case 4:
            takeDeviceInfo(c, reply);
            if (!c.device_info_read) return false;
            if (!c.default_length.empty() &&
                (c.default_length.size() != 5 || !hexText(c.default_length)))
                return false;
            if (!printableText(c.data_width_text, 96)) return false;
            // Width "8" needs shift 0 and any other text shift 1; with an empty width the shift is
            // not checked.
            if (!c.data_width_text.empty() && c.word_shift != (c.data_width_text == "8" ? 0 : 1))
                return false;
            if (!((c.erased_value == 255 && c.erased_text == "FF") ||
                  (c.erased_value == 0 && (c.erased_text == "00" || c.erased_text.empty()))))
                return false;
            break;
        default:
            takeSetupRecord(setup.record, reply);
            // The record must hold 64 characters however short or long the reply was, and this is
            // checked before it is parsed.
            if (setup.record.size() != 64) return false;
            parseSetupRecord(setup, serial);
            if (serial.baud_index < 0 || serial.baud_index >= kBaudCount) return false;
            if (setup.setup_choices[2] < 0 || setup.setup_choices[2] >= kBaudCount) return false;
            // Item 3 is kept as choice + 1, so 00 there is the choice -1.
            if (setup.setup_choices[3] < -1 || setup.setup_choices[3] > 0xFE) return false;
            for (int item = 4; item <= 16; ++item)
                if (setup.setup_choices[static_cast<std::size_t>(item)] < 0 ||
                    setup.setup_choices[static_cast<std::size_t>(item)] > 0xFF)
                    return false;
            break;
        }
    }
    return true;
}

}  // namespace orbi

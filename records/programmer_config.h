#pragma once
// The program's copy of what the programmer last reported about itself and its device.

#include <cstdint>
#include <string>

namespace orbi {

struct ProgrammerConfig {
    std::string programmer_version;
    std::string current_device_code;
    int selected_sockets = 0;  // bit 0 = socket 1
    std::string ram_top_hex;
    std::int32_t ram_size = 0;
    std::string ram_size_hex;
    bool device_info_read = false;
    std::int32_t device_size = 0;  // words
    std::string default_length;    // five hex digits
    std::string data_width_text;
    int word_shift = 0;  // 1: two bytes of RAM per device word
    int erased_value = 0;
    std::string erased_text;
    bool adapter_message_shown = false;
};

}  // namespace orbi

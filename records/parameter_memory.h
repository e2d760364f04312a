#pragma once
// The remembered parameters of the console and the numeric view of the current RAM block.

#include <cstdint>
#include <optional>
#include <string>

namespace orbi {

struct ProgrammerConfig;

struct ParameterMemory {
    std::string ram_init = "00000";
    std::string length = "00000";
    std::string dvc_init = "00000";
    std::string up_limit = "00000";
    std::string init_adr = "00000";
    std::string file_name;
    std::optional<int> last_command_index;  // none before the first command that ran
};

struct RamBlock {
    std::int32_t start_address = 0;
    std::int32_t word_count = 0;
    std::int32_t end_address = 0;  // after the block, reduced once by ram_size
    std::int32_t byte_count = 0;   // clipped to the room above start_address
    std::string byte_count_hex = "00000";
};

// RamBlock from the remembered ram_init and length, the RAM size and the device width.
RamBlock computeRamBlock(const ParameterMemory& m, const ProgrammerConfig& c);

// 1 for an 8-bit device, 2 for a 16-bit one.
int bytesPerWord(const ProgrammerConfig& c);

}  // namespace orbi

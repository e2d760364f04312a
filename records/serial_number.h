#pragma once
// Serial numbers stamped into each part of a production run: the field named by
// "--serial ADDRESS:BYTES:FORMAT", the bytes a number takes in it, and where the field lies
// in the device and in the user RAM.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbi {

struct ProgrammerConfig;
struct SetupState;

// How a number is written into its field.
enum class SerialNumberFormat {
    LittleEndian,  // "le": binary, least significant byte first
    BigEndian,     // "be": binary, most significant byte first
    Decimal,       // "dec": ASCII decimal digits, zero-padded to the field's size
    Hex,           // "hex": ASCII upper-case hexadecimal digits, zero-padded
};

struct SerialField {
    std::uint32_t address = 0;  // device address (in device words) of the field's first byte
    int bytes = 0;              // the field's size in bytes, 1 to kMaxSerialBytes
    SerialNumberFormat format = SerialNumberFormat::LittleEndian;
};

constexpr int kMaxSerialBytes = 16;

// The field of the text of --serial, or nullopt with what is wrong with it in `why` (a
// sentence without the option's name).
std::optional<SerialField> parseSerialField(std::string_view text, std::string& why);

// The field as --serial names it: "7FF0:4:le".
std::string serialFieldText(const SerialField& field);

// The bytes of `number` in the field, in the order they lie in the device; nullopt when the
// number does not fit (more digits than the field has bytes, or a binary value of more
// bytes).
std::optional<std::vector<std::uint8_t>> serialBytes(const SerialField& field,
                                                     std::uint64_t number);

// The bytes as upper-case hexadecimal digits, two a byte ("D2040000").
std::string serialBytesText(const std::vector<std::uint8_t>& bytes);

// Where the field lies, as the device operations use the RAM: the image of the device's
// whole content from RAM address 0 (device word w at RAM address w x bytes per word); with
// setup item 15 at its first choice one such block per socket, socket after socket (as a
// device operation over the whole device takes them).
struct SerialPlacement {
    std::uint32_t device_word = 0;    // the field's first device word (ADDRESS)
    std::uint32_t words = 0;          // device words the field covers
    std::uint32_t ram_bytes = 0;      // RAM bytes of those words
    std::uint32_t image_address = 0;  // RAM address of the field in socket 1's image
    std::uint32_t socket_stride = 0;  // RAM bytes from one socket's image to the next's; 0
                                      // when every socket takes the same block
};

// The placement of the field on the device `config` describes under `setup`, or nullopt with
// the reason in `why`: a field that does not end inside the device, or whose bytes do not lie
// inside the user RAM.
std::optional<SerialPlacement> placeSerialField(const SerialField& field,
                                                const ProgrammerConfig& config,
                                                const SetupState& setup, std::string& why);

// The RAM address of the field's bytes for socket 1 to 4.
std::uint32_t serialRamAddress(const SerialPlacement& p, int socket);
// The RAM start address to send for a device operation over the field alone with only
// `socket` selected: the programmer takes that socket's block `ram_bytes` after the one
// before when every socket has its own block, so the start lies that far before the field.
std::uint32_t serialOperationStart(const SerialPlacement& p, int socket);

}  // namespace orbi

/*
 * Turns the text of a serial field into numbers, encodes a serial number into the field's bytes
 * and works out where those bytes lie in the device and the user RAM. parseSerialField yields the
 * field that serialBytes and placeSerialField take; the placement then feeds serialRamAddress and
 * serialOperationStart. Nothing is kept between calls. A refusal is nullopt, and the parser and
 * the placement then also fill `why`, which they leave alone on success.
 */
#include "records/serial_number.h"

#include <algorithm>
#include <charconv>

#include "records/hex.h"
#include "records/parameter_memory.h"
#include "records/programmer_config.h"
#include "records/setup_record.h"

namespace orbi {

namespace {

constexpr int kBlockFactorItem = 15;  // setup item at its first choice: a RAM block per socket

struct FormatName {
    std::string_view name;
    SerialNumberFormat format;
};
constexpr FormatName kFormatNames[] = {
    {"le", SerialNumberFormat::LittleEndian},
    {"be", SerialNumberFormat::BigEndian},
    {"dec", SerialNumberFormat::Decimal},
    {"hex", SerialNumberFormat::Hex},
};

bool allOf(std::string_view s, bool (*good)(char)) {
    return !s.empty() && std::all_of(s.begin(), s.end(), good);
}
bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// `number` in `base` with at least `width` digits.
std::string digitsOf(std::uint64_t number, int base, std::size_t width) {
    std::string text;
    // The loop runs at least once, so 0 gives one digit. Digits come out lowest first, so the
    // padding goes at the end before the reversal: 1234 in base 10 with width 6 goes "4321",
    // "432100", "001234". A longer number is not cut, which is how serialBytes sees that it does
    // not fit.
    do {
        text.push_back("0123456789ABCDEF"[number % static_cast<unsigned>(base)]);
        number /= static_cast<unsigned>(base);
    } while (number != 0);
    if (text.size() < width) text.append(width - text.size(), '0');
    std::reverse(text.begin(), text.end());
    return text;
}

}  // namespace

std::optional<SerialField> parseSerialField(std::string_view text, std::string& why) {
    const std::size_t first = text.find(':');
    // A missing first colon is passed on as npos, because npos + 1 would wrap to 0 and search from
    // the start again.
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos) {
        why = "the field is ADDRESS:BYTES:FORMAT, not \"" + std::string(text) + "\"";
        return std::nullopt;
    }
    const std::string_view address = text.substr(0, first);
    const std::string_view bytes = text.substr(first + 1, second - first - 1);
    const std::string_view format = text.substr(second + 1);
    SerialField field;
    // At most 8 digits, leading zeros included, fit 32 bits, so the conversion below needs no
    // check of its result.
    if (!allOf(address, isHexDigit) || address.size() > 8) {
        why = "ADDRESS is 1 to 8 hexadecimal digits, not \"" + std::string(address) + "\"";
        return std::nullopt;
    }
    std::from_chars(address.data(), address.data() + address.size(), field.address, 16);
    // The digit test comes first because from_chars would take a minus sign for an int. "04"
    // passes as 4; "0" and "17" fail the range.
    if (!allOf(bytes, isDigit) || bytes.size() > 2 ||
        std::from_chars(bytes.data(), bytes.data() + bytes.size(), field.bytes).ec != std::errc() ||
        field.bytes < 1 || field.bytes > kMaxSerialBytes) {
        why = "BYTES is a whole number from 1 to " + std::to_string(kMaxSerialBytes) + ", not \"" +
              std::string(bytes) + "\"";
        return std::nullopt;
    }
    const auto named = std::find_if(std::begin(kFormatNames), std::end(kFormatNames),
                                    [&](const FormatName& f) { return f.name == format; });
    if (named == std::end(kFormatNames)) {
        why = "FORMAT is one of le, be, dec, hex, not \"" + std::string(format) + "\"";
        return std::nullopt;
    }
    field.format = named->format;
    return field;
}

std::string serialFieldText(const SerialField& field) {
    // The result is used without a test for the end, so a new format needs a row in kFormatNames.
    const auto named = std::find_if(std::begin(kFormatNames), std::end(kFormatNames),
                                    [&](const FormatName& f) { return f.format == field.format; });
    return plainHex(field.address) + ":" + std::to_string(field.bytes) + ":" +
           std::string(named->name);
}

std::optional<std::vector<std::uint8_t>> serialBytes(const SerialField& field,
                                                     std::uint64_t number) {
    const auto size = static_cast<std::size_t>(field.bytes);
    std::vector<std::uint8_t> out;
    switch (field.format) {
    case SerialNumberFormat::LittleEndian:
    case SerialNumberFormat::BigEndian: {
        for (std::size_t i = 0; i < size; ++i) {
            // The lowest byte goes first, and a field wider than the number is filled with zeros:
            // 1234 (4D2 hex) in 4 bytes gives D2 04 00 00, turned round below for big-endian.
            out.push_back(static_cast<std::uint8_t>(number & 0xFF));
            number = i < 7 ? number >> 8 : 0;
        }
        // What is left over did not fit: 256 in one byte stores 00 and leaves 1.
        if (number != 0) return std::nullopt;
        if (field.format == SerialNumberFormat::BigEndian) std::reverse(out.begin(), out.end());
        return out;
    }
    case SerialNumberFormat::Decimal:
    case SerialNumberFormat::Hex: {
        const std::string digits =
            digitsOf(number, field.format == SerialNumberFormat::Hex ? 16 : 10, size);
        if (digits.size() > size) return std::nullopt;
        return std::vector<std::uint8_t>(digits.begin(), digits.end());
    }
    }
    return std::nullopt;
}

std::string serialBytesText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t b : bytes) text += hexDigits(b, 2);
    return text;
}

std::optional<SerialPlacement> placeSerialField(const SerialField& field,
                                                const ProgrammerConfig& config,
                                                const SetupState& setup, std::string& why) {
    const auto per_word = static_cast<std::uint64_t>(bytesPerWord(config));
    // Rounded up to whole words: 5 bytes on a 16-bit device cover 3 words, so ram_bytes becomes 6,
    // more than the field itself.
    const std::uint64_t words = (static_cast<std::uint64_t>(field.bytes) + per_word - 1) / per_word;
    const auto device_words =
        static_cast<std::uint64_t>(std::max<std::int32_t>(config.device_size, 0));
    // The sum is taken in 64 bits, so an address near FFFFFFFF cannot wrap round and pass.
    if (std::uint64_t{field.address} + words > device_words) {
        why = "the serial field at device addresses " + digitsOf(field.address, 16, 5) + " to " +
              digitsOf(field.address + words - 1, 16, 5) + " does not lie inside the device (" +
              digitsOf(device_words, 16, 5) + " words)";
        return std::nullopt;
    }
    SerialPlacement p;
    p.device_word = field.address;
    p.words = static_cast<std::uint32_t>(words);
    p.ram_bytes = static_cast<std::uint32_t>(words * per_word);
    p.image_address = static_cast<std::uint32_t>(field.address * per_word);
    p.socket_stride = setup.setup_choices[kBlockFactorItem] == 0
                          ? static_cast<std::uint32_t>(device_words * per_word)
                          : 0;
    // Socket 4 has the highest block, so its end stands for the other sockets too, whichever are
    // selected. With a stride of 0 it is the shared block.
    const std::uint64_t end = std::uint64_t{serialRamAddress(p, 4)} + p.ram_bytes;
    if (end > static_cast<std::uint64_t>(std::max<std::int32_t>(config.ram_size, 0))) {
        why = "the serial field at device address " + digitsOf(field.address, 16, 5) +
              " lies beyond the user RAM (RAM address " + digitsOf(end - 1, 16, 5) + ")";
        return std::nullopt;
    }
    return p;
}

std::uint32_t serialRamAddress(const SerialPlacement& p, int socket) {
    return p.image_address + static_cast<std::uint32_t>(socket - 1) * p.socket_stride;
}

std::uint32_t serialOperationStart(const SerialPlacement& p, int socket) {
    if (p.socket_stride == 0) return p.image_address;
    // With hex values image 7FF0, stride 8000 and ram_bytes 4, socket 3's field is at 17FF0 and
    // the start is 17FE8; the programmer's two steps of 4 lead back to 17FF0. The subtraction
    // cannot go below 0, because a field inside the device is no larger than the stride.
    return serialRamAddress(p, socket) - static_cast<std::uint32_t>(socket - 1) * p.ram_bytes;
}

}  // namespace orbi

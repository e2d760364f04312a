#include "records/hex.h"

#include <algorithm>

namespace orbi {

HexValue parseHex(std::string_view text) {
    HexValue h;
    for (char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            // The digits before the bad character stand (other parts read that value); the
            // small value stays 0.
            h.ok = false;
            return h;
        }
        // Unsigned arithmetic: more than eight digits wrap instead of overflowing; callers
        // pass at most six.
        h.value = h.value * 16u + digit;
    }
    if (h.value < 32000u) h.small = static_cast<std::int16_t>(h.value);
    return h;
}

std::string hexDigits(std::uint32_t value, int width) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (width <= 0) return {};
    std::string out(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value != 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[value & 15u];
        value >>= 4;
    }
    return out;
}

std::string plainHex(std::uint32_t value) {
    const std::string digits = hexDigits(value, 8);
    return digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
}

std::string formatHex5(std::uint32_t value) {
    return plainHex(value / 65536u) + hexDigits(value % 65536u, 4);
}

}  // namespace orbi

/*
 * Turns a serial file's text into a number and back, and words the refusals; what
 * serialNumberText() writes, parseSerialNumberText() reads back as the same number.
 */
#include "platform/serial_numbers.h"

#include <limits>

namespace orbi {

std::optional<std::uint64_t> parseSerialNumberText(std::string_view text) {
    // Tested before the lone LF, which would leave the CR behind to fail as a non-digit.
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") text.remove_suffix(2);
    else if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as unsigned arithmetic would wrap silently: after
        // 1844674407370955161 a 5 still fits, a 6 does not.
        if (n > (kMax - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

std::string serialNumberText(std::uint64_t next) { return std::to_string(next) + "\n"; }

std::string serialFileMalformed(const std::string& file) {
    return "the serial file " + file +
           " does not hold the next number as decimal digits on one line";
}

std::string serialFileExhausted(const std::string& file) {
    return "the serial file " + file + " holds the last number there is; no number follows it";
}

}  // namespace orbi

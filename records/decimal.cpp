/*
 * Reads decimal text by first measuring how far the number reaches and then converting just that
 * stretch, and rounds real numbers to int, with 0 as the answer wherever no usable number results.
 */
#include "records/decimal.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace orbi {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double leadingNumber(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos) return 0.0;
    std::size_t start = i;
    if (text[i] == '+' || text[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    // Digits on either side of the point are enough, so ".5" and "5." are numbers, while "-" or
    // "." alone reads 0.
    if (digits == 0) return 0.0;
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        // The exponent counts only with a digit in it: "1E3" is 1000, but "2E+" reads as 2.
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) ++j;
            end = j;
        }
    }
    std::string_view number = text.substr(start, end - start);
    // std::from_chars accepts a minus sign but no plus sign.
    if (number.front() == '+') number.remove_prefix(1);
    double value = 0.0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec != std::errc()) return 0.0;  // out of range: no valid number either
    return value;
}

int wholeNumber(double value) {
    const double rounded = std::nearbyint(value);
    // Written as a negated range test so that NaN, which fails both comparisons, gives 0 as well.
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(rounded);
}

}  // namespace orbi

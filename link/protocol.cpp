/*
 * Turns commands and operands into the text the console sends, one stateless builder per kind of
 * line. Only rawLine appends the CR, so its result must not go through sendCommand, which would
 * add a second.
 */
#include "link/protocol.h"

#include <stdexcept>

#include "records/command_table.h"
#include "records/hex.h"

namespace orbi::protocol {

std::string valueLine(std::string_view hex, Register r) {
    return std::string(hex) + static_cast<char>(r);
}

std::string parameterLine(std::string_view hex, const ParameterType& type) {
    return std::string(hex) + type.suffix;
}

std::string operationLine(const CommandRow& row) { return std::string(1, row.programmerLetter()); }

std::string socketsLine(unsigned mask) { return hexDigits(mask, 1) + "="; }

std::string deviceLine(std::string_view code) { return std::string(code) + "@"; }

std::string formatLine(SerialFormat format) {
    return std::string(1, formatCodeLetter(format)) + "A";
}

std::string modeLine(int item, int choice) {
    // The range check keeps the sum below within 0 to 8, a single digit character; item 18 with
    // choice 3 gives 3 + 2, so "5]".
    if (item < 17 || item > 19 || choice < 1 || choice > 3) {
        throw std::out_of_range("mode command of item " + std::to_string(item) + ", choice " +
                                std::to_string(choice));
    }
    return std::string(1, static_cast<char>('0' + (item - 17) * 3 + (choice - 1))) + "]";
}

std::string rawLine(std::string_view text) { return std::string(text) + std::string(kLineEnd); }

}  // namespace orbi::protocol

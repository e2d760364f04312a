/*
 * Decides from the first line that is not empty whether a text is INTEL-HEX or MOTOROLA, then
 * holds the lines against that form and stops at the first fault. Both passes walk the text
 * through eachLine, whose callback returns false to stop and which numbers empty lines too, so a
 * fault carries the line's place in the file. The two fault functions turn the digits into bytes
 * and test the length before they index into them, then compare the count and last the checksum.
 */
#include "transfer/record_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "records/hex.h"

namespace orbi {

namespace {

constexpr char kCtrlZ = '\x1A';

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Expects a character that isHexDigit accepts. Setting bit 0x20 folds capitals onto small letters,
// so 'B' and 'b' both give 11.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// The bytes of an even run of hex digits; nullopt for anything else.
std::optional<std::vector<std::uint8_t>> bytesOf(std::string_view digits) {
    // An empty run passes and gives zero bytes; the callers' length tests catch it.
    if (digits.size() % 2 != 0 || !std::all_of(digits.begin(), digits.end(), isHexDigit))
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(
            static_cast<std::uint8_t>(digitValue(digits[i]) * 16 + digitValue(digits[i + 1])));
    return bytes;
}

std::string twoDigits(unsigned value) { return hexDigits(value & 0xFFu, 2); }

// Expects a line that is not empty, since front() needs a character; checkRecords skips the empty
// ones.
std::optional<std::string> intelFault(std::string_view record) {
    if (record.front() != ':') return "no ':' at the start of the record";
    const auto bytes = bytesOf(record.substr(1));
    if (!bytes) return "not an even number of hexadecimal digits after ':'";
    if (bytes->size() < 5) return "shorter than a record";
    // The 5 stands for the count, two address bytes, the type and the checksum: ":0100000001FE"
    // has count 1 and holds 6 bytes.
    if (bytes->size() != std::size_t{(*bytes)[0]} + 5u)
        return "byte count " + twoDigits((*bytes)[0]) + ", the record holds " +
               std::to_string(bytes->size() - 5) + " data bytes";
    if ((*bytes)[3] > 5) return "record type " + twoDigits((*bytes)[3]) + " is unknown";
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes->size(); ++i) sum += (*bytes)[i];
    // The two's complement of the sum: 02 gives FE. The outer mask turns 100 hex into 00 when the
    // sum's low byte is 0.
    const unsigned want = (0x100u - (sum & 0xFFu)) & 0xFFu;
    if (bytes->back() != want)
        return "checksum " + twoDigits(bytes->back()) + ", the record's bytes want " +
               twoDigits(want);
    return std::nullopt;
}

// S-record: 'S', the type digit, the count of the bytes after it (address, data, checksum),
// the checksum the ones' complement of the sum of the count, address and data bytes.
std::optional<std::string> motorolaFault(std::string_view record) {
    if (record.size() < 2 || record.front() != 'S' || record[1] < '0' || record[1] > '9')
        return "no 'S' and type digit at the start of the record";
    if (record[1] == '4') return "record type S4 is unknown";
    const auto bytes = bytesOf(record.substr(2));
    if (!bytes) return "not an even number of hexadecimal digits after the type";
    if (bytes->size() < 3) return "shorter than a record";
    // The count leaves only itself out: "S9030000FC" has count 3 and holds 4 bytes.
    if (bytes->size() != std::size_t{(*bytes)[0]} + 1u)
        return "byte count " + twoDigits((*bytes)[0]) + ", the record holds " +
               std::to_string(bytes->size() - 1) + " bytes after it";
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes->size(); ++i) sum += (*bytes)[i];
    // For "S9030000FC" the sum 03 gives FC; the mask drops the high bits that ~ sets.
    const unsigned want = ~sum & 0xFFu;
    if (bytes->back() != want)
        return "checksum " + twoDigits(bytes->back()) + ", the record's bytes want " +
               twoDigits(want);
    return std::nullopt;
}

// The text up to a Ctrl-Z, cut into lines with their numbers.
template <typename Each>
void eachLine(std::string_view text, Each each) {
    // Without a Ctrl-Z, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find(kCtrlZ));
    std::size_t number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        ++number;
        if (!each(number, text.substr(at, end - at))) return;
        // CR LF is one line end. Without this step the LF would count as an empty line and the
        // later numbers would run too high.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        at = end + 1;
    }
}

bool textOfRecords(std::string_view text) {
    // Bytes after the Ctrl-Z are not judged, so they cannot make the text Neither.
    text = text.substr(0, text.find(kCtrlZ));
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == '\r' || c == '\n' || c == '\t' || (c >= ' ' && c <= '~');
    });
}

}  // namespace

RecordForm recordFormOf(std::string_view text) {
    if (!textOfRecords(text)) return RecordForm::Neither;
    RecordForm form = RecordForm::Neither;
    eachLine(text, [&](std::size_t, std::string_view line) {
        if (line.empty()) return true;
        if (line.front() == ':') form = RecordForm::IntelHex;
        else if (line.size() >= 2 && line.front() == 'S' && line[1] >= '0' && line[1] <= '9')
            form = RecordForm::Motorola;
        // The first line that is not empty settles the form, even when it matches neither.
        return false;
    });
    return form;
}

std::optional<RecordFault> checkRecords(std::string_view text) {
    const RecordForm form = recordFormOf(text);
    if (form == RecordForm::Neither) return std::nullopt;
    std::optional<RecordFault> found;
    eachLine(text, [&](std::size_t number, std::string_view line) {
        if (line.empty()) return true;
        // The form stays fixed for the whole text, so an S-record inside an INTEL-HEX text is
        // reported as a line without ':'.
        const std::optional<std::string> fault =
            form == RecordForm::IntelHex ? intelFault(line) : motorolaFault(line);
        if (fault) found = RecordFault{number, *fault};
        return !found;
    });
    return found;
}

}  // namespace orbi

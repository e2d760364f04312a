/*
 * Turns a block of bytes into Intel-HEX or Motorola S-record text, and reads such text back one
 * character at a time. The encoders cut the block into pieces of up to 16 bytes and leave a line's
 * layout and checksum to intelRecord and motorolaRecord. On the way in, feed gathers characters in
 * text_ until the count field has given the full length; finishIntel or finishMotorola then checks
 * the sum and fills record_. The extended address in upper_ carries over from one Intel record to
 * the next, so a decoder must see its stream in order.
 */
#include "simulator/records.h"

#include <algorithm>

namespace orbi {

namespace {

constexpr std::size_t kRecordBytes = 16;
constexpr char kDigits[] = "0123456789ABCDEF";

// One Intel-HEX record: count, 16-bit address, type, data, two's complement checksum.
std::string intelRecord(std::uint16_t address, std::uint8_t type, const std::uint8_t* data,
                        std::size_t n) {
    std::string r =
        ":" + hexByte(static_cast<std::uint8_t>(n)) + hexText(address, 4) + hexByte(type);
    // The address enters the sum as two separate bytes. A type 04 record holding 0001 sums to 2 +
    // 0 + 0 + 4 + 0 + 1 = 7, so its checksum is F9.
    unsigned sum = static_cast<unsigned>(n) + (address >> 8) + (address & 0xFFu) + type;
    for (std::size_t i = 0; i < n; ++i) {
        r += hexByte(data[i]);
        sum += data[i];
    }
    r += hexByte(static_cast<std::uint8_t>((0x100u - (sum & 0xFFu)) & 0xFFu));
    r += "\r\n";
    return r;
}

// One S-record of `type` with an address of `address_bytes` bytes; checksum is the ones'
// complement of the sum of count, address and data.
std::string motorolaRecord(int type, int address_bytes, std::uint32_t address,
                           const std::uint8_t* data, std::size_t n) {
    // The count takes in the address, the data and the checksum byte: 16 data bytes after a 2-byte
    // address give 19, written as 13.
    const auto count = static_cast<unsigned>(n) + static_cast<unsigned>(address_bytes) + 1;
    std::string r = "S";
    r += kDigits[type];
    r += hexByte(static_cast<std::uint8_t>(count));
    r += hexText(address, address_bytes * 2);
    unsigned sum = count;
    for (int i = 0; i < address_bytes; ++i) sum += (address >> (8 * i)) & 0xFFu;
    for (std::size_t i = 0; i < n; ++i) {
        r += hexByte(data[i]);
        sum += data[i];
    }
    r += hexByte(static_cast<std::uint8_t>(~sum & 0xFFu));
    r += "\r\n";
    return r;
}

// Value of `n` hex digits at `pos`, or nullopt when one is not a hex digit.
std::optional<std::uint32_t> hexAt(const std::string& s, std::size_t pos, std::size_t n) {
    if (pos + n > s.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = hexValue(s[pos + i]);
        if (d < 0) return std::nullopt;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
}

}  // namespace

std::string hexByte(std::uint8_t b) {
    std::string s(2, '0');
    s[0] = kDigits[b >> 4];
    s[1] = kDigits[b & 0xF];
    return s;
}

// Fills from the right, so high digits that do not fit are dropped: 0x12345 in 4 digits gives
// 2345.
std::string hexText(std::uint32_t value, int digits) {
    std::string s(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return s;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string encodeIntelHex(const std::vector<std::uint8_t>& data, std::uint32_t address) {
    std::string out;
    // Starts at 0, the upper half a reader assumes until told otherwise, so a block that stays
    // below 64K gets no type 04 record.
    std::uint32_t upper = 0;
    std::size_t i = 0;
    while (i < data.size()) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(i);
        if ((at >> 16) != upper) {
            upper = at >> 16;
            const std::uint8_t ext[2] = {static_cast<std::uint8_t>(upper >> 8),
                                         static_cast<std::uint8_t>(upper & 0xFF)};
            out += intelRecord(0, 4, ext, 2);
        }
        // A record never crosses a 64K boundary.
        std::size_t n = std::min(kRecordBytes, data.size() - i);
        // At 0xFFF8 there are 8 bytes left, so the record takes 8; the next pass is at 0x10000 and
        // writes a type 04 record with 0001 first.
        n = std::min<std::size_t>(n, 0x10000u - (at & 0xFFFFu));
        out += intelRecord(static_cast<std::uint16_t>(at & 0xFFFF), 0, data.data() + i, n);
        i += n;
    }
    out += ":00000001FF\r\n";
    return out;
}

int motorolaAddressType(std::uint32_t last_address) {
    if (last_address <= 0xFFFFu) return 1;
    if (last_address <= 0xFFFFFFu) return 2;
    return 3;
}

std::string encodeMotorola(const std::vector<std::uint8_t>& data, std::uint32_t address) {
    const std::uint32_t last =
        data.empty() ? address : address + static_cast<std::uint32_t>(data.size() - 1);
    // A last address below the first means the sum wrapped past 32 bits; the widest type is taken
    // then.
    const int type = motorolaAddressType(last < address ? 0xFFFFFFFFu : last);
    const int address_bytes = type + 1;
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += kRecordBytes) {
        const std::size_t n = std::min(kRecordBytes, data.size() - i);
        out += motorolaRecord(type, address_bytes, address + static_cast<std::uint32_t>(i),
                              data.data() + i, n);
    }
    // Pairs the end record with the data type: S1 with S9, S2 with S8, S3 with S7.
    out += motorolaRecord(10 - type, address_bytes, address, nullptr, 0);
    return out;
}

RecordDecoder::Step RecordDecoder::feed(char c) {
    if (text_.empty()) {
        const bool starts = format_ == StreamFormat::IntelHex ? c == ':' : (c == 'S' || c == 's');
        if (starts) {
            text_.push_back(c);
            // Finishing a record empties text_ but leaves expected_ at the old length, so it is
            // cleared before the new count is read.
            expected_ = 0;
            return Step::More;
        }
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') return Step::More;
        return Step::Malformed;
    }
    // Only hex digits get past this test, which is why the hexAt results below and in the finish
    // methods are used unchecked.
    if (c == '\r' || c == '\n' || hexValue(c) < 0) {
        // A record broken off: what was gathered is dropped; a start character begins anew.
        text_.clear();
        const bool starts = format_ == StreamFormat::IntelHex ? c == ':' : (c == 'S' || c == 's');
        if (starts) text_.push_back(c);
        expected_ = 0;
        return Step::Malformed;
    }
    text_.push_back(c);
    if (format_ == StreamFormat::IntelHex) {
        // The 11 characters are the colon, count (2), address (4), type (2) and checksum (2); a
        // count of 10 (16 bytes) makes 43 in all.
        if (expected_ == 0 && text_.size() == 3) expected_ = 11 + 2 * *hexAt(text_, 1, 2);
        if (expected_ != 0 && text_.size() == expected_) return finishIntel();
    } else {
        // The count covers what follows it, checksum included, so only S, the type and the count
        // itself are added: 13 (19 bytes) makes 42.
        if (expected_ == 0 && text_.size() == 4) expected_ = 4 + 2 * *hexAt(text_, 2, 2);
        if (expected_ != 0 && text_.size() == expected_) return finishMotorola();
    }
    return Step::More;
}

RecordDecoder::Step RecordDecoder::finishIntel() {
    std::string t;
    // Emptying text_ first lets the next record start whatever the outcome here.
    t.swap(text_);
    const std::uint32_t n = *hexAt(t, 1, 2);
    unsigned sum = 0;
    // The checksum is summed too, so a good record comes to 0 in the low byte.
    for (std::size_t i = 1; i + 1 < t.size(); i += 2) sum += *hexAt(t, i, 2);
    if ((sum & 0xFFu) != 0) return Step::BadChecksum;
    const std::uint32_t offset = *hexAt(t, 3, 4);
    const std::uint32_t type = *hexAt(t, 7, 2);
    record_ = DecodedRecord{};
    for (std::uint32_t i = 0; i < n; ++i)
        record_.data.push_back(static_cast<std::uint8_t>(*hexAt(t, 9 + 2 * i, 2)));
    switch (type) {
    case 0:
        record_.kind = DecodedRecord::Kind::Data;
        record_.address = upper_ + offset;
        break;
    case 1: record_.kind = DecodedRecord::Kind::End; break;
    case 2:
        // A segment value moves up 4 bits, a type 04 value 16: 1000 here and 0001 there both give
        // 0x10000. With a length other than 2, upper_ stays as it was and the record still counts
        // as read.
        if (n == 2) upper_ = ((std::uint32_t{record_.data[0]} << 8) | record_.data[1]) << 4;
        break;
    case 4:
        if (n == 2) upper_ = ((std::uint32_t{record_.data[0]} << 8) | record_.data[1]) << 16;
        break;
    default: break;
    }
    return Step::Record;
}

RecordDecoder::Step RecordDecoder::finishMotorola() {
    std::string t;
    t.swap(text_);
    const int type = hexValue(t[1]);
    const std::uint32_t count = *hexAt(t, 2, 2);
    unsigned sum = 0;
    // Stops before the last pair, which is the checksum to compare with. A count of 00 leaves
    // nothing to sum and ends as BadChecksum.
    for (std::size_t i = 2; i + 2 < t.size(); i += 2) sum += *hexAt(t, i, 2);
    if ((~sum & 0xFFu) != *hexAt(t, t.size() - 2, 2)) return Step::BadChecksum;
    record_ = DecodedRecord{};
    int address_bytes = 0;
    if (type == 1 || type == 9) address_bytes = 2;
    else if (type == 2 || type == 8) address_bytes = 3;
    else if (type == 3 || type == 7) address_bytes = 4;
    else if (type == 0 || type == 5) address_bytes = 2;
    else if (type == 6) address_bytes = 3;
    else return Step::Malformed;
    // Without this test the subtraction below would wrap for a count too small to hold the address
    // and checksum.
    if (count < static_cast<std::uint32_t>(address_bytes) + 1) return Step::Malformed;
    record_.address = *hexAt(t, 4, static_cast<std::size_t>(address_bytes) * 2);
    const std::uint32_t n = count - static_cast<std::uint32_t>(address_bytes) - 1;
    const std::size_t first = 4 + static_cast<std::size_t>(address_bytes) * 2;
    for (std::uint32_t i = 0; i < n; ++i)
        record_.data.push_back(static_cast<std::uint8_t>(*hexAt(t, first + 2 * i, 2)));
    // Types 0, 5 and 6 keep the kind Other.
    if (type >= 1 && type <= 3) record_.kind = DecodedRecord::Kind::Data;
    else if (type >= 7) record_.kind = DecodedRecord::Kind::End;
    return Step::Record;
}

}  // namespace orbi

#pragma once
// Intel-HEX and Motorola S-record text as the programmer produces and accepts it on its serial
// port. Records produced here end with CR LF; records taken in may follow each other with or
// without line ends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbi {

enum class StreamFormat { IntelHex, Motorola, Binary };

// Data records of 16 bytes (and extended linear address records, type 04, whenever the upper
// 16 bits of the address change or are not zero at the start) for `data` placed at `address`,
// then the end record ":00000001FF". Every record ends with CR LF.
std::string encodeIntelHex(const std::vector<std::uint8_t>& data, std::uint32_t address);

// The Motorola record type used for a block ending at `last_address`: 1 (S1, 16-bit address)
// up to 0xFFFF, 2 (S2, 24-bit) up to 0xFFFFFF, else 3 (S3, 32-bit).
int motorolaAddressType(std::uint32_t last_address);

// S1, S2 or S3 data records of 16 bytes chosen by the block's last address, then the matching
// end record (S9, S8 or S7) carrying `address`. Every record ends with CR LF.
std::string encodeMotorola(const std::vector<std::uint8_t>& data, std::uint32_t address);

// One decoded record.
struct DecodedRecord {
    enum class Kind { Data, End, Other } kind = Kind::Other;
    std::uint32_t address = 0;  // absolute address of the first data byte
    std::vector<std::uint8_t> data;
};

// Takes a stream of records byte by byte. Line ends and blanks between records are skipped.
class RecordDecoder {
public:
    explicit RecordDecoder(StreamFormat format) : format_(format) {}

    enum class Step {
        More,         // nothing complete yet
        Record,       // record() holds a complete, checked record
        BadChecksum,  // a complete record whose checksum does not match (skipped)
        Malformed,    // a character that cannot be part of a record (skipped)
    };
    Step feed(char c);
    const DecodedRecord& record() const { return record_; }
    // True while a record has been started but not completed.
    bool inRecord() const { return !text_.empty(); }

private:
    Step finishIntel();
    Step finishMotorola();
    StreamFormat format_;
    std::string text_;          // the record so far, start character included
    std::size_t expected_ = 0;  // its full length once known, else 0
    std::uint32_t upper_ = 0;   // Intel-HEX: extended address (type 02 or 04)
    DecodedRecord record_;
};

// Two upper-case hex digits.
std::string hexByte(std::uint8_t b);
// Upper-case hex digits of `value`, zero-padded to `digits`.
std::string hexText(std::uint32_t value, int digits);
// The value of a hex digit, or -1.
int hexValue(char c);

}  // namespace orbi

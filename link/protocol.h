#pragma once
// The line protocol of the model 743 as the console speaks it: every line the console sends
// is built here, and every end of a reply is named here. A line is given without its CR to
// sendCommand, which adds it; bytes given to writeRaw go out as they are, so the lines meant
// for it (rawLine) carry their CR.
//
// What the records hold stays data: the command table's programmer letter and value
// suffixes, the serial format's code letter and the setup record; the lines are made of them
// here.

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "records/serial_formats.h"

namespace orbi {

struct CommandRow;
struct ParameterType;

namespace protocol {

// The ends of a reply: success, refused (unknown command, bad parameter), failed (the status
// word then says why).
inline constexpr std::string_view kSuccessEnd = ">\r\n";
inline constexpr std::string_view kRefusedEnd = "?\r\n";
inline constexpr std::string_view kFailedEnd = "F\r\n";
inline constexpr std::array<std::string_view, 3> kReplyEnds{kSuccessEnd, kRefusedEnd, kFailedEnd};
inline constexpr char kSuccessMark = '>';  // the first character of kSuccessEnd
// The end of a line the console sends, and of each record of a text block (CR LF).
inline constexpr std::string_view kLineEnd = "\r";
inline constexpr std::string_view kRecordEnd = "\r\n";
// The programmer takes a BINARY block ("I") as exactly its length in bytes, CRs included; a
// block that brings no byte for this long is given up, answered with kFailedEnd (the status
// word then says port data).
inline constexpr std::chrono::seconds kBinaryBlockGiveUp{3};

// The lines of one letter.
inline constexpr std::string_view kProbe = "H";           // answers only its terminator
inline constexpr std::string_view kVersion = "G";         // 4 characters
inline constexpr std::string_view kDeviceQuery = "[";     // " " + the selected device's code
inline constexpr std::string_view kSocketQuery = "u";     // the socket mask, 2 hex digits
inline constexpr std::string_view kSetupQuery = "j";      // the setup record
inline constexpr std::string_view kRamTop = "M";          // the last RAM address
inline constexpr std::string_view kDeviceGeometry = "R";  // top/width/erased flag
inline constexpr std::string_view kStatusQuery = "F";     // the status word of the last line
inline constexpr std::string_view kSaveSetup = "h";       // the setup record kept
inline constexpr std::string_view kRecallSetup = "g";     // the kept record back in force
inline constexpr std::string_view kFactorySetup = "i";    // the factory record in force
inline constexpr std::string_view kBlankCheck = "B";
inline constexpr std::string_view kOutputBlock = "O";    // the RAM block in the format
inline constexpr std::string_view kInputBlock = "I";     // the RAM block taken in the format
inline constexpr std::string_view kListing = "l";        // the RAM block as a hex listing
inline constexpr std::string_view kRecordFollows = "k";  // the setup record is the next line
inline constexpr std::array<std::string_view, 16> kLetterLines{
    kProbe,          kVersion,     kDeviceQuery, kSocketQuery,  kSetupQuery,   kRamTop,
    kDeviceGeometry, kStatusQuery, kSaveSetup,   kRecallSetup,  kFactorySetup, kBlankCheck,
    kOutputBlock,    kInputBlock,  kListing,     kRecordFollows};

// The registers a value line sets, by the suffix after its hex digits.
enum class Register : char {
    RamStart = '<',     // the RAM block's first address
    Length = ';',       // the block's length
    DeviceStart = ':',  // the device address (also an upper limit, a destination)
    FileStart = 'W',    // the first address written into a file's records
};
inline constexpr std::array<Register, 4> kRegisters{Register::RamStart, Register::Length,
                                                    Register::DeviceStart, Register::FileStart};

// "00000<" for "00000" and RamStart.
std::string valueLine(std::string_view hex, Register r);
// The value of a parameter slot with the suffix its type sends ("00100;" for a length).
std::string parameterLine(std::string_view hex, const ParameterType& type);
// The line of a command-table row: its programmer letter ("P" for PROGRAM).
std::string operationLine(const CommandRow& row);
// "F=" for the socket mask 0xF (1 to 15).
std::string socketsLine(unsigned mask);
// "110C@": the device type of that code selected.
std::string deviceLine(std::string_view code);
// "DA", "CA", "1A": the serial format put in force, by its code letter.
std::string formatLine(SerialFormat format);
// The mode command of setup item 17, 18 or 19 for choice 1-3 ("0]" .. "8]"); out_of_range
// for another item or choice.
std::string modeLine(int item, int choice);
// The bytes of a line written raw: the text and CR ("I\r").
std::string rawLine(std::string_view text);

}  // namespace protocol
}  // namespace orbi

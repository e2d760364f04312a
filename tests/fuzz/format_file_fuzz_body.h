#pragma once
// One fuzz run of the serial-format file reader: any content of OBFORMAT.TXT gives a format
// of the table, either read from the file (which then stays as it was) or asked for (the
// operator's answer, written as the file's one line); a first line within the bound that is
// one digit 1-3 between blanks is always read as it stands.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/failure.h"
#include "platform/fake/fakes.h"
#include "platform/screen.h"
#include "records/serial_formats.h"
#include "records/serial_settings.h"
#include "records/setup_record.h"
#include "settings/serial_format.h"

namespace orbi {

inline bool runFormatFileFuzz(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    TextScreen screen;
    ScriptedKeys keys;
    Keyboard keyboard(keys);
    MemoryFileSystem files;
    SerialSettings serial;
    SetupState setup;
    files.files[kSerialFormatFile] = content;
    keys.type("2\r");  // the answer, should the question come
    try {
        loadSerialFormat({files, screen, keyboard, serial, setup});
    } catch (const PlatformError&) {
        return false;  // files in memory do not fail: every content has its answer
    }
    const int number = formatNumber(serial.format);
    if (formatOfNumber(number) != serial.format) return false;
    if (setup.setup_choices[1] != number - 1) return false;
    const bool asked = keys.empty();
    if (asked && (number != 2 || files.files[kSerialFormatFile] != " 2 \r\n")) return false;
    if (!asked && files.files[kSerialFormatFile] != content) return false;

    const std::string first = content.substr(0, content.find_first_of("\r\n"));
    const auto digit = first.find_first_not_of(' ');
    if (first.size() <= InputFile::kLineLimit && digit != std::string::npos &&
        first[digit] >= '1' && first[digit] <= '3' &&
        first.find_first_not_of(' ', digit + 1) == std::string::npos &&
        (asked || number != first[digit] - '0'))
        return false;
    return true;
}

}  // namespace orbi

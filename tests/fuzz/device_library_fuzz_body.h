#pragma once
// One fuzz run of the DEVICE.743 reader: any content, with a manufacturer the first byte
// picks, opens as a library (or is refused), finds a section and reads its device types
// with every text cut to its limit and no Ctrl-Z in any text, or fails with the file's own failures
// (EndOfFile, LineTooLong) at its site.

#include <cstddef>
#include <cstdint>
#include <string>

#include "devices/device_library.h"
#include "platform/failure.h"
#include "platform/fake/fakes.h"
#include "tests/fuzz/fuzz_input.h"

namespace orbi {

inline bool runDeviceLibraryFuzz(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint8_t pick = in.byte();
    MemoryFileSystem files;
    files.files[kDeviceLibraryFile] = std::string(in.rest());
    DeviceLibrary library;
    try {
        if (!openDeviceLibrary(library, files)) return library.file == nullptr;
        if (library.title.size() > kTitleLength || library.entryCount() > kLibraryEntries)
            return false;
        // The text ends at a Ctrl-Z: none is ever part of a name or a device text.
        auto holdsCtrlZ = [](const std::string& t) { return t.find('\x1A') != std::string::npos; };
        if (holdsCtrlZ(library.title)) return false;
        for (const auto& e : library.entries)
            if (e.size() > kManufacturerLength || holdsCtrlZ(e)) return false;
        if (library.entries.empty()) return true;
        const std::string maker =
            library.entries[static_cast<std::size_t>(pick % library.entryCount())];
        findManufacturerSection(library, maker);
        if (!isMarkerLine(library.current_line)) return false;
        readDeviceTypes(library);
        if (library.section_title.size() > kSectionTitleLength ||
            library.entryCount() > kLibraryEntries)
            return false;
        for (int i = 1; i <= library.entryCount(); ++i) {
            const std::string& text = library.entries[static_cast<std::size_t>(i - 1)];
            if (text.size() > kDeviceTextLength || holdsCtrlZ(text)) return false;
            if (deviceCodeOf(library, i).size() > 4) return false;
        }
        if (!deviceCodeOf(library, 0).empty() ||
            !deviceCodeOf(library, library.entryCount() + 1).empty())
            return false;
    } catch (const PlatformError& e) {
        return (e.kind == Failure::EndOfFile || e.kind == Failure::LineTooLong) &&
               e.site == FailureSite::DeviceLibrary;
    }
    return true;
}

}  // namespace orbi

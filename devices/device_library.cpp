#include "devices/device_library.h"

#include <algorithm>
#include <cctype>

#include "platform/failure.h"

namespace orbi {

namespace {

constexpr std::string_view kMarker = "---  ";
constexpr std::size_t kDeviceLineSkip = 4;  // characters 1-4 of a device line are not read
constexpr std::size_t kCodeOffset = 15;     // the code is characters 16-19 of a device text
constexpr std::size_t kCodeLength = 4;

std::string cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, limit));
}

std::string_view from(std::string_view text, std::size_t offset) {
    return offset < text.size() ? text.substr(offset) : std::string_view();
}

// The next line; running out of lines here is the file's fault.
void readNext(DeviceLibrary& library) { library.current_line = library.file->readTextLineOrFail(); }

void skipToMarker(DeviceLibrary& library) {
    while (!isMarkerLine(library.current_line)) readNext(library);
}

}  // namespace

bool isMarkerLine(std::string_view line) { return line.substr(0, kMarker.size()) == kMarker; }

bool openDeviceLibrary(DeviceLibrary& library, FileSystem& files, InstalledSamples* samples) {
    return atSite(FailureSite::DeviceLibrary, [&] {
        closeDeviceLibrary(library);
        library.file = openWorkingOrInstalled(files, samples, kDeviceLibraryFile);
        const std::string first = library.file->readTextLineOrFail();
        if (!isMarkerLine(first)) {
            closeDeviceLibrary(library);
            return false;
        }
        library.title = cut(first, kTitleLength);
        library.entries.clear();
        for (;;) {
            readNext(library);
            if (isMarkerLine(library.current_line)) return true;
            if (library.entryCount() < kLibraryEntries)
                library.entries.push_back(cut(library.current_line, kManufacturerLength));
        }
    });
}

void findManufacturerSection(DeviceLibrary& library, std::string_view manufacturer) {
    atSite(FailureSite::DeviceLibrary, [&] {
        // The search starts at the marker that ended the manufacturer list and only moves
        // forward, so every section is found whatever the order of the sections.
        for (;;) {
            skipToMarker(library);
            const std::string_view name = from(library.current_line, kMarker.size());
            if (cut(name, kManufacturerLength) == manufacturer) return;
            readNext(library);
        }
    });
}

void readDeviceTypes(DeviceLibrary& library) {
    atSite(FailureSite::DeviceLibrary, [&] {
        library.section_title = cut(library.current_line, kSectionTitleLength);
        library.entries.clear();
        // The end of the file ends the list; a device on the file's last line is kept.
        while (auto line = library.file->readTextLine()) {
            library.current_line = std::move(*line);
            if (isMarkerLine(library.current_line)) return;
            if (library.current_line.empty()) continue;
            if (library.entryCount() < kLibraryEntries)
                library.entries.push_back(
                    cut(from(library.current_line, kDeviceLineSkip), kDeviceTextLength));
        }
    });
}

std::string deviceCodeOf(const DeviceLibrary& library, int entry) {
    if (entry < 1 || entry > library.entryCount()) return {};
    const std::string& text = library.entries[static_cast<std::size_t>(entry - 1)];
    return cut(from(text, kCodeOffset), kCodeLength);
}

void closeDeviceLibrary(DeviceLibrary& library) { library.file.reset(); }

std::optional<std::vector<LibraryDevice>> libraryDevices(FileSystem& files,
                                                         InstalledSamples* samples) {
    DeviceLibrary library;
    if (!openDeviceLibrary(library, files, samples)) return std::nullopt;
    const std::vector<std::string> manufacturers = library.entries;
    std::vector<LibraryDevice> devices;
    for (const std::string& manufacturer : manufacturers) {
        // Each manufacturer from the top, as the dialog reads it: a library read forward once
        // would not find a section that stands before the one read last.
        if (!openDeviceLibrary(library, files, samples)) return std::nullopt;
        findManufacturerSection(library, manufacturer);
        readDeviceTypes(library);
        for (int entry = 1; entry <= library.entryCount(); ++entry) {
            std::string type =
                cut(library.entries[static_cast<std::size_t>(entry - 1)], kCodeOffset);
            type.erase(type.find_last_not_of(' ') + 1);
            devices.push_back({manufacturer, std::move(type), deviceCodeOf(library, entry)});
        }
    }
    return devices;
}

std::string deviceListing(const std::vector<LibraryDevice>& devices, std::string_view pattern) {
    std::size_t maker_width = 0;
    std::size_t type_width = 0;
    for (const LibraryDevice& d : devices) {
        maker_width = std::max(maker_width, d.manufacturer.size());
        type_width = std::max(type_width, d.type.size());
    }
    const auto lower = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string wanted = lower(pattern);
    std::string out;
    for (const LibraryDevice& d : devices) {
        std::string line = d.manufacturer;
        line.resize(maker_width + 2, ' ');
        line += d.type;
        line.resize(maker_width + 2 + type_width + 2, ' ');
        line += d.code;
        line.erase(line.find_last_not_of(' ') + 1);
        if (lower(line).find(wanted) == std::string::npos) continue;
        out += line + "\n";
    }
    return out;
}

}  // namespace orbi

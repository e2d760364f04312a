#include "devices/device_library.h"

#include "platform/failure.h"

namespace orbi {

namespace {

constexpr std::string_view kMarker = "---  ";
constexpr std::size_t kDeviceLineSkip = 4;     // characters 1-4 of a device line are not read
constexpr std::size_t kCodeOffset = 15;        // the code is characters 16-19 of a device text
constexpr std::size_t kCodeLength = 4;

std::string cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, limit));
}

std::string_view from(std::string_view text, std::size_t offset) {
    return offset < text.size() ? text.substr(offset) : std::string_view();
}

// The next line; running out of lines here is the file's fault.
void readNext(DeviceLibrary& library) {
    library.current_line = library.file->readTextLineOrFail();
}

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

}  // namespace orbi

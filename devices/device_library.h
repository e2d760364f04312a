#pragma once
// The device library file DEVICE.743: a title line, the list of manufacturers, then one
// section of device types per manufacturer, in any order. Lines whose first five characters
// are "---  " are marker lines: the title, the line that ends the manufacturer list, and the
// header of each section ("---  " and the manufacturer's name exactly as the list has it).
//
// The file is read forward only, once per selection by device type, and closed when the
// DeviceLibrary that opened it goes (on every way out of the dialog). Running out of lines
// while the manufacturer list or a section header is looked for is thrown as
// PlatformError(EndOfFile, DeviceLibrary); a missing file as FileNotFound at the same site.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/sample_files.h"

namespace orbi {

// Limits of the file's texts; longer texts are cut to them so that no menu row runs past its
// column, and entries after the 61st are read past but not kept.
constexpr int kLibraryEntries = 61;
constexpr std::size_t kTitleLength = 80;
constexpr std::size_t kManufacturerLength = 34;
constexpr std::size_t kSectionTitleLength = 39;
constexpr std::size_t kDeviceTextLength = 33;

constexpr const char* kDeviceLibraryFile = "DEVICE.743";

struct DeviceLibrary {
    std::string title;  // the first line, marker included
    // The manufacturer names in file order; after readDeviceTypes, the device texts of the
    // chosen section (each device line from its 5th character: type name 1-15, code 16-19,
    // revision text from 20).
    std::vector<std::string> entries;
    std::string current_line;   // the last line read
    std::string section_title;  // the chosen section's header line, marker included
    std::unique_ptr<InputFile> file;

    int entryCount() const { return static_cast<int>(entries.size()); }
};

bool isMarkerLine(std::string_view line);

// Opens DEVICE.743 (of the working folder, else the copy installed among `samples`) and reads
// the title and the manufacturer list. False (and the file closed) when the first line is not
// a marker line.
bool openDeviceLibrary(DeviceLibrary& library, FileSystem& files,
                       InstalledSamples* samples = nullptr);
// Reads forward to the header of `manufacturer`'s section (the first one of that name).
void findManufacturerSection(DeviceLibrary& library, std::string_view manufacturer);
// The device texts of the section found, up to the next marker line or the end of the file;
// empty lines are skipped.
void readDeviceTypes(DeviceLibrary& library);
// Characters 16-19 of device text `entry` (1-based), fewer when the text is shorter; used
// as it stands.
std::string deviceCodeOf(const DeviceLibrary& library, int entry);
void closeDeviceLibrary(DeviceLibrary& library);

// One device of the library as a listing shows it: its manufacturer, its type name (blanks
// at its end dropped) and its code.
struct LibraryDevice {
    std::string manufacturer;
    std::string type;
    std::string code;
};

// Every device of the library in its order: the manufacturers in the list's order, each one's
// devices as the device-type dialog reads them (so the listing shows what the dialog offers).
// Nullopt when the first line is not a marker line; fails as the reader does (FileNotFound,
// EndOfFile at the DeviceLibrary site) when the file is missing or a section is not there.
std::optional<std::vector<LibraryDevice>> libraryDevices(FileSystem& files,
                                                         InstalledSamples* samples = nullptr);

// The listing of `devices`, one a line ("\n" ended): manufacturer, type and code in columns
// as wide as their longest; with a `pattern`, only the lines that contain it in any letter case.
std::string deviceListing(const std::vector<LibraryDevice>& devices, std::string_view pattern = {});

}  // namespace orbi

// The reader of the device library file over small files in memory: the title, the
// manufacturer list, the search for a section and its device lines, the limits, and the
// failures the dialog reports.

#include "devices/device_library.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/fake/fakes.h"
#include "tests/unit/devices/dos_text.h"
#include "tests/unit/support/failures.h"

namespace orbi {
namespace {

using test::dosText;

// Couples a library held in memory with the reader's state. The library member is declared after
// the files, so it is destroyed first, together with the file it may still hold open.
struct Library {
    MemoryFileSystem files;
    DeviceLibrary library;

    // Takes the bytes as they are, so a test can leave out the last line end or place a Ctrl-Z.
    // The constructor below goes through dosText, which ends each line.
    explicit Library(const std::string& text) { files.files["DEVICE.743"] = text; }
    explicit Library(const std::vector<std::string>& lines) : Library(dosText(lines)) {}

    // False means only that the first line is not a marker. A missing file, a file that ends too
    // early or an overlong line arrives as a failure instead.
    bool open() { return openDeviceLibrary(library, files); }
    // Opens, finds the section of `maker` and reads its device texts.
    std::vector<std::string> devicesOf(const std::string& maker) {
        // The order is fixed: opening reads the manufacturer list, the search moves on to the
        // header, and only then do the lines that follow belong to the wanted section. The same
        // entries vector holds manufacturers after open() and device texts after
        // readDeviceTypes(), so a test of the list has to look before the last step.
        EXPECT_TRUE(open());
        findManufacturerSection(library, maker);
        readDeviceTypes(library);
        return library.entries;
    }
};

// A marker is three hyphens and two blanks. The first one carries the title, the next one ends the
// list, and the sections then stand in the reverse of the list's order.
const std::vector<std::string> kTwoMakers = {
    "---  TITLE",
    "ALPHA",
    "BETA",
    "---",  // three hyphens alone end nothing: a name
    "---  ",
    "---  BETA",
    "    B1             1108  V1",
    "---  ALPHA",
    "    A1             1109  V2",
    "",
    "    A2             110A",
    "---  END",
};

TEST(DeviceLibraryReader, TitleAndManufacturersInFileOrder) {
    Library t(kTwoMakers);
    ASSERT_TRUE(t.open());
    EXPECT_EQ(t.library.title, "---  TITLE");
    // The third name is the bare "---": it lacks the two blanks, so it counts as an entry and does
    // not end the list.
    EXPECT_EQ(t.library.entries, (std::vector<std::string>{"ALPHA", "BETA", "---"}));
    EXPECT_EQ(t.library.current_line, "---  ") << "the marker that ended the list";
}

TEST(DeviceLibraryReader, SectionsInAnyOrderAndTheirDeviceTexts) {
    Library beta(kTwoMakers);
    // The text kept for a device is its line without the first four characters, with the inner
    // padding and the revision left in.
    EXPECT_EQ(beta.devicesOf("BETA"), (std::vector<std::string>{"B1             1108  V1"}));
    EXPECT_EQ(beta.library.section_title, "---  BETA");

    // ALPHA's section comes after BETA's; the empty line inside it is skipped.
    Library alpha(kTwoMakers);
    EXPECT_EQ(alpha.devicesOf("ALPHA"),
              (std::vector<std::string>{"A1             1109  V2", "A2             110A"}));
    // Devices are numbered from 1, as in the menus. The skipped empty line takes no number, so 2
    // is A2 and not the gap before it.
    EXPECT_EQ(deviceCodeOf(alpha.library, 1), "1109");
    EXPECT_EQ(deviceCodeOf(alpha.library, 2), "110A");
}

TEST(DeviceLibraryReader, ShapesOfTheFile) {
    // One file layout with the maker to look for, the device texts expected from its section and
    // the code of device 1, which is empty when there is no such device or its line is too short.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string maker;
        std::vector<std::string> devices;
        std::string first_code;
    };
    // Four unread characters and a name field of 15 put the code at character 20 of the line.
    const std::string x = "    X              1108";
    const std::string y = "    Y              1109";
    // In the first case the line that ends the list is already the header of M. The search must
    // therefore look at current_line before it reads on, or it would run past the only section.
    // The 21-character line has just two characters from position 20 on, which gives the code
    // "11". With two sections of one name, the second header ends the first section, so Y is not
    // added to X.
    const std::vector<Case> cases = {
        {"a title of the marker alone; the section header ends the list",
         {"---  ", "M", "---  M", x, "---  "},
         "M",
         {"X              1108"},
         "1108"},
        {"an empty name in the list and its section",
         {"---  T", "", "---  ", y, "---  "},
         "",
         {"Y              1109"},
         "1109"},
        {"a device on the last line is kept",
         {"---  T", "M", "---  M", x, y},
         "M",
         {"X              1108", "Y              1109"},
         "1108"},
        {"a device line of 21 characters gives a two-character code",
         {"---  T", "M", "---  M", "    SHORT          11", "---  "},
         "M",
         {"SHORT          11"},
         "11"},
        {"a device line shorter than its code position",
         {"---  T", "M", "---  M", "    TINY", "---  "},
         "M",
         {"TINY"},
         ""},
        {"the first of two sections of one name",
         {"---  T", "M", "---  M", x, "---  M", y, "---  "},
         "M",
         {"X              1108"},
         "1108"},
        {"a section with no device lines", {"---  T", "M", "---  M", "", "---  END"}, "M", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Library t(c.lines);
        EXPECT_EQ(t.devicesOf(c.maker), c.devices);
        // In the last case there is no device 1, and asking for its code must give an empty string
        // and not read outside the list.
        EXPECT_EQ(deviceCodeOf(t.library, 1), c.first_code);
    }
}

TEST(DeviceLibraryReader, LastLineWithoutItsLineEndIsStillADevice) {
    // The text is given as one string because dosText would add the line end whose absence is
    // tested.
    Library t(std::string("---  T\r\nM\r\n---  M\r\n    X              1108  V1"));
    EXPECT_EQ(t.devicesOf("M"), (std::vector<std::string>{"X              1108  V1"}));
}

// A DOS text file ends at a Ctrl-Z: neither the Ctrl-Z nor anything after it is a line.
TEST(DeviceLibraryReader, TheTextEndsAtACtrlZ) {
    struct Case {
        const char* what;
        std::string text;
    };
    // The head ends with a line end, so whatever a case appends starts a new line inside the
    // section of M.
    const std::string head = dosText({"---  T", "M", "---  M"});
    const std::string x = "    X              1108";
    // All four texts must give the same single device. In the last one the blanks after \x1A also
    // end the hex escape in the source; a hex digit there would be taken into it.
    const std::vector<Case> cases = {
        {"a Ctrl-Z after the last line end", head + x + "\r\n\x1A"},
        {"a Ctrl-Z in place of the last line end", head + x + "\x1A"},
        {"lines after the Ctrl-Z", head + x + "\r\n\x1A" + dosText({"    Y              1109"})},
        {"the rest of a line after the Ctrl-Z", head + x + "\x1A  V9\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Library t(c.text);
        EXPECT_EQ(t.devicesOf("M"), (std::vector<std::string>{"X              1108"}));
    }
    // Ended before the list's closing marker, the file is as short as one without it.
    Library early(dosText({"---  T", "M"}) + "\x1A" + dosText({"---  M", x}));
    // The title was accepted, so this is not a refusal that returns false: the list has no end,
    // and open() fails with EndOfFile.
    EXPECT_TRUE(
        test::failsWith([&] { early.open(); }, Failure::EndOfFile, FailureSite::DeviceLibrary));
}

TEST(DeviceLibraryReader, TitleThatIsNotAMarkerIsRefused) {
    // The near misses are one blank, a tab in place of the blanks, no hyphens, two hyphens and an
    // empty line. The empty line is a first line that is no marker and is refused, whereas a file
    // with no line at all fails with EndOfFile.
    for (const char* first : {"--- TITLE", "---\tTITLE", "TITLE", "--  TITLE", ""}) {
        Library t(std::vector<std::string>{first, "M", "---  M", "    X        1108", "---  "});
        EXPECT_FALSE(t.open()) << "first line: \"" << first << "\"";
        EXPECT_EQ(t.library.file, nullptr) << "the file is closed";
    }
}

TEST(DeviceLibraryReader, FailuresTheHandlerReports) {
    // A case fails either while opening or in the search afterwards. The maker matters only for
    // the second kind and is left empty for the first.
    struct Case {
        const char* what;
        std::string text;
        std::string maker;  // the section looked for when the file opens
        Failure failure;
    };
    const std::string x = "    X              1108";
    // Headers are compared exactly: a trailing blank or another letter case makes a different
    // name, and the search runs on to the end of the file. The overlong lines are one character
    // above kLineLimit, the smallest length that must fail. They are tried as the title, in the
    // list and between the list and the section, since each of these is read at a different stage.
    const std::vector<Case> cases = {
        {"an empty file", "", "", Failure::EndOfFile},
        {"the list runs to the end of the file", dosText({"---  T", "A", "B"}), "",
         Failure::EndOfFile},
        {"a manufacturer without a section", dosText({"---  T", "A", "B", "---  A", x, "---  "}),
         "B", Failure::EndOfFile},
        {"a header with one more trailing blank", dosText({"---  T", "A", "---  A ", x, "---  "}),
         "A", Failure::EndOfFile},
        {"a header in other letter case", dosText({"---  T", "Alpha", "---  ALPHA", "---  "}),
         "Alpha", Failure::EndOfFile},
        // Lines past any the file means (a stray binary, a file of zeros): no library.
        {"an endless first line", std::string(InputFile::kLineLimit + 1, '-'), "",
         Failure::LineTooLong},
        {"an endless line among the manufacturers",
         dosText({"---  T", "A", std::string(InputFile::kLineLimit + 1, 'B'), "---  "}), "",
         Failure::LineTooLong},
        {"an endless line before the section",
         dosText({"---  T", "A", "---  ", std::string(100000, '\0'), "---  A", x}), "A",
         Failure::LineTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Library t(c.text);
        EXPECT_TRUE(test::failsWith(
            [&] {
                // When open() itself fails, the failure leaves the lambda here and the search is
                // not reached.
                if (!t.open()) return;
                findManufacturerSection(t.library, c.maker);
            },
            c.failure, FailureSite::DeviceLibrary));
    }

    // A missing file is reported as a failure, not by the false that a wrong title gives.
    MemoryFileSystem none;
    DeviceLibrary library;
    EXPECT_TRUE(test::failsWith([&] { openDeviceLibrary(library, none); }, Failure::FileNotFound,
                                FailureSite::DeviceLibrary));
}

TEST(DeviceLibraryReader, SixtyOneEntriesAndTextsCutAtTheirLimits) {
    // The title line is 95 characters long, which is more than kTitleLength keeps.
    std::vector<std::string> lines{"---  " + std::string(90, 'T')};
    // With the long name added below, the list has 66 names, five more than the reader keeps.
    for (int i = 1; i <= 65; ++i) lines.push_back("MAKER " + std::to_string(i));
    const std::string long_maker(40, 'L');
    lines.push_back(long_maker);
    lines.push_back("---  " + long_maker);
    // The section also has 65 devices, so the limit on entries is tested for both uses of the
    // vector, and the 60 added letters push each text over its own limit.
    for (int i = 1; i <= 65; ++i)
        lines.push_back("    TYPE" + std::to_string(i) + std::string(60, 'x'));
    lines.push_back("---  ");

    Library t(lines);
    ASSERT_TRUE(t.open());
    EXPECT_EQ(t.library.title.size(), kTitleLength);
    ASSERT_EQ(t.library.entryCount(), kLibraryEntries);
    // The names kept are the first 61 in file order; later ones do not displace them.
    EXPECT_EQ(t.library.entries.back(), "MAKER 61");

    // The manufacturers after the 61st are read past; a cut name finds its cut header.
    findManufacturerSection(t.library, std::string(kManufacturerLength, 'L'));
    readDeviceTypes(t.library);
    EXPECT_EQ(t.library.section_title.size(), kSectionTitleLength);
    ASSERT_EQ(t.library.entryCount(), kLibraryEntries);
    for (const auto& text : t.library.entries) EXPECT_EQ(text.size(), kDeviceTextLength) << text;
    // Valid numbers are 1 to 61. The numbers just outside, 0 and 62, must give an empty code.
    EXPECT_EQ(deviceCodeOf(t.library, 0), "");
    EXPECT_EQ(deviceCodeOf(t.library, 62), "");
}


// The listing of --list-devices over a library whose sections stand in another order than
// its manufacturer list: the list's order wins, each section's devices in their own order.
namespace listing {

// A device line as the file lays it out: 4 characters not read, the type name in 15, the
// code, the revision text.
std::string deviceLine(std::string type, const std::string& code, const std::string& revision) {
    // Pads a short type so that the code starts in its column. A type longer than 15 characters
    // would be cut here.
    type.resize(15, ' ');
    return "    " + type + code + revision;
}

// ZETA MICRO is first in the list but last among the sections. After its devices have been read,
// ALPHA's section lies behind the reading position, so the listing cannot be made in one pass
// forward.
const std::vector<std::string> kLibrary = {
    "---  TITLE",
    "ZETA MICRO",
    "ALPHA",
    "---  ",
    "---  ALPHA",
    deviceLine("27C64", "1108", "  V1"),
    "",
    deviceLine("PAL16L8", "2201", ""),
    "---  ZETA MICRO",
    deviceLine("Z80-CTC", "0A11", "  V3"),
    "---  END",
};

// The name becomes the suffix of the test's name, so it has to be unique and made of letters,
// digits or underscores.
struct ListingCase {
    const char* name;
    const char* pattern;
    const char* listing;
};

class DeviceListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(DeviceListing, KeepsTheLinesThatContainThePattern) {
    MemoryFileSystem files;
    files.files["DEVICE.743"] = dosText(kLibrary);
    const std::optional<std::vector<LibraryDevice>> devices = libraryDevices(files);
    // The check is an ASSERT because the optional is dereferenced on the next line.
    ASSERT_TRUE(devices);
    EXPECT_EQ(deviceListing(*devices, GetParam().pattern), GetParam().listing);
}

// The pattern is matched without regard to case against the finished line, padding included:
// "MICRO  Z80" spans two columns and still matches. An empty pattern keeps all lines. The columns
// do not shrink with the selection: under "alpha" the name is still padded to 12 characters, the
// 10 of ZETA MICRO plus two, though that maker is not shown.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DeviceListing,
    ::testing::Values(ListingCase{"None", "",
                                  "ZETA MICRO  Z80-CTC  0A11\n"
                                  "ALPHA       27C64    1108\n"
                                  "ALPHA       PAL16L8  2201\n"},
                      ListingCase{"AManufacturerInSmallLetters", "alpha",
                                  "ALPHA       27C64    1108\n"
                                  "ALPHA       PAL16L8  2201\n"},
                      ListingCase{"ACodeInAnyCase", "0a1", "ZETA MICRO  Z80-CTC  0A11\n"},
                      ListingCase{"PartOfAType", "c6", "ALPHA       27C64    1108\n"},
                      ListingCase{"ThePaddingBetweenColumns", "MICRO  Z80",
                                  "ZETA MICRO  Z80-CTC  0A11\n"},
                      ListingCase{"NothingMatches", "68000", ""}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The ways to have no listing stay apart: a missing file and a missing section are failures, while
// a wrong first line gives an empty optional.
TEST(DeviceListing, ALibraryThatCannotBeListed) {
    MemoryFileSystem none;
    EXPECT_TRUE(test::failsWith([&] { libraryDevices(none); }, Failure::FileNotFound,
                                FailureSite::DeviceLibrary));
    MemoryFileSystem no_marker;
    no_marker.files["DEVICE.743"] = dosText({"--- TITLE", "ALPHA", "---  "});
    EXPECT_FALSE(libraryDevices(no_marker));
    // A manufacturer of the list with no section of its own.
    std::vector<std::string> lines = kLibrary;
    // Index 3 is the marker that ends the list, so OMEGA becomes the last manufacturer. One maker
    // without a section fails the whole listing, even though the two before it were found.
    lines.insert(lines.begin() + 3, "OMEGA");
    MemoryFileSystem no_section;
    no_section.files["DEVICE.743"] = dosText(lines);
    EXPECT_TRUE(test::failsWith([&] { libraryDevices(no_section); }, Failure::EndOfFile,
                                FailureSite::DeviceLibrary));
}

}  // namespace listing

}  // namespace
}  // namespace orbi

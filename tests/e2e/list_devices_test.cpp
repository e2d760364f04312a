// orbi743 --list-devices as a script runs it: no terminal, no standard input, no line; the
// shipped device library read by this test on its own (its sections, then the listing's
// columns split at their gaps), and a library that is missing or damaged.

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

// Equality compares all three fields, so two device lists match only with the same entries in the
// same order.
struct Device {
    std::string manufacturer, type, code;
    bool operator==(const Device&) const = default;
};

// For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
// text is erased. An empty text stays empty.
std::string withoutTrailingBlanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The shipped library read by its layout: the manufacturer list after the title, then each
// section's device lines (type name in columns 5-19, code in 20-23), listed in the order of
// the manufacturer list.
std::vector<Device> shippedDevices() {
    std::ifstream in(fs::path(std::getenv("ORBI_DATA_DIR")) / "DEVICE.743", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // The file is opened in binary, so a CR before the newline is still there and would
        // otherwise end up in the manufacturer names used as keys below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    std::vector<std::string> makers;
    std::size_t i = 1;
    for (; i < lines.size() && lines[i].rfind("---  ", 0) != 0; ++i) makers.push_back(lines[i]);
    std::map<std::string, std::vector<Device>> sections;
    std::string current;
    for (; i < lines.size(); ++i) {
        if (lines[i].rfind("---  ", 0) == 0) {
            current = lines[i].substr(5);
            continue;
        }
        // The code ends at index 19 + 4 = 23, so a shorter line cannot hold a whole one and is
        // skipped.
        if (lines[i].size() < 23) continue;
        sections[current].push_back(
            {current, withoutTrailingBlanks(lines[i].substr(4, 15)), lines[i].substr(19, 4)});
    }
    std::vector<Device> devices;
    // The map sorts its sections by name; walking the manufacturer list restores the file's order.
    // A listed name without a section adds nothing.
    for (const std::string& maker : makers)
        devices.insert(devices.end(), sections[maker].begin(), sections[maker].end());
    return devices;
}

// A listing's lines cut into their three columns at the runs of two blanks or more.
std::vector<Device> listedDevices(const std::string& listing) {
    std::vector<Device> devices;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::size_t at = 0;
        // Single blanks stay inside a field: "ALPHA  X 1   110C" is cut at 5 and 10 and gives
        // "ALPHA", "X 1" and "110C". Blanks at the end of a line add no field.
        while (at < line.size()) {
            std::size_t gap = line.find("  ", at);
            if (gap == std::string::npos) gap = line.size();
            fields.push_back(line.substr(at, gap - at));
            at = line.find_first_not_of(' ', gap);
            if (at == std::string::npos) break;
        }
        // A line with another number of columns is reported with its text and left out, and the
        // remaining lines are still read.
        EXPECT_EQ(fields.size(), 3u) << line;
        if (fields.size() == 3) devices.push_back({fields[0], fields[1], fields[2]});
    }
    return devices;
}

// The pattern may occur anywhere in any one of the three fields, in upper or lower case; an empty
// pattern matches every device.
bool contains(const Device& d, const std::string& pattern) {
    auto lower = [](std::string s) {
        // tolower is undefined for negative values, hence the cast to unsigned char first.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string p = lower(pattern);
    return lower(d.manufacturer).find(p) != std::string::npos ||
           lower(d.type).find(p) != std::string::npos || lower(d.code).find(p) != std::string::npos;
}

// The name becomes the end of the test's name, so it must be unique and made of letters and
// digits.
struct ListCase {
    const char* name;
    const char* pattern;  // "" for none
    friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }
};

class E2eListDevices : public E2eTest, public ::testing::WithParamInterface<ListCase> {
protected:
    // The arguments go into the shell line as they are, so the caller does the quoting. Each run
    // truncates stdout.txt and stderr.txt, so no output is left over from the run before.
    int list(const std::string& args) {
        const fs::path exe = fs::path(std::getenv("ORBI_BIN_DIR")) / "orbi743";
        return runShell(exe.string() + " --list-devices " + args +
                            " </dev/null >stdout.txt 2>stderr.txt",
                        scratch(), inScratch("shell.txt"));
    }
};

TEST_P(E2eListDevices, TheShippedLibrary) {
    fs::copy_file(fs::path(std::getenv("ORBI_DATA_DIR")) / "DEVICE.743", inScratch("DEVICE.743"),
                  fs::copy_options::overwrite_existing);
    const std::string pattern = GetParam().pattern;
    ASSERT_EQ(list(pattern.empty() ? "" : "'" + pattern + "'"), 0) << readFile("stderr.txt");
    std::vector<Device> expected;
    for (const Device& d : shippedDevices())
        if (contains(d, pattern)) expected.push_back(d);
    ASSERT_FALSE(expected.empty()) << "a case that finds nothing checks nothing";
    EXPECT_EQ(listedDevices(readFile("stdout.txt")), expected) << readFile("stdout.txt");
    EXPECT_EQ(readFile("stderr.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Patterns, E2eListDevices,
                         ::testing::Values(ListCase{"All", ""},
                                           ListCase{"AManufacturer", "beltrane"},
                                           ListCase{"ACode", "310c"},
                                           ListCase{"PartOfATypeName", "Fl02"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A plain TEST_F on the parameterized fixture runs once, without a parameter, so GetParam() must
// not be called here.
TEST_F(E2eListDevices, ALibraryThatCannotBeRead) {
    const struct {
        const char* name;
        const char* content;  // nullptr: no library
        const char* message;
    } cases[] = {
        {"missing", nullptr, "orbi743: DEVICE.743 FILE NOT FOUND\n"},
        {"no title marker", "--- TITLE\r\nALPHA\r\n---  \r\n", "orbi743: DEVICE.743 FILE ERROR\n"},
        {"a manufacturer without its section", "---  T\r\nALPHA\r\n---  \r\n---  BETA\r\n",
         "orbi743: DEVICE.743 FILE ERROR\n"},
    };
    for (const auto& c : cases) {
        // The library of the previous case must go first, or the case with nullptr would find it;
        // removing a file that is not there is no error.
        fs::remove(inScratch("DEVICE.743"));
        if (c.content) writeFile("DEVICE.743", c.content);
        EXPECT_EQ(list(""), 5) << c.name;
        EXPECT_EQ(readFile("stdout.txt"), "") << c.name;
        EXPECT_EQ(readFile("stderr.txt"), c.message) << c.name;
    }
}

}  // namespace
}  // namespace orbi::e2e

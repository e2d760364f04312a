// The sample files in data/: the device library lists the codes the simulated programmer
// knows (and one it refuses), and the setup description has the blocks the console relies on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/sim/sim_rig.h"

namespace orbi::test {
namespace {

// The data folder: ORBI_DATA_DIR, else the one beside this source tree.
std::filesystem::path dataDir() {
    if (const char* dir = std::getenv("ORBI_DATA_DIR")) return dir;
    // Three steps up from this source file: tests/sim, tests, then the root of the tree. It relies
    // on the path the compiler was given, so a relative one is looked up from the working
    // directory.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data";
}

std::vector<std::string> dosLines(const std::string& name) {
    // Binary, so that the library does not turn CR LF into LF on any platform and hide what is
    // checked here.
    std::ifstream in(dataDir() / name, std::ios::binary);
    EXPECT_TRUE(in.good()) << (dataDir() / name);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::string> lines;
    std::size_t from = 0;
    // Leaves `from` just behind the last CR LF. For "A\r\nB\r\n" it goes 0, 3, 6, and 6 is the
    // size of the text; an unfinished last line would leave it short.
    for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    EXPECT_EQ(from, text.size()) << name << ": every line ends with CR LF";
    // The split used up the pairs, so what is found here is a CR or LF standing alone.
    for (const auto& l : lines)
        EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << name << ": " << l;
    return lines;
}

// rfind with position 0 can only match at the start of the line. The marker is five characters
// long, and the section name follows it.
bool isMarker(const std::string& l) { return l.rfind("---  ", 0) == 0; }

TEST(SimData, DeviceLibraryCodesAreKnownExceptTheRefusedOne) {
    const auto lines = dosLines("DEVICE.743");
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(isMarker(lines[0]));
    std::size_t i = 1;
    std::vector<std::string> makers;
    // The first section lists the makers; each name must come back later as the title of a section
    // of its own.
    for (; i < lines.size() && !isMarker(lines[i]); ++i) makers.push_back(lines[i]);
    EXPECT_GT(makers.size(), 34u);
    EXPECT_LE(makers.size(), 61u);
    std::map<std::string, std::vector<std::string>> codes;  // section -> codes
    std::string section;
    for (; i + 1 < lines.size(); ++i) {  // the last line is never a device line
        const std::string& l = lines[i];
        if (isMarker(l)) {
            section = l.substr(5);
            EXPECT_LE(l.size(), 39u);
            continue;
        }
        if (l.empty()) continue;
        // Must hold before the code is cut out: four characters from column 19 need a line of at
        // least 23.
        ASSERT_GE(l.size(), 23u) << l;
        EXPECT_LE(l.size(), 37u) << l;
        codes[section].push_back(l.substr(19, 4));
    }
    EXPECT_TRUE(isMarker(lines.back()));
    std::size_t largest = 0;
    std::set<std::string> refused;
    for (const auto& m : makers) {
        EXPECT_LE(m.size(), 34u);
        // Asked before codes[m], because operator[] would quietly add an empty section for a
        // missing maker.
        ASSERT_TRUE(codes.count(m)) << "no section for " << m;
        largest = std::max(largest, codes[m].size());
        for (const auto& code : codes[m]) {
            // A new programmer for each code, so that the type chosen before has no part in the
            // answer.
            SimRig rig;
            const std::string r = rig.exchange(code + "@");
            if (r != ">\r\n") refused.insert(code);
            // The device table and the programmer's reply have to agree on each code, the refused
            // one included.
            EXPECT_EQ(findSimDevice(code) != nullptr, r == ">\r\n") << code;
        }
    }
    EXPECT_GT(largest, 32u);
    EXPECT_EQ(refused, std::set<std::string>{"9F9F"});
}

TEST(SimData, SetupDescriptionHasNineteenBlocks) {
    const auto lines = dosLines("SETUP.TXT");
    std::vector<std::pair<std::string, std::vector<std::string>>> items;
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string& title = lines[i++];
        ASSERT_FALSE(title.empty());
        // The cast matters: isdigit is undefined for a negative char, which a byte above 0x7F may
        // be.
        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(title.back()))) << title;
        // The last digit of a title counts the choice lines that follow it, so a block has at most
        // nine; 0 stands for a typed number.
        const std::size_t n = static_cast<std::size_t>(title.back() - '0');
        // Checked before the iterators are formed, as a wrong count would take them past the end
        // of `lines`.
        ASSERT_LE(i + n, lines.size());
        items.push_back(
            {title.substr(0, title.size() - 1),
             {lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(i + n)}});
        i += n;
    }
    ASSERT_EQ(items.size(), 19u);
    EXPECT_EQ(items[0].second, (std::vector<std::string>{"INTEL-HEX", "MOTOROLA", "BINARY"}));
    EXPECT_EQ(items[1].second,
              (std::vector<std::string>{"110", "300", "600", "1200", "2400", "4800", "9600"}));
    EXPECT_EQ(items[14].second.size(), 2u);  // item 15: own block per socket, or one block
    EXPECT_EQ(items[17].second.size(), 3u);  // item 18: the three display modes
    bool typed = false;
    for (const auto& it : items) typed = typed || it.second.empty();
    EXPECT_TRUE(typed) << "one item takes a typed number";
    // The index counts from 0, so 16 to 18 are items 17 to 19.
    for (int k = 16; k < 19; ++k)
        EXPECT_EQ(items[static_cast<std::size_t>(k)].second.size(), 3u) << "mode item " << k + 1;
}

}  // namespace
}  // namespace orbi::test

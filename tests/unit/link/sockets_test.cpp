// The socket entries, the two socket lines and the decoding of the success mask.

#include <gtest/gtest.h>

#include <string>

#include "link/sockets.h"
#include "tests/unit/support/doubles.h"
#include "records/programmer_config.h"

namespace orbi {
namespace {

using test::LinkRig;

// Checks how a socket mask becomes text and screen lines, and how the mask is read from a reply.
// The parameterized cases cover the entry text and the success line; plain loops cover the
// selected line and the decoding. The screen tests start the cursor on row 3 of a fresh rig, so a
// line that is shown lands on row 4 and leaves the cursor on row 5.
struct EntryCase {
    int mask;
    const char* absent;
    const char* entries;
};

class LinkSocketEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(LinkSocketEntries, OneEntryPerSocket) {
    EXPECT_EQ(socketEntries(GetParam().mask, GetParam().absent), GetParam().entries);
}

// Bit 0 stands for socket 1: 0x5 has bits 0 and 2 set, so sockets 1 and 3 print a blank and their
// number, while 2 and 4 print the absent text.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSocketEntries,
    ::testing::Values(EntryCase{0xF, "-", " 1, 2, 3, 4"}, EntryCase{0x5, "-", " 1,-, 3,-"},
                      EntryCase{0x0, "-", "-,-,-,-"}, EntryCase{0x5, " ", " 1, , 3, "},
                      EntryCase{0xB, " ", " 1, 2, , 4"}, EntryCase{0x8, " ", " , , , 4"}));

struct LineCase {
    const char* name;
    int selected;
    const char* reply;
    const char* line;  // the success line with its trailing blanks; empty: no line
};

class LinkSucceededLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LinkSucceededLine, ShownOnlyWhenNotAllSelectedSucceeded) {
    const LineCase& c = GetParam();
    LinkRig rig;
    rig.x.config.selected_sockets = c.selected;
    rig.x.link.last_reply = c.reply;
    rig.screen.locate(3, 1);
    showSucceededSockets(rig.screen, succeededSockets(rig.x.link.last_reply), c.selected);
    const std::string line = c.line;
    // When every selected socket succeeded, neither the cursor nor any of the 25 rows may change.
    if (line.empty()) {
        EXPECT_EQ(rig.screen.row(), 3);
        EXPECT_EQ(rig.dump(), std::string(25, '\n'));
        return;
    }
    // The length comes from the expected line, so the blank that stands for a failed socket 4 is
    // compared too.
    EXPECT_EQ(rig.screen.text(4, 1, static_cast<int>(line.size())), line);
    EXPECT_EQ(rig.screen.cell(4, 1).bg, 7);
    EXPECT_EQ(rig.screen.cell(4, static_cast<int>(line.size())).bg, 7);
    // Reverse video must stop right after the text, trailing blank included.
    EXPECT_EQ(rig.screen.cell(4, static_cast<int>(line.size()) + 1).bg, 0);
    EXPECT_EQ(rig.screen.row(), 5);
    EXPECT_EQ(rig.screen.foreground(), 7);
}

// Reply "05" decodes to 5, which differs from the selected 0xF, so the line appears. The names
// become test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LinkSucceededLine,
                         ::testing::Values(LineCase{"AllSucceeded", 0xF,
                                                    "F 1234 5678 9ABC DEF0 >\r\n", ""},
                                           LineCase{"OneAndThree", 0xF, "05 1234 5678 >\r\n",
                                                    "SUCCEDED DEVICES IN SOCKETS :  1, , 3, "},
                                           LineCase{"AllButThree", 0xF, "0B 1234 5678 9ABC >\r\n",
                                                    "SUCCEDED DEVICES IN SOCKETS :  1, 2, , 4"},
                                           LineCase{"NoneOfTwo", 0x3, "00 >\r\n",
                                                    "SUCCEDED DEVICES IN SOCKETS :  , , , "}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LinkSelectedLine, AlwaysShownInReverseVideo) {
    struct Case {
        int mask;
        const char* line;
    };
    // Even a full mask or an empty one gets its line, unlike the success line.
    for (const Case& c :
         {Case{0xF, "SELECTED SOCKETS :  1, 2, 3, 4"}, Case{0x5, "SELECTED SOCKETS :  1,-, 3,-"},
          Case{0x0, "SELECTED SOCKETS : -,-,-,-"}}) {
        LinkRig rig;
        rig.screen.locate(3, 1);
        showSelectedSockets(rig.screen, c.mask);
        EXPECT_EQ(rig.row(4), c.line);
        EXPECT_EQ(rig.screen.cell(4, 1).bg, 7);
        EXPECT_EQ(rig.screen.row(), 5);
    }
}

TEST(LinkSucceededLine, MaskFromTheFirstTwoCharacters) {
    struct Case {
        const char* reply;
        int mask;
    };
    // The digits are hexadecimal, and one is enough: in "F>" the second character is no digit, so
    // the mask is 15. With no leading digit, or an empty reply, no socket counts as succeeded.
    for (const Case& c :
         {Case{"0F 1234", 15}, Case{"F>\r\n", 15}, Case{"05", 5}, Case{"?\r\n", 0}, Case{"", 0}}) {
        EXPECT_EQ(succeededSockets(c.reply), c.mask) << c.reply;
    }
}

}  // namespace
}  // namespace orbi

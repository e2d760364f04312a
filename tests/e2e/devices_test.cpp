// SELECT DEVICE against the simulated programmer through the rendered screen: by code,
// accepted and refused, and by the menus of the sample device library.

#include <string>
#include <vector>

#include "harness.h"
#include "tests/screen_texts.h"

namespace orbi::e2e {
namespace {

using namespace test;
using namespace test::device_texts;

constexpr const char* kLibraryTitle = "---  DEVICE LIBRARY OF THE MODEL 743 SET PROGRAMMER  ---";

class E2eDevices : public E2eTest {
protected:
    // "SD" at the prompt: the device-code line below the command and the C/T prompt.
    void selectDevice() {
        command("sd");
        ASSERT_TRUE(waitForOutput(codeLine("110C")));
        ASSERT_TRUE(waitForDrawnText(25, 1, kChoicePrompt));
    }
    // A key, then what it draws at a fixed place.
    void key(const std::string& k, int row, int column, const std::string& drawn) {
        type(k);
        ASSERT_TRUE(waitForDrawnText(row, column, drawn));
    }
    void enter(int row, int column, const std::string& drawn) {
        press(Key::Enter);
        ASSERT_TRUE(waitForDrawnText(row, column, drawn));
    }
    // PROGRAMMER CONFIG. shows `code` and the size line of its device.
    void expectConfiguration(const std::string& code, const std::string& size) {
        command("pc");
        ASSERT_TRUE(waitForPrompt());
        EXPECT_NE(output().findRow("              DEVICE CODE         : " + code), 0) << report();
        EXPECT_NE(output().findRow("              DEVICE SIZE         : " + size), 0) << report();
    }
};

TEST_F(E2eDevices, ByCodeRefusedThenAccepted) {
    ASSERT_TRUE(startToPrompt());
    selectDevice();
    key("c", 25, 1, kCodePrompt);

    // A short code is filled with zeros; the programmer does not know it: its own message
    // stays quiet, the dialog's words are shown once, and the code prompt follows again.
    command("27c");
    ASSERT_TRUE(waitForExchanges({"> 027C@", "< ?\\r\\n", "> F"}));
    ASSERT_TRUE(waitForOutput(" DEVICE ERROR "));
    ASSERT_TRUE(waitForOutput(kCodePrompt));
    EXPECT_EQ(output().countRows(" DEVICE ERROR"), 1) << report();

    // "1108" goes out as it is, the device is read again, and the device-code line is
    // written again where the command last left it: four rows above the completion line.
    command("1108");
    ASSERT_TRUE(waitForExchanges({"> 1108@", "< >\\r\\n", "> R", "< 7FF/8/1>\\r\\n"}));
    ASSERT_TRUE(waitForPrompt());
    const int done = cursorRow() - 2;
    EXPECT_EQ(output().findRow("*** DONE ***"), done) << report();
    EXPECT_TRUE(output().drawnAt(done - 3, 1, codeLine("1108"))) << report();

    expectConfiguration("1108", "  2K X 8");
}

// Both pages of manufacturers, then the first one's two pages of device types and entry 35
// on the second: the code on the wire, the new size in the configuration.
TEST_F(E2eDevices, ByTypeThroughTwoPagesOfEachMenu) {
    ASSERT_TRUE(startToPrompt());
    selectDevice();
    key("t", 2, 1, kLibraryTitle);
    ASSERT_TRUE(waitForDrawnText(25, 1, kNextOnly));
    EXPECT_TRUE(inReverse(2, 1, 80)) << report();
    EXPECT_EQ(text(4, 1, 12), "*  1-ARVONIC") << report();

    key("n", 4, 1, "* 35-ISENTHAL");
    ASSERT_TRUE(waitForDrawnText(25, 1, kPreviousOnly));
    EXPECT_EQ(text(4, 40, 13), "* 37-LINDQVAR") << report();
    key("p", 4, 1, "*  1-ARVONIC");
    enter(25, 1, kMakerPrompt);

    command("1");
    ASSERT_TRUE(waitForDrawnText(23, 1, "You have selected ARVONIC"));
    ASSERT_TRUE(waitForDrawnText(25, 1, kConfirm));
    enter(2, 40, kTypeMenu);
    EXPECT_EQ(text(2, 1, 12), "---  ARVONIC") << report();
    EXPECT_EQ(text(6, 1, 22), " 1-AVEP16-8       1108") << report();
    ASSERT_TRUE(waitForDrawnText(25, 1, kNextOnly));
    key("n", 6, 1, "33-AVBP2K-8       4107");
    EXPECT_EQ(text(6, 40, 22), "35-AVFL020-8      510F") << report();
    enter(25, 1, kTypePrompt);

    command("35");
    ASSERT_TRUE(waitForDrawnText(23, 1, "You have selected AVFL020-8      510F"));
    press(Key::Enter);
    ASSERT_TRUE(waitForExchanges({"> 510F@", "< >\\r\\n", "> R", "< 3FFFF/8/1>\\r\\n"}));
    ASSERT_TRUE(waitForDrawnText(2, 1, codeLine("510F")));
    ASSERT_TRUE(waitForPrompt());

    expectConfiguration("510F", "256K X 8");
}

// A section after others out of the list's order; a space at the confirmation chooses again
// on the same page.
TEST_F(E2eDevices, SectionOutOfOrderAndReselection) {
    ASSERT_TRUE(startToPrompt());
    selectDevice();
    const std::size_t start = step().traffic;
    key("T", 25, 1, kNextOnly);
    enter(25, 1, kMakerPrompt);
    command("4");
    ASSERT_TRUE(waitForDrawnText(23, 1, "You have selected DUNMERE DEVICES"));
    key(" ", 25, 1, kMakerPrompt);
    command("2");
    ASSERT_TRUE(waitForDrawnText(23, 1, "You have selected BELTRANE SEMICONDUCTOR"));
    key(" ", 25, 1, kMakerPrompt);
    command("4");
    ASSERT_TRUE(waitForDrawnText(23, 1, "You have selected DUNMERE DEVICES"));
    enter(2, 1, "---  DUNMERE DEVICES");
    EXPECT_EQ(text(6, 1, 22), " 1-DDEP512-8      110D") << report();
    press(Key::Esc);
    ASSERT_TRUE(waitForDrawnText(2, 1, codeLine("110C")));
    ASSERT_TRUE(waitForPrompt());
    EXPECT_TRUE(exchanges(start).empty()) << report();
}

TEST_F(E2eDevices, RefusedDeviceWarningThenEscape) {
    ASSERT_TRUE(startToPrompt());
    selectDevice();
    key("t", 25, 1, kNextOnly);
    enter(25, 1, kMakerPrompt);
    command("26");
    ASSERT_TRUE(waitForDrawnText(23, 1, "You have selected ZENOBIC"));
    enter(2, 1, "---  ZENOBIC");
    ASSERT_TRUE(waitForDrawnText(25, 1, kTypePrompt));
    command("3");
    ASSERT_TRUE(waitForDrawnText(23, 1, "You have selected ZNX-NEW900     9F9F"));
    press(Key::Enter);
    ASSERT_TRUE(waitForExchanges({"> 9F9F@", "< ?\\r\\n", "> F"}));
    ASSERT_TRUE(waitForDrawnText(23, 1, kWarning));
    ASSERT_TRUE(waitForDrawnText(24, 1, kContact));
    ASSERT_TRUE(waitForDrawnText(25, 1, kTypePrompt));
    EXPECT_TRUE(inReverse(23, 1, 74) && inReverse(24, 1, 74)) << report();

    // Esc leaves the whole command; the programmer's device is the one it had.
    press(Key::Esc);
    ASSERT_TRUE(waitForDrawnText(2, 1, codeLine("110C")));
    ASSERT_TRUE(waitForPrompt());
    expectConfiguration("110C", " 32K X 8");
}

}  // namespace
}  // namespace orbi::e2e

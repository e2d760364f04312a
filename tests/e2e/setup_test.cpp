// SETUP against the simulated programmer through the rendered screen: the menu, a named and a
// typed item with the record on the wire, the baud item moving both sides to 2400, and the
// programmer's save and recall.

#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

constexpr const char* kCommandLine = "Change (1... 19 )     Save     Recall     Factory     ESCape";

class E2eSetup : public E2eTest {
protected:
    // The setup record the console last wrote to the programmer (at start-up, the one the
    // configuration query sent back).
    std::string lastRecordWritten() const {
        static const std::regex record(R"(> ([0-9A-F]{64}))");
        std::string last;
        std::smatch m;
        for (const std::string& e : exchanges())
            if (std::regex_match(e, m, record)) last = m[1].str();
        return last;
    }
    // `record` with the field at `position` (1-based, two characters) set to `value`.
    static std::string with(std::string record, int position, const std::string& value) {
        return record.replace(static_cast<std::size_t>(position - 1), 2, value);
    }
    // "SU" at the prompt and the menu.
    void openMenu() {
        command("su");
        ASSERT_TRUE(waitForDrawnText(2, 1, " *** SETUP *** "));
        ASSERT_TRUE(waitForDrawnText(25, 5, kCommandLine));
    }
    // An item number typed at the menu, and its screen.
    void openItem(const std::string& item, const std::string& title) {
        command(item);
        ASSERT_TRUE(waitForDrawnText(2, 1, title + ":"));
    }
    // An answer at an item screen: the record goes to the programmer with the item's new
    // field (`record`, after "k") and is acknowledged, and the menu shows `value` at (row,
    // column).
    ::testing::AssertionResult answerItem(const std::string& answer, const std::string& record,
                                          int row, int column, const std::string& value) {
        command(answer);
        if (auto r = waitForExchanges({"> k", "> " + record, "< >\\r\\n"}); !r) return r;
        return waitForDrawnText(row, column, value);
    }
    // Esc at the menu: the command ends with its completion line.
    void leaveMenu() {
        press(Key::Esc);
        ASSERT_TRUE(waitForPrompt());
        EXPECT_NE(output().findRow("*** DONE ***"), 0) << report();
    }
};

TEST_F(E2eSetup, MenuAndANamedItemWithTheRecordOnTheWire) {
    ASSERT_TRUE(startToPrompt());
    const std::string record = lastRecordWritten();
    ASSERT_EQ(record.size(), 64u) << report();
    openMenu();
    EXPECT_TRUE(inReverse(2, 1, 15)) << report();
    // Items 1-10 from column 1 with their values at column 25, 11-19 from column 40 with
    // their values at column 65; the values as the programmer's record gives them.
    EXPECT_EQ(text(4, 1, 33), " 1-SERIAL FORMAT        INTEL-HEX") << report();
    EXPECT_EQ(text(5, 1, 28), " 2-BAUD RATE            9600");
    EXPECT_EQ(text(6, 1, 26), " 3-PROG. PULSE (MS)      1");
    EXPECT_EQ(text(13, 1, 31), "10-LCD LANGUAGE         ENGLISH");
    EXPECT_EQ(text(4, 40, 27), "11-AUTO INCREMENT        ON");
    EXPECT_EQ(text(8, 40, 41), "15-RAM PER SOCKET        ONE COMMON BLOCK");
    EXPECT_EQ(text(12, 40, 29), "19-WORD SPLIT            NONE");
    EXPECT_TRUE(inReverse(25, 13, 8) && inReverse(25, 27, 1) && inReverse(25, 59, 3)) << report();

    openItem("12", "ON ERROR           ");
    ASSERT_TRUE(waitForDrawnText(4, 1, "*  1-STOP AT FIRST"));
    EXPECT_EQ(text(5, 1, 13), "   2-CONTINUE") << report();
    ASSERT_TRUE(answerItem("2", with(record, 31, "01"), 5, 65, "CONTINUE"));
    leaveMenu();
}

TEST_F(E2eSetup, TypedNumberItem) {
    ASSERT_TRUE(startToPrompt());
    const std::string record = lastRecordWritten();
    openMenu();
    openItem("3", "PROG. PULSE (MS)   ");
    ASSERT_TRUE(
        waitForDrawnText(25, 1, "Enter  PROG. PULSE (MS)   value ,or press <ESC> for SETUP menu"));
    EXPECT_EQ(text(2, 21, 7), "     1 ") << report();
    // Kept in the record as the number in hexadecimal (choice + 1).
    ASSERT_TRUE(answerItem("25", with(record, 25, "19"), 6, 25, " 25"));
    leaveMenu();
}

// The programmer refuses the record of a change: its message stays on the item screen until
// a key, and the menu shows the item as the programmer holds it, read again with "j".
TEST_F(E2eSetup, ARefusedChangeIsNotShownAsTaken) {
    ASSERT_TRUE(startToPrompt());
    const std::string record = lastRecordWritten();
    openMenu();
    openItem("12", "ON ERROR           ");
    // Bit 27 of the status word: "PARAMETERS ERROR" (message 38).
    ASSERT_TRUE(control("fail-next 08000000"));
    command("2");
    ASSERT_TRUE(waitForExchanges({"> k", "> " + with(record, 31, "01"), "< F\\r\\n", "> F"}));
    ASSERT_TRUE(waitForExchanges({"> j", "< " + record + ">\\r\\n"}));
    ASSERT_TRUE(waitForDrawnText(24, 1, " PARAMETERS ERROR "));
    ASSERT_TRUE(waitForDrawnText(25, 1, " Hit any key to continue "));
    EXPECT_TRUE(inReverse(24, 1, 18) && inReverse(25, 1, 25)) << report();
    EXPECT_EQ(text(2, 1, 20), "ON ERROR           :") << "the item screen stays\n" << report();

    type("x");
    ASSERT_TRUE(waitForDrawnText(25, 5, kCommandLine));
    EXPECT_EQ(text(5, 65, 13), "STOP AT FIRST") << report();
    EXPECT_EQ(rowTrimmed(24), "") << report();
    leaveMenu();
}

// The record goes out at 9600 and again at 2400; afterwards every command works at 2400.
TEST_F(E2eSetup, BaudItemTo2400AndCommandsAfterwards) {
    ASSERT_TRUE(startToPrompt());
    const std::string record = with(lastRecordWritten(), 5, "09");
    openMenu();
    openItem("2", "BAUD RATE          ");
    ASSERT_TRUE(waitForDrawnText(10, 1, "*  7-9600"));
    command("5");
    const std::size_t change = step().traffic;
    ASSERT_TRUE(
        waitForExchanges({"> k", "> " + record, "< >\\r\\n", "> k", "> " + record, "< >\\r\\n"}));
    ASSERT_TRUE(waitForTraffic("# programmer at 2400 baud", change));
    ASSERT_TRUE(waitForTraffic("# PC line at 2400 baud", change));
    ASSERT_TRUE(waitForDrawnText(5, 25, "2400"));
    leaveMenu();

    command("cr 0 10");
    ASSERT_TRUE(waitForExchanges({"> 00000<", "< >\\r\\n", "> 00010;", "< >\\r\\n", "> S"}));
    ASSERT_TRUE(waitForPrompt());
    EXPECT_NE(output().findRow("*** DONE ***"), 0) << report();

    command("pc");
    ASSERT_TRUE(waitForExchanges({"> H", "< >\\r\\n", "> G"}));
    ASSERT_TRUE(waitForPrompt());
    EXPECT_NE(output().findRow("              DEVICE CODE         : 110C"), 0) << report();
    EXPECT_FALSE(findTraffic("# PC line at 9600 baud", change)) << report();
}

// Item 12 changed and saved, item 13 changed, then the saved setup recalled: the programmer's
// record comes back with item 12 as saved and item 13 as before.
TEST_F(E2eSetup, SaveAndRecall) {
    ASSERT_TRUE(startToPrompt());
    const std::string saved = with(lastRecordWritten(), 31, "01");
    openMenu();
    openItem("12", "ON ERROR           ");
    ASSERT_TRUE(answerItem("2", saved, 5, 65, "CONTINUE"));
    command("s");
    ASSERT_TRUE(waitForExchanges({"> h", "< >\\r\\n"}));
    openItem("13", "CHECKSUM SIZE      ");
    ASSERT_TRUE(answerItem("2", with(saved, 41, "01"), 6, 65, "8 BITS "));
    command("r");
    ASSERT_TRUE(waitForExchanges(
        {"> g", "< >\\r\\n", "> j", "< " + saved + ">\\r\\n", "> [", "<  110C>\\r\\n", "> R"}));
    ASSERT_TRUE(waitForDrawnText(6, 65, "16 BITS"));
    EXPECT_EQ(text(5, 65, 8), "CONTINUE") << report();
    leaveMenu();
}

}  // namespace
}  // namespace orbi::e2e

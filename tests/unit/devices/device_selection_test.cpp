// SELECT DEVICE over the screen model, keys typed in steps (each step's check sees the screen
// as the dialog left it while waiting) and a scripted programmer in virtual time; the last
// test goes through the sample device library against the simulated programmer.

#include "devices/device_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/failure.h"
#include "records/abandon.h"
#include "simulator/programmer.h"
#include "tests/screen_texts.h"
#include "tests/unit/devices/dos_text.h"
#include "tests/unit/support/failures.h"
#include "tests/unit/support/sample_files.h"
#include "tests/unit/support/stepped_keys.h"

namespace orbi {
namespace {

// The end of a good answer from the programmer. It follows the data directly, as in
// "7FF/8/0>\r\n"; a refusal is "?\r\n" instead.
constexpr const char* kOk = ">\r\n";
using namespace test::device_texts;

using test::dosText;

// A device line: four unread characters, the name to position 19, the code, the revision.
std::string deviceLine(const std::string& name, const std::string& code,
                       const std::string& rev = "V1.0") {
    std::string line = "    " + name;
    // Pads the name to position 19, so the code starts at position 20. A name of more than 15
    // characters would lose its end.
    line.resize(19, ' ');
    return line + code + "  " + rev;
}

// The common setup of these tests: a programmer that answers well, a current device of 110C and a
// cursor below earlier output. A test changes only what it is about, either by scripting other
// replies or by giving a library.
struct DialogRig : test::SteppedLinkRig {
    DialogRig() {
        // The size is the last address plus one, so 7FF here becomes the device_size of 0x800
        // checked after a successful selection.
        peer.on("R", std::string("7FF/8/0") + kOk);
        // The answer to "F", which the dialog sends after a refusal.
        peer.on("F", std::string("00000000") + kOk);
        // The code in force before the dialog. Tests that cancel or are refused expect to find it
        // unchanged.
        config.current_device_code = "110C";
        screen.locate(10, 1);  // the dialog starts below earlier output
    }
    void library(const std::vector<std::string>& lines) {
        // Until this is called there is no DEVICE.743 at all, which is the setup for the
        // missing-file case.
        files.files["DEVICE.743"] = dosText(lines);
    }
    StepEnd end;  // what the command came to
    void run() {
        // The result is kept so that a test can tell a message shown inside the dialog from one
        // that the command itself reports.
        end = selectDevice(sx, files);
        // Keys left over mean that the dialog ended sooner than the test planned, in which case
        // later checks in the steps did not run either.
        EXPECT_TRUE(steps.done()) << "keys left untyped\n" << dump();
        // The dialog silences messages while it talks to the programmer. Leaving that on would
        // swallow the messages of whatever runs next.
        EXPECT_FALSE(messages.quiet_messages);
    }
    // The prompt on row 25 in reverse video, the cursor after it, or at the field after it
    // and four blanks.
    void expectPrompt(const std::string& prompt, bool field = true) const {
        // The column after a prompt is its width plus one. An entry field begins four blanks
        // later, at width plus five: for the 62 characters of kChoicePrompt that is 63 without a
        // field and 67 for the echoed key.
        const int width = static_cast<int>(prompt.size());
        EXPECT_EQ(screen.text(25, 1, width), prompt) << dump();
        EXPECT_TRUE(reverse(25, 1, width));
        EXPECT_EQ(screen.row(), 25);
        EXPECT_EQ(screen.column(), width + (field ? 5 : 1));
    }
};

// The code line goes on row 11 (an empty row 10 before it), the cursor then on row 12.
TEST(DeviceSelectByCode, KeysThatEndTheChoiceSendNothing) {
    // run() demands that both keys of the third case are used up, so a Backspace alone must not
    // end the choice; the Enter after it does.
    for (const char* keys : {"\r", "\x1b", "\b\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(keys)));
        DialogRig rig;
        rig.steps.step(keys, [&] {
            EXPECT_EQ(rig.row(11), codeLine("110C"));
            rig.expectPrompt(kChoicePrompt, false);
        });
        rig.run();
        EXPECT_TRUE(rig.sent().empty());
        EXPECT_EQ(rig.row(25), "");
        EXPECT_EQ(rig.row(11), codeLine("110C"));
    }
}

TEST(DeviceSelectByCode, AnyOtherKeyIsEchoedAndThePromptWaits) {
    DialogRig rig;
    rig.steps.step("x");
    // A check runs before the keys of its own step are typed. What "x" did to the screen is
    // therefore tested in the step that types Esc.
    rig.steps.step("\x1b", [&] {
        EXPECT_EQ(rig.screen.text(25, 63, 4), "    ");
        EXPECT_EQ(rig.screen.cell(25, 67).ch, 'x');
        EXPECT_TRUE(rig.reverse(25, 67, 1));
        EXPECT_EQ(rig.screen.text(25, 1, 62), kChoicePrompt);
    });
    rig.run();
    EXPECT_TRUE(rig.sent().empty());
}

// A code goes out in upper case, filled with zeros on the left to four digits and followed by "@":
// "27c" becomes "027C@".
TEST(DeviceSelectByCode, TypedCodeOnTheWireAndTheLineRewrittenInPlace) {
    struct Case {
        const char* typed;
        const char* sent;
    };
    for (const Case& c : {Case{"1\r", "0001@"}, Case{"27c\r", "027C@"}, Case{"1108\r", "1108@"},
                          Case{"C1\r", "00C1@"}}) {
        SCOPED_TRACE(c.typed);
        DialogRig rig;
        // The choice letter is accepted in small letters too; other tests type "C".
        rig.steps.step("c");
        rig.steps.step(c.typed, [&] { rig.expectPrompt(kCodePrompt); });
        rig.run();
        const std::string code = std::string(c.sent).substr(0, 4);
        // An accepted code is followed by "R", which reads the new device's data. Without it,
        // config would keep the size of the device selected before.
        EXPECT_EQ(rig.sent(), (std::vector<std::string>{c.sent, "R"}));
        EXPECT_EQ(rig.config.current_device_code, code);
        EXPECT_EQ(rig.config.device_size, 0x800) << "the device read again";
        EXPECT_EQ(rig.config.erased_text, "00");
        EXPECT_EQ(rig.row(11), codeLine(code)) << rig.dump();
        EXPECT_EQ(rig.row(25), "");
        // The line was rewritten on row 11 and the cursor went back below it. A second code line
        // further down would leave the cursor lower.
        EXPECT_EQ(rig.screen.row(), 12);
    }
}

TEST(DeviceSelectByCode, EmptyEntryRewritesTheLineUnchanged) {
    // Enter on an empty field and Esc after "12" come to the same thing: the typed digits are
    // dropped, and nothing reaches the programmer.
    for (const char* keys : {"\r", "12\x1b"}) {
        DialogRig rig;
        rig.steps.step("C");
        rig.steps.step(keys);
        rig.run();
        EXPECT_TRUE(rig.sent().empty());
        EXPECT_EQ(rig.row(11), codeLine("110C"));
        EXPECT_EQ(rig.screen.row(), 12);
    }
}

TEST(DeviceSelectByCode, MoreThanFourCharactersAreTooLong) {
    // Five characters and Enter, or six, which end the field by themselves.
    for (const char* keys : {"12345\r", "123456"}) {
        SCOPED_TRACE(keys);
        DialogRig rig;
        rig.steps.step("C");
        rig.steps.step(keys);
        // The error does not end the dialog. The code prompt is back and waits, so it takes this
        // Esc to leave.
        rig.steps.step("\x1b", [&] {
            EXPECT_TRUE(rig.showsRow(" PARAMETER TOO LONG")) << rig.dump();
            rig.expectPrompt(kCodePrompt);
        });
        rig.run();
        EXPECT_TRUE(rig.sent().empty());
        EXPECT_FALSE(rig.end.shown) << "the dialog's message is not the command's";
    }
}

TEST(DeviceSelectByCode, RefusalIsADeviceErrorInTheDialogsOwnWords) {
    // Pairs the two replies that decide the outcome with the commands expected on the wire and the
    // code that config holds afterwards.
    struct Case {
        const char* what;
        const char* selection_reply;
        const char* device_reply;
        std::vector<std::string> sent;
        const char* code_after;
    };
    // In the first case the selection is refused, so "R" is not sent and 110C stays. In the second
    // the programmer has already accepted 9F9F when the query fails, so config must name 9F9F, the
    // device now set. Both ask for the error status with "F".
    const std::vector<Case> cases = {
        {"the programmer refuses the code", "?\r\n", "7FF/8/0>\r\n", {"9F9F@", "F"}, "110C"},
        {"the device query after it fails", ">\r\n", "?\r\n", {"9F9F@", "R", "F"}, "9F9F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogRig rig;
        rig.peer.on("9F9F@", c.selection_reply);
        // This reply and the one for "F" have to take the place of those set in the rig's
        // constructor, or the second case would succeed.
        rig.peer.on("R", c.device_reply);
        rig.peer.on("F", std::string("00080000") + kOk);  // "DEVICE NOT ERASED" if it were shown
        rig.steps.step("C");
        rig.steps.step("9f9f\r");
        rig.steps.step("\x1b", [&] {
            EXPECT_TRUE(rig.showsRow(" DEVICE ERROR")) << rig.dump();
            EXPECT_FALSE(rig.showsRow(" DEVICE NOT ERASED"));
            // Messages are already audible again while the dialog waits for the next code, not
            // just after it returns.
            EXPECT_FALSE(rig.messages.quiet_messages);
            rig.expectPrompt(kCodePrompt);
        });
        rig.run();
        EXPECT_EQ(rig.sent(), c.sent);
        EXPECT_EQ(rig.config.current_device_code, c.code_after);
        EXPECT_FALSE(rig.end.shown) << "the dialog's message is not the command's";
    }
}

TEST(DeviceSelectByCode, AbandonedExchangeLeavesNoQuietMessages) {
    DialogRig rig;
    rig.peer.silent = true;
    // With a silent programmer, the armed timeout is what ends the wait for a reply.
    rig.link.timeout_armed = true;
    rig.steps.step("C");
    rig.steps.step("1108\r");
    // Called directly and not through run(), which expects a normal return. The exception passes
    // through the stretch where messages are quiet, so the flag must be restored on that way out
    // as well. The code stays 110C because the programmer did not confirm the new one.
    EXPECT_THROW(selectDevice(rig.sx, rig.files), ReplyTimedOut);
    EXPECT_FALSE(rig.messages.quiet_messages);
    EXPECT_EQ(rig.config.current_device_code, "110C");
}

// Builds a library with a list of count makers and one section for each, holding a single device.
// A count of 3 gives 12 lines: title, three names, marker, three pairs of header and device, and a
// closing marker.
std::vector<std::string> makers(int count) {
    std::vector<std::string> lines{"---  MAKERS"};
    for (int i = 1; i <= count; ++i) lines.push_back("MAKER " + std::to_string(i));
    lines.push_back("---  ");
    for (int i = 1; i <= count; ++i) {
        lines.push_back("---  MAKER " + std::to_string(i));
        lines.push_back(deviceLine("TYPE OF " + std::to_string(i), "1108"));
    }
    lines.push_back("---  ");
    return lines;
}

TEST(DeviceSelectByType, ManufacturerMenuInTwoColumns) {
    DialogRig rig;
    rig.library(makers(3));
    rig.steps.step("T");
    rig.steps.step("\x1b", [&] {
        EXPECT_EQ(rig.row(1), "");
        // The title is 11 characters long, and 69 blanks fill the row to 80, so the reverse video
        // runs across the whole screen.
        EXPECT_EQ(rig.screen.text(2, 1, 80), "---  MAKERS" + std::string(69, ' '));
        EXPECT_TRUE(rig.reverse(2, 1, 80));
        // Three entries: two on the left, one on the right, and a blank row below it.
        EXPECT_EQ(rig.screen.text(4, 1, 39), "*  1-MAKER 1" + std::string(27, ' '));
        EXPECT_EQ(rig.screen.text(5, 1, 39), "*  2-MAKER 2" + std::string(27, ' '));
        // The left column covers 1 to 39 and the right one 40 to 80. An odd count puts the extra
        // entry on the left, and the free place on the right is still painted as blanks in reverse
        // video.
        EXPECT_EQ(rig.screen.text(4, 40, 41), "*  3-MAKER 3" + std::string(29, ' '));
        EXPECT_EQ(rig.screen.text(5, 40, 41), std::string(41, ' '));
        EXPECT_TRUE(rig.reverse(4, 1, 80) && rig.reverse(5, 1, 80));
        EXPECT_EQ(rig.row(6), "");
        rig.expectPrompt(kMakerPrompt);
    });
    rig.run();
    // Esc leaves the command: the screen cleared, the code line on row 2.
    EXPECT_EQ(rig.row(1), "");
    // Leaving a menu does not bring back the earlier screen, so the code line is now on row 2 and
    // not on the row 11 of the dialog by code.
    EXPECT_EQ(rig.row(2), codeLine("110C"));
    EXPECT_EQ(rig.screen.row(), 3);
    EXPECT_TRUE(rig.sent().empty());
}

TEST(DeviceSelectByType, PagingNumbersOfThePageAndReselection) {
    DialogRig rig;
    // One more than the 34 entries that fit on a page, so the second page holds number 35 alone.
    rig.library(makers(35));
    rig.steps.step("T");
    rig.steps.step("p", [&] {  // "P" on the first page does nothing
        rig.expectPrompt("Press <N> for next page, or <CR> to continue", false);
    });
    rig.steps.step("N");
    // While there are several pages, the dialog first waits for a paging key. This Enter accepts
    // the page shown and moves on to the number entry.
    rig.steps.step("\r", [&] {
        EXPECT_EQ(rig.screen.text(4, 1, 12), "* 35-MAKER 3") << rig.dump();
        EXPECT_EQ(rig.row(5), "");
        EXPECT_EQ(rig.screen.text(25, 1, 48), "Press <P> for previous page, or <CR> to continue");
    });
    rig.steps.step("1\r");
    // The 1 typed before is a valid manufacturer, but it stands on the other page, so it is turned
    // down like a number that does not exist.
    rig.steps.step("35\r", [&] {
        EXPECT_EQ(rig.row(23), kImproper);
        EXPECT_TRUE(rig.reverse(23, 1, 23));
        rig.expectPrompt(kMakerPrompt);
    });
    // The space answers the confirmation with something other than Enter, which takes back the
    // choice. The next step checks that the dialog returned to the number entry without leaving
    // the page.
    rig.steps.step(" ", [&] {
        EXPECT_EQ(rig.row(23), "You have selected MAKER 35");
        EXPECT_EQ(rig.row(25), kConfirm);
    });
    rig.steps.step("\x1b", [&] {  // back at the number entry of the same page
        EXPECT_EQ(rig.row(23), "");
        EXPECT_EQ(rig.screen.text(4, 1, 12), "* 35-MAKER 3");
        rig.expectPrompt(kMakerPrompt);
    });
    rig.run();
    EXPECT_EQ(rig.row(2), codeLine("110C"));
}

TEST(DeviceSelectByType, DeviceTypeMenuColumnsAndAnAcceptedDevice) {
    DialogRig rig;
    rig.library({"---  T", "ACME", "---  ACME", deviceLine("FIRST", "1108", "V1.0"),
                 deviceLine("SECOND", "1109", "V2.1"), deviceLine("THIRD", "110A", "REV C"),
                 "---  "});
    // With a single page there is no paging prompt, and the number can be typed at once.
    rig.steps.step("T");
    rig.steps.step("1\r");
    rig.steps.step("\r", [&] {
        EXPECT_EQ(rig.row(23), "You have selected ACME");
        EXPECT_EQ(rig.row(25), kConfirm);
    });
    rig.steps.step("2\r", [&] {
        // This menu is 79 columns wide, one less than the manufacturer menu: 9 characters of
        // header and 30 blanks fill the left column of 39, then 26 of heading and 14 blanks fill
        // the right one of 40.
        EXPECT_EQ(rig.screen.text(2, 1, 79), "---  ACME" + std::string(30, ' ') +
                                                 "DEVICE TYPE SELECTION MENU" +
                                                 std::string(14, ' '));
        // The heading is 34 characters long, so it takes 5 blanks to fill the left column and 6 to
        // fill the right one.
        const std::string heading = "DEVICE NUMBER     CODE    743 REV.";
        EXPECT_EQ(rig.screen.text(4, 1, 39), heading + std::string(5, ' '));
        EXPECT_EQ(rig.screen.text(4, 40, 40), heading + std::string(6, ' '));
        EXPECT_EQ(rig.screen.text(5, 1, 79), std::string(79, ' '));
        EXPECT_TRUE(rig.reverse(2, 1, 79) && rig.reverse(4, 1, 79) && rig.reverse(6, 1, 79));
        // Number 1-2, "-" 3, name 4-18, code 19-22 under "CODE", the revision text (which
        // starts with the line's two blanks after the code) from 26, so under "743 REV.".
        EXPECT_EQ(rig.screen.text(6, 1, 39),
                  " 1-FIRST          1108     V1.0" + std::string(8, ' '));
        EXPECT_EQ(rig.screen.text(7, 1, 39),
                  " 2-SECOND         1109     V2.1" + std::string(8, ' '));
        EXPECT_EQ(rig.screen.text(4, 19, 4), "CODE");
        EXPECT_EQ(rig.screen.text(4, 27, 8), "743 REV.");
        EXPECT_EQ(rig.screen.text(6, 40, 40),
                  " 3-THIRD          110A     REV C" + std::string(8, ' '));
        EXPECT_EQ(rig.screen.text(7, 40, 40), std::string(40, ' '));
        EXPECT_TRUE(rig.reverse(7, 40, 40));
        EXPECT_EQ(rig.row(8), "");
        rig.expectPrompt(kTypePrompt);
    });
    rig.steps.step("\r", [&] {
        // The confirmation shows the device text as the library holds it, so the code and the
        // revision appear with the name.
        EXPECT_EQ(rig.row(23), "You have selected SECOND         1109  V2.1");
        EXPECT_EQ(rig.row(25), kConfirm);
    });
    rig.run();
    // The code sent is the one in the chosen line. Neither menu sends anything before the device
    // is confirmed.
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"1109@", "R"}));
    EXPECT_EQ(rig.config.current_device_code, "1109");
    EXPECT_EQ(rig.row(2), codeLine("1109")) << rig.dump();
}

TEST(DeviceSelectByType, RefusedDeviceWarnsUntilTheNextEntry) {
    DialogRig rig;
    rig.peer.on("9F9F@", "?\r\n");
    // The status behind the refusal. The dialog asks for it but shows its own warning in place of
    // the message it would give.
    rig.peer.on("F", std::string("00800000") + kOk);
    rig.library({"---  T", "ACME", "---  ACME", deviceLine("NEW", "9F9F"),
                 deviceLine("OLD", "1108"), "---  "});
    rig.steps.step("T");
    rig.steps.step("1\r");
    rig.steps.step("\r");
    rig.steps.step("1\r");
    rig.steps.step("\r");
    // The check sees the warning for the refused device. The keys then give a number above the two
    // entries, to find out what the next entry does to the warning.
    rig.steps.step("9\r", [&] {
        // row() drops trailing blanks, and the expected text ends with one, so it is put back for
        // the comparison.
        EXPECT_EQ(rig.row(23) + " ", kWarning);
        EXPECT_EQ(rig.screen.text(24, 1, 74), kContact);
        EXPECT_TRUE(rig.reverse(23, 1, 74) && rig.reverse(24, 1, 74));
        EXPECT_FALSE(rig.showsRow(" DEVICE ERROR")) << "the programmer's message stays quiet";
        rig.expectPrompt(kTypePrompt);
    });
    rig.steps.step("\x1b", [&] {
        // The complaint takes over row 23, and the second line of the warning must go with the
        // first: left on row 24, it would seem to belong to the new message.
        EXPECT_EQ(rig.row(23), kImproper);
        EXPECT_EQ(rig.row(24), "");
    });
    rig.run();
    EXPECT_FALSE(rig.end.shown) << "the refusal's message is not the command's";
    // Esc in the device-type menu leaves the whole command.
    EXPECT_EQ(rig.row(2), codeLine("110C")) << rig.dump();
    EXPECT_EQ(rig.row(3), "");
    // After the refusal there is no "R", so the data of the device in force is left alone.
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"9F9F@", "F"}));
}

TEST(DeviceSelectByType, EmptyListsShowTheirMenuAndEscLeaves) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        // The keys that lead to the menu under test. For the device menu they are the number and
        // the confirmation, typed below as two steps because the dialog waits twice.
        std::string before;
        const char* prompt;
    };
    const std::vector<Case> cases = {
        {"no manufacturers", {"---  T", "---  "}, "", kMakerPrompt},
        {"a section without devices",
         {"---  T", "ACME", "---  ACME", "", "---  "},
         "1\r\r",
         kTypePrompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogRig rig;
        rig.library(c.lines);
        rig.steps.step("T");
        if (!c.before.empty()) {
            rig.steps.step(c.before.substr(0, 2));
            rig.steps.step(c.before.substr(2));
        }
        // With an empty list no number is valid, so even 1 must be turned down.
        rig.steps.step("1\r", [&] { rig.expectPrompt(c.prompt); });
        rig.steps.step("\x1b", [&] {
            EXPECT_EQ(rig.row(23), kImproper);
            EXPECT_TRUE(rig.reverse(2, 1, 20)) << "the title";
            EXPECT_EQ(rig.row(6), "") << rig.dump();
        });
        rig.run();
        EXPECT_EQ(rig.row(2), codeLine("110C"));
        EXPECT_TRUE(rig.sent().empty());
    }
}

TEST(DeviceSelectByType, LibraryFailures) {
    // A first line that is not a marker: message 6 below the dialog's own lines.
    DialogRig bad;
    // One blank after the hyphens where a marker has two.
    bad.library({"--- T", "ACME", "---  ACME", "---  "});
    bad.steps.step("T");
    // A wrong first line is the one library error that the command reports itself: it returns
    // normally, so run() can be used. The cases below leave selectDevice with a failure.
    bad.run();
    EXPECT_TRUE(bad.showsRow(" DEVICE.743 FILE ERROR")) << bad.dump();
    EXPECT_TRUE(bad.showsRow(codeLine("110C"))) << "the screen is not cleared";

    // No file, and a manufacturer without a section: the failure handler's cases.
    DialogRig missing;
    missing.steps.step("T");
    EXPECT_TRUE(test::failsWith([&] { selectDevice(missing.sx, missing.files); },
                                Failure::FileNotFound, FailureSite::DeviceLibrary));

    DialogRig no_section;
    // OTHER is in the list but has no header. The menu cannot tell, so the failure comes only once
    // the maker has been chosen and confirmed.
    no_section.library({"---  T", "ACME", "OTHER", "---  ACME", deviceLine("X", "1108"), "---  "});
    no_section.steps.step("T");
    no_section.steps.step("2\r");
    no_section.steps.step("\r");
    EXPECT_TRUE(test::failsWith([&] { selectDevice(no_section.sx, no_section.files); },
                                Failure::EndOfFile, FailureSite::DeviceLibrary));
    EXPECT_TRUE(no_section.sent().empty());
}

// The sample library against the simulated programmer: both pages of manufacturers, the
// first one's two pages of device types, and entry 35 selected there.
TEST(DeviceSelectByType, SampleLibraryAgainstTheSimulator) {
    // Declared before the rig, so it outlives the port that is given its address below.
    SimulatedProgrammer sim;
    DialogRig rig;
    // The simulator takes the place of the scripted peer. The replies set in the rig's constructor
    // no longer count, and the result is read from the simulator.
    rig.port.setPeer(&sim);
    rig.files.files["DEVICE.743"] = test::sampleFile("DEVICE.743");
    rig.steps.step("T");
    rig.steps.step("N");
    // The check sees the second page, reached by "N". The "P" then goes back, because number 1 is
    // accepted only on the first page.
    rig.steps.step("P",
                   [&] { EXPECT_EQ(rig.screen.text(4, 1, 12), "* 35-ISENTHA") << rig.dump(); });
    rig.steps.step("\r");
    rig.steps.step("1\r");
    rig.steps.step("\r", [&] { EXPECT_EQ(rig.row(23), "You have selected ARVONIC"); });
    rig.steps.step("N", [&] { EXPECT_EQ(rig.screen.text(6, 1, 22), " 1-AVEP16-8       1108"); });
    rig.steps.step("\r", [&] {
        // The second page of types starts at 33, and its numbers go on from the first page. The
        // entry wanted, 35, heads the right column.
        EXPECT_EQ(rig.screen.text(6, 1, 22), "33-AVBP2K-8       4107") << rig.dump();
        EXPECT_EQ(rig.screen.text(6, 40, 22), "35-AVFL020-8      510F");
    });
    rig.steps.step("35\r");
    rig.steps.step("\r");
    rig.run();
    // The simulator and config are checked separately: the code has to arrive at the programmer
    // and also be remembered here.
    EXPECT_EQ(sim.deviceCode(), "510F") << sim.logText();
    EXPECT_EQ(rig.config.current_device_code, "510F");
    // The size comes from the simulator's own answer about the new device and differs from the
    // 0x800 that the scripted reply gives.
    EXPECT_EQ(rig.config.device_size, 0x40000);
    EXPECT_EQ(rig.row(2), codeLine("510F"));
}

}  // namespace
}  // namespace orbi

// The launcher orbimenu as the operator sees it: the stored model started at once, the menu,
// the number prompt and the confirmation, the error display, and where the started programs
// come from. Beside a copy of orbimenu in a scratch install folder stand-in programs note
// how they were started; one test runs the real orbi743 behind the built orbimenu.

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/version.h"
#include "tests/screen_texts.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

// The launcher's texts, the tests' one copy of them.
namespace texts = test::launcher_texts;
const std::vector<std::string>& kBanner = texts::bannerLines();
const std::vector<std::string>& kModelRows = texts::modelRows();
const std::map<int, std::string>& kMenuText = texts::menuText();
const std::map<int, std::string>& kProgram = texts::programs();
const std::string kNumberPrompt = texts::kNumberPrompt;
const std::string kImproper = texts::kImproper;
const std::string kConfirm = texts::kConfirm;
const std::string kDiskOrFileError = texts::kDiskOrFileError;

// What a stand-in program noted: program, arguments (their number), words (the arguments),
// pid, ORBI_COM1, terminal.
using StartRecord = std::map<std::string, std::string>;

// Ends a stand-in with this status, so the launcher's own statuses cannot pass for it.
constexpr int kStandInStatus = 42;

class E2eLauncher : public E2eTest {
protected:
    // A folder of the scratch folder holding a copy of the built orbimenu and stand-ins for
    // `programs`; the path of its orbimenu.
    fs::path installFolder(const std::string& name, const std::vector<std::string>& programs) {
        const fs::path dir = inScratch(name);
        fs::create_directories(dir);
        fs::copy_file(fs::path(std::getenv("ORBI_BIN_DIR")) / "orbimenu", dir / "orbimenu",
                      fs::copy_options::overwrite_existing);
        for (const auto& p : programs) standIn(dir / p);
        return dir / "orbimenu";
    }

    // A program that notes how it was started in started.txt of the working folder and
    // ends with kStandInStatus.
    static void standIn(const fs::path& path, mode_t mode = 0755) {
        std::ofstream out(path);
        out << "#!/bin/sh\n"
               "terminal=no\n"
               "if [ -t 0 ] && [ -t 1 ]; then terminal=yes; fi\n"
               "{\n"
               "  echo \"program=$0\"\n"
               "  echo \"arguments=$#\"\n"
               "  echo \"words=$*\"\n"
               "  echo \"pid=$$\"\n"
               "  echo \"ORBI_COM1=$ORBI_COM1\"\n"
               "  echo \"terminal=$terminal\"\n"
               "} > started.txt.part\n"
               "mv started.txt.part started.txt\n"
               "exit "
            << kStandInStatus << "\n";
        out.close();
        ::chmod(path.c_str(), mode);
    }

    ::testing::AssertionResult startLauncher(const fs::path& orbimenu,
                                             const std::vector<std::string>& args = {}) {
        ConsoleOptions o;
        o.program = orbimenu;
        o.args = args;
        o.com1 = inScratch("COM1-OF-THE-TEST").string();
        return startConsole(o);
    }

    StartRecord startRecord() const {
        StartRecord r;
        std::istringstream in(readFile("started.txt"));
        std::string line;
        while (std::getline(in, line)) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) r[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return r;
    }

    // The stand-in `program` of `folder` replaced the launcher (same process), with the
    // arguments `words`, on the terminal, with the launcher's environment, the terminal
    // handed over in its normal mode.
    ::testing::AssertionResult standInRan(const fs::path& folder, const std::string& program,
                                          const std::vector<std::string>& words = {}) {
        auto ended = waitForExit(kStandInStatus);
        if (!ended) return ended;
        const StartRecord r = startRecord();
        std::string joined;
        for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
        const StartRecord want = {{"program", (fs::canonical(folder) / program).string()},
                                  {"arguments", std::to_string(words.size())},
                                  {"words", joined},
                                  {"pid", std::to_string(consoleProcess().pid())},
                                  {"ORBI_COM1", inScratch("COM1-OF-THE-TEST").string()},
                                  {"terminal", "yes"}};
        if (r != want) {
            auto f = ::testing::AssertionFailure() << "the stand-in noted:\n";
            for (const auto& [k, v] : r) f << "  " << k << "=" << v << "\n";
            f << "expected:\n";
            for (const auto& [k, v] : want) f << "  " << k << "=" << v << "\n";
            return f << report();
        }
        const auto t = consoleTermios();
        if (!t || (t->c_lflag & (ICANON | ECHO)) != (ICANON | ECHO))
            return ::testing::AssertionFailure() << "the terminal was handed over in raw mode";
        if (screen().altScreen())
            return ::testing::AssertionFailure() << "the launcher left the alternate screen on\n"
                                                 << report();
        return ::testing::AssertionSuccess();
    }

    // The number prompt, waiting for the number: the prompt on row 25, the cursor in the
    // empty field at column 72.
    ::testing::AssertionResult waitForNumberPrompt() {
        return waitFor(
            [&] {
                return text(25, 1, 80) == kNumberPrompt + std::string(13, ' ') &&
                       cursorRow() == 25 && cursorColumn() == 72;
            },
            "the number prompt with an empty field");
    }

    // Row 23 names the model (its menu text ends in a blank), row 25 asks to confirm.
    ::testing::AssertionResult waitForConfirmation(int model) {
        const std::string selected = "you have selected " + kMenuText.at(model);
        const std::string shown = selected.substr(0, selected.size() - 1);
        return waitFor([&] { return output().drawnAt(23, 1, shown) && rowTrimmed(25) == kConfirm; },
                       "the confirmation of model " + std::to_string(model));
    }

    // After the end, on the normal screen (which held nothing before the launcher started).
    bool shownAfterTheEnd(const std::string& text) const {
        return !screen().altScreen() && !nowhereOnScreen(text);
    }

    ::testing::AssertionResult waitForErrorDisplay() {
        return waitFor(
            [&] {
                return output().drawnAt(25, 1, std::string(kDiskOrFileError)) &&
                       rowTrimmed(23).empty();
            },
            "the error display on row 25");
    }

    // Rows 1-7: the banner in reverse video from column 15, blanks around it.
    ::testing::AssertionResult showsBanner() const {
        for (int row = 1; row <= 7; ++row) {
            const std::string& line = kBanner[static_cast<std::size_t>(row - 1)];
            if (rowText(row) != std::string(14, ' ') + line + std::string(10, ' ') ||
                !inReverse(row, 15, 56) || !inNormal(row, 1, 14))
                return ::testing::AssertionFailure() << "banner row " << row << "\n" << report();
        }
        return ::testing::AssertionSuccess();
    }
    // Rows 10-12: the model list in reverse video, columns 23 to 62, blanks around it.
    ::testing::AssertionResult showsModelList() const {
        for (int row = 10; row <= 12; ++row) {
            const std::string& line = kModelRows[static_cast<std::size_t>(row - 10)];
            if (rowText(row) != std::string(22, ' ') + line + std::string(18, ' ') ||
                !inReverse(row, 23, 40))
                return ::testing::AssertionFailure() << "model row " << row << "\n" << report();
        }
        return ::testing::AssertionSuccess();
    }
    bool rowsBlank(int from, int to) const {
        for (int r = from; r <= to; ++r)
            if (!rowTrimmed(r).empty()) return false;
        return true;
    }
    // The launcher ended with the screen cleared: the alternate screen was left blank.
    ::testing::AssertionResult leftACleanScreen() const {
        const auto& last = screen().lastAlternateRows();
        if (last.empty()) return ::testing::AssertionFailure() << "never left the alternate screen";
        for (const auto& row : last)
            if (row.find_first_not_of(' ') != std::string::npos)
                return ::testing::AssertionFailure() << "left on the screen: |" << row << "|";
        return ::testing::AssertionSuccess();
    }
};

// --- the menu ---------------------------------------------------------------------------

TEST_F(E2eLauncher, WithoutProgTypTheMenuAsksForTheModel) {
    const fs::path orbimenu = installFolder("inst", {"orbi743"});
    ASSERT_TRUE(startLauncher(orbimenu));
    ASSERT_TRUE(waitForNumberPrompt());
    EXPECT_TRUE(showsBanner());
    EXPECT_TRUE(showsModelList());
    EXPECT_TRUE(rowsBlank(8, 9));
    EXPECT_TRUE(rowsBlank(13, 24));
    EXPECT_TRUE(inReverse(25, 1, 67));
    EXPECT_TRUE(inNormal(25, 68, 4));
    EXPECT_FALSE(fs::exists(inScratch("PROG.TYP")));
}

// Each model confirmed with Enter: PROG.TYP holds its five bytes and its program runs.
class E2eLauncherModel : public E2eLauncher, public ::testing::WithParamInterface<int> {};

TEST_P(E2eLauncherModel, ConfirmedModelIsStoredAndItsProgramStarted) {
    const int model = GetParam();
    const fs::path orbimenu = installFolder("inst", {"orbi716", "orbi742", "orbi743"});
    ASSERT_TRUE(startLauncher(orbimenu));
    ASSERT_TRUE(waitForNumberPrompt());
    type(std::to_string(model));
    ASSERT_TRUE(waitForDrawnText(25, 72, std::to_string(model)));
    EXPECT_TRUE(inReverse(25, 72, 1));
    press(Key::Enter);
    ASSERT_TRUE(waitForConfirmation(model));
    const int selected_end = 18 + static_cast<int>(kMenuText.at(model).size());
    EXPECT_TRUE(inReverse(23, 1, selected_end)) << report();
    EXPECT_TRUE(inNormal(23, selected_end + 1, 5)) << report();
    EXPECT_TRUE(inReverse(25, 1, 59)) << report();
    EXPECT_TRUE(showsModelList());
    EXPECT_FALSE(fs::exists(inScratch("PROG.TYP"))) << "written before the confirmation";

    press(Key::Enter);
    ASSERT_TRUE(standInRan(orbimenu.parent_path(), kProgram.at(model)));
    const std::string stored = std::string(" ") + static_cast<char>('0' + model) + " \r\n";
    EXPECT_EQ(readFile("PROG.TYP"), stored);
}

INSTANTIATE_TEST_SUITE_P(Models, E2eLauncherModel, ::testing::Values(1, 2, 3),
                         [](const auto& case_info) {
                             return "Model" + std::to_string(case_info.param);
                         });

// Anything but 1, 2 or 3 brings the message and the prompt again; it stays until a valid
// entry replaces it.
struct ImproperCase {
    const char* name;
    std::string typed;  // Enter included where the entry needs one
};
void PrintTo(const ImproperCase& c, std::ostream* os) { *os << c.name; }

class E2eLauncherImproper : public E2eLauncher,
                            public ::testing::WithParamInterface<ImproperCase> {};

TEST_P(E2eLauncherImproper, BringsTheMessageAndThePromptAgain) {
    const fs::path orbimenu = installFolder("inst", {"orbi742"});
    ASSERT_TRUE(startLauncher(orbimenu));
    ASSERT_TRUE(waitForNumberPrompt());
    ASSERT_TRUE(rowTrimmed(23).empty());
    type(GetParam().typed);
    ASSERT_TRUE(waitFor([&] { return output().drawnAt(23, 1, std::string(kImproper)); },
                        "the improper-number message"));
    ASSERT_TRUE(waitForNumberPrompt());
    EXPECT_TRUE(inReverse(23, 1, static_cast<int>(kImproper.size())));
    EXPECT_TRUE(showsModelList());

    type("2");
    press(Key::Enter);
    ASSERT_TRUE(waitForConfirmation(2));
    press(Key::Esc);
    ASSERT_TRUE(waitForExit(0));
    EXPECT_FALSE(fs::exists(inScratch("PROG.TYP")));
}

INSTANTIATE_TEST_SUITE_P(Entries, E2eLauncherImproper,
                         ::testing::Values(ImproperCase{"Zero", "0\r"}, ImproperCase{"Four", "4\r"},
                                           ImproperCase{"Letter", "a\r"},
                                           ImproperCase{"Blank", " \r"},
                                           ImproperCase{"TwoDigits", "12\r"},
                                           ImproperCase{"Nothing", "\r"},
                                           ImproperCase{"FiveCharactersEndTheField", "11111"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(E2eLauncher, SpaceAtTheConfirmationAsksAgain) {
    const fs::path orbimenu = installFolder("inst", {"orbi716", "orbi743"});
    ASSERT_TRUE(startLauncher(orbimenu));
    ASSERT_TRUE(waitForNumberPrompt());
    type("3\r");
    ASSERT_TRUE(waitForConfirmation(3));
    type(" ");
    ASSERT_TRUE(waitForNumberPrompt());
    EXPECT_TRUE(rowTrimmed(23).empty()) << report();
    EXPECT_TRUE(showsBanner());
    EXPECT_TRUE(showsModelList());
    type("1\r");
    ASSERT_TRUE(waitForConfirmation(1));
    press(Key::Enter);
    ASSERT_TRUE(standInRan(orbimenu.parent_path(), "orbi716"));
    EXPECT_EQ(readFile("PROG.TYP"), " 1 \r\n");
}

// Escape at the number prompt (after a digit) or at the confirmation: the screen is
// cleared, the launcher ends, PROG.TYP (here one holding no model) is left as it was.
class E2eLauncherEscape : public E2eLauncher, public ::testing::WithParamInterface<bool> {};

TEST_P(E2eLauncherEscape, EndsWithTheScreenClearedAndProgTypUnchanged) {
    const bool at_confirmation = GetParam();
    writeFile("PROG.TYP", " 7 \r\n");
    const fs::path orbimenu = installFolder("inst", {"orbi742"});
    ASSERT_TRUE(startLauncher(orbimenu));
    ASSERT_TRUE(waitForNumberPrompt());
    type("2");
    if (at_confirmation) {
        press(Key::Enter);
        ASSERT_TRUE(waitForConfirmation(2));
    } else {
        ASSERT_TRUE(waitForDrawnText(25, 72, "2"));
    }
    press(Key::Esc);
    ASSERT_TRUE(waitForExit(0));
    EXPECT_TRUE(leftACleanScreen());
    EXPECT_TRUE(rowsBlank(1, 25)) << "printed after the end:\n" << report();
    const auto t = consoleTermios();
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_EQ(readFile("PROG.TYP"), " 7 \r\n");
    EXPECT_FALSE(fs::exists(inScratch("started.txt")));
}

INSTANTIATE_TEST_SUITE_P(Where, E2eLauncherEscape, ::testing::Bool(), [](const auto& case_info) {
    return std::string(case_info.param ? "AtTheConfirmation" : "AtTheNumberPrompt");
});

// --- PROG.TYP at the start --------------------------------------------------------------

struct StoredCase {
    const char* name;
    std::string content;
    int model;  // started at once; 0: the menu
};
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class E2eLauncherStored : public E2eLauncher, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(E2eLauncherStored, ValidModelStartsAtOnceOtherNumbersBringTheMenu) {
    const StoredCase& c = GetParam();
    writeFile("PROG.TYP", c.content);
    const fs::path orbimenu = installFolder("inst", {"orbi716", "orbi742", "orbi743"});
    ASSERT_TRUE(startLauncher(orbimenu));
    if (c.model != 0) {
        ASSERT_TRUE(standInRan(orbimenu.parent_path(), kProgram.at(c.model)));
        // Nothing but the cleared screen was shown, and nothing is left on the terminal.
        EXPECT_TRUE(leftACleanScreen());
        EXPECT_TRUE(rowsBlank(1, 25)) << report();
    } else {
        ASSERT_TRUE(waitForNumberPrompt());
        EXPECT_TRUE(showsBanner());
        EXPECT_TRUE(showsModelList());
    }
    EXPECT_EQ(readFile("PROG.TYP"), c.content);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, E2eLauncherStored,
    ::testing::Values(StoredCase{"AsWritten3", " 3 \r\n", 3}, StoredCase{"Bare1", "1", 1},
                      StoredCase{"AfterLineEndsUpToAComma2", "\r\n  2,5\r\n", 2},
                      StoredCase{"Zero", " 0 \r\n", 0}, StoredCase{"Four", " 4 \r\n", 0},
                      StoredCase{"Nine", "9\r\n", 0}, StoredCase{"Letters", "ABC\r\n", 0},
                      StoredCase{"Fraction", "2.5\r\n", 0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// --- the error display ------------------------------------------------------------------

// PROG.TYP that holds no number or cannot be read: the error display without the banner;
// only Escape leaves it.
class E2eLauncherUnreadable : public E2eLauncher,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(E2eLauncherUnreadable, ShowsTheErrorDisplayUntilEscape) {
    const std::string kind = GetParam();
    if (kind == "Empty") writeFile("PROG.TYP", "");
    if (kind == "BlanksAndLineEnds") writeFile("PROG.TYP", "  \r\n\r\n ");
    if (kind == "AFolder") fs::create_directory(inScratch("PROG.TYP"));
    // Never opened: its reads would give NUL bytes without end, or wait for a writer.
    if (kind == "ADevice") fs::create_symlink("/dev/full", inScratch("PROG.TYP"));
    if (kind == "AFifo") {
        ASSERT_EQ(::mkfifo(inScratch("PROG.TYP").c_str(), 0600), 0);
    }
    // Blanks and line ends past the bound of a line.
    if (kind == "EndlessBlanks") writeFile("PROG.TYP", std::string(100000, ' ') + "3\r\n");
    const fs::path orbimenu = installFolder("inst", {"orbi743"});
    ASSERT_TRUE(startLauncher(orbimenu));
    ASSERT_TRUE(waitForErrorDisplay());
    EXPECT_TRUE(inReverse(25, 1, static_cast<int>(kDiskOrFileError.size())));
    EXPECT_TRUE(rowsBlank(1, 24)) << report();

    type("3\r x");
    press(Key::Enter);
    settle();
    EXPECT_FALSE(consoleProcess().ended()) << report();
    EXPECT_EQ(rowTrimmed(25), kDiskOrFileError);
    press(Key::Esc);
    ASSERT_TRUE(waitForExit(2));
    EXPECT_TRUE(leftACleanScreen());
    // The reason follows on the normal screen.
    EXPECT_TRUE(shownAfterTheEnd("orbimenu: ")) << report();
    EXPECT_FALSE(fs::exists(inScratch("started.txt")));
}

INSTANTIATE_TEST_SUITE_P(Files, E2eLauncherUnreadable,
                         ::testing::Values("Empty", "BlanksAndLineEnds", "AFolder", "ADevice",
                                           "AFifo", "EndlessBlanks"),
                         [](const auto& case_info) { return std::string(case_info.param); });

// Writing PROG.TYP fails after the confirmation: the menu stays, rows 23 and 25 make way
// for the error display, and no program is started.
class E2eLauncherWriteFails : public E2eLauncher,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(E2eLauncherWriteFails, ShowsTheErrorDisplayOverTheMenu) {
    const std::string kind = GetParam();
    // The file would go into a folder that is not there.
    if (kind == "NoFolder") fs::create_symlink("gone/PROG.TYP", inScratch("PROG.TYP"));
    const fs::path orbimenu = installFolder("inst", {"orbi742"});
    if (kind == "DiskFull") {
        // A full disk: no file may grow past 0 blocks (EFBIG). Started through a script that
        // sets the limit, so that orbimenu still runs from its own folder.
        std::ofstream(inScratch("full-disk"))
            << "#!/bin/sh\nulimit -f 0\nexec '" << orbimenu.string() << "'\n";
        fs::permissions(inScratch("full-disk"), fs::perms::owner_all);
        ASSERT_TRUE(startLauncher(inScratch("full-disk")));
    } else {
        ASSERT_TRUE(startLauncher(orbimenu));
    }
    ASSERT_TRUE(waitForNumberPrompt());
    type("2\r");
    ASSERT_TRUE(waitForConfirmation(2));
    press(Key::Enter);
    ASSERT_TRUE(waitForErrorDisplay());
    EXPECT_TRUE(showsBanner());
    EXPECT_TRUE(showsModelList());
    press(Key::Esc);
    ASSERT_TRUE(waitForExit(2));
    EXPECT_FALSE(fs::exists(inScratch("started.txt")));
}

INSTANTIATE_TEST_SUITE_P(Writes, E2eLauncherWriteFails, ::testing::Values("DiskFull", "NoFolder"),
                         [](const auto& case_info) { return std::string(case_info.param); });

// The stored model's program is not beside orbimenu (one of that name in the working
// folder does not count): the menu, with rows 15-16 naming PROG.TYP and the missing program;
// the model chosen there replaces PROG.TYP and is started.
TEST_F(E2eLauncher, StoredProgramMissingBringsTheMenuBack) {
    writeFile("PROG.TYP", " 2 \r\n");
    standIn(inScratch("orbi742"));
    const fs::path orbimenu = installFolder("inst", {"orbi743"});
    ASSERT_TRUE(startLauncher(orbimenu));
    ASSERT_TRUE(waitForNumberPrompt());
    EXPECT_TRUE(showsBanner());
    EXPECT_TRUE(showsModelList());
    EXPECT_EQ(rowTrimmed(15),
              "PROG.TYP remembers model 2, but orbi742 is not installed beside orbimenu.")
        << report();
    EXPECT_EQ(rowTrimmed(16), "Select the connected model again: the choice replaces PROG.TYP.")
        << report();
    type("3\r");
    ASSERT_TRUE(waitForConfirmation(3));
    press(Key::Enter);
    ASSERT_TRUE(standInRan(orbimenu.parent_path(), "orbi743"));
    EXPECT_EQ(readFile("PROG.TYP"), " 3 \r\n");
}

// A chosen program that cannot be run (here: not allowed to): PROG.TYP keeps the choice, the
// banner is redrawn without the list.
TEST_F(E2eLauncher, ChosenProgramThatCannotRunKeepsTheChoice) {
    const fs::path orbimenu = installFolder("inst", {});
    standIn(orbimenu.parent_path() / "orbi716", 0644);
    ASSERT_TRUE(startLauncher(orbimenu));
    ASSERT_TRUE(waitForNumberPrompt());
    type("1\r");
    ASSERT_TRUE(waitForConfirmation(1));
    press(Key::Enter);
    ASSERT_TRUE(waitForErrorDisplay());
    EXPECT_TRUE(showsBanner());
    EXPECT_TRUE(rowsBlank(8, 24)) << report();
    EXPECT_EQ(readFile("PROG.TYP"), " 1 \r\n");
    press(Key::Esc);
    ASSERT_TRUE(waitForExit(2));
    EXPECT_FALSE(fs::exists(inScratch("started.txt")));
}

// --- where the programs come from -------------------------------------------------------

struct FolderCase {
    const char* name;
    std::string install;  // folder of orbimenu and its programs; "" is the working folder
    std::string link;     // a folder with a symbolic link to orbimenu, started through it
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class E2eLauncherFolder : public E2eLauncher, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(E2eLauncherFolder, ProgramsComeFromTheFolderOfOrbimenu) {
    const FolderCase& c = GetParam();
    writeFile("PROG.TYP", " 3 \r\n");
    fs::path orbimenu;
    if (c.install.empty()) {
        orbimenu = installFolder(".", {"orbi743"});
    } else {
        // A program of the same name in the working folder, which must not run.
        standIn(inScratch("orbi743"));
        orbimenu = installFolder(c.install, {"orbi743"});
    }
    const fs::path folder = orbimenu.parent_path();
    if (!c.link.empty()) {
        fs::create_directories(inScratch(c.link));
        fs::create_symlink(orbimenu, inScratch(c.link) / "orbimenu");
        orbimenu = inScratch(c.link) / "orbimenu";
    }
    ASSERT_TRUE(startLauncher(orbimenu));
    ASSERT_TRUE(standInRan(folder, "orbi743"));
}

INSTANTIATE_TEST_SUITE_P(Folders, E2eLauncherFolder,
                         ::testing::Values(FolderCase{"InstallFolderApart", "inst/bin", ""},
                                           FolderCase{"WorkingFolderIsTheInstallFolder", "", ""},
                                           FolderCase{"StartedThroughASymbolicLink", "inst/bin",
                                                      "links"}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --- the command line -------------------------------------------------------------------

// The console's options for the line and the logs reach the started program, in the order
// given and each in two words, whichever spelling was typed.
TEST_F(E2eLauncher, HandsTheConsoleOptionsToTheStartedProgram) {
    writeFile("PROG.TYP", " 3 \r\n");
    const fs::path orbimenu = installFolder("inst", {"orbi743"});
    ASSERT_TRUE(startLauncher(orbimenu, {"--port=/dev/ttyUSB7", "--trace", "line.trace",
                                         "--alt-port", "/dev/ttyS1", "--log=runs.jsonl"}));
    ASSERT_TRUE(standInRan(orbimenu.parent_path(), "orbi743",
                           {"--port", "/dev/ttyUSB7", "--trace", "line.trace", "--alt-port",
                            "/dev/ttyS1", "--log", "runs.jsonl"}));
}

// --help and --version answer and end at a terminal too, without the menu or the stored
// model's program; a command line it cannot take ends with status 2 and starts nothing.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string shown;  // on the normal screen after the end
};
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class E2eLauncherCommandLine : public E2eLauncher,
                               public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(E2eLauncherCommandLine, StartsNothing) {
    const CommandLineCase& c = GetParam();
    writeFile("PROG.TYP", " 3 \r\n");
    const fs::path orbimenu = installFolder("inst", {"orbi743"});
    ASSERT_TRUE(startLauncher(orbimenu, c.args));
    ASSERT_TRUE(waitForExit(c.status));
    EXPECT_TRUE(shownAfterTheEnd(c.shown)) << report();
    EXPECT_FALSE(fs::exists(inScratch("started.txt")));
    EXPECT_EQ(readFile("PROG.TYP"), " 3 \r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, E2eLauncherCommandLine,
    ::testing::Values(
        CommandLineCase{"Help", {"--help"}, 0, "Usage: orbimenu [OPTION]..."},
        CommandLineCase{"HelpEndsWithTheExitStatuses",
                        {"--help"},
                        0,
                        "Exit status: the started program's own once it runs"},
        CommandLineCase{"Version", {"--version"}, 0, std::string("orbimenu ") + kProjectVersion},
        CommandLineCase{"UnknownOption",
                        {"--port", "/dev/ttyUSB0", "--run", "JOB"},
                        2,
                        "orbimenu: unknown option --run (see orbimenu --help)"},
        CommandLineCase{"MissingValue", {"--trace"}, 2, "orbimenu: missing value for --trace"},
        CommandLineCase{"Operand", {"orbi743"}, 2, "orbimenu: unexpected argument \"orbi743\""},
        // What else the line holds is judged beside --help too.
        CommandLineCase{"HelpWithAnArgument",
                        {"--help", "extra"},
                        2,
                        "orbimenu: unexpected argument \"extra\" (see orbimenu --help)"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// --- signals ----------------------------------------------------------------------------

class E2eLauncherSignal : public E2eLauncher, public ::testing::WithParamInterface<int> {};

TEST_P(E2eLauncherSignal, AtTheMenuRestoresTheTerminal) {
    const int sig = GetParam();
    const fs::path orbimenu = installFolder("inst", {"orbi743"});
    ASSERT_TRUE(startLauncher(orbimenu));
    ASSERT_TRUE(waitForNumberPrompt());
    auto running = consoleTermios();
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->c_lflag & (ICANON | ECHO), 0u);
    signalConsole(sig);
    ASSERT_TRUE(waitForEnd());
    const int st = consoleProcess().status();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 128 + sig) << consoleProcess().describeStatus();
    auto after = consoleTermios();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_FALSE(screen().altScreen());
    // The last screen stays readable on the normal screen, as the console leaves its own.
    EXPECT_TRUE(shownAfterTheEnd(kBanner[2])) << report();
    EXPECT_FALSE(fs::exists(inScratch("started.txt")));
}

INSTANTIATE_TEST_SUITE_P(Signals, E2eLauncherSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& case_info) {
                             return std::string(sigabbrev_np(case_info.param));
                         });

// --- the real console behind the launcher -----------------------------------------------

TEST_F(E2eLauncher, ChosenModel3RunsTheConsoleAgainstTheProgrammer) {
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(quickSimulator()));
    ConsoleOptions o;
    o.program = fs::path(std::getenv("ORBI_BIN_DIR")) / "orbimenu";
    ASSERT_TRUE(startConsole(o));  // COM1 is the simulator's link, through the environment
    ASSERT_TRUE(waitForNumberPrompt());
    type("3\r");
    ASSERT_TRUE(waitForConfirmation(3));
    press(Key::Enter);
    ASSERT_TRUE(waitForPrompt());
    EXPECT_EQ(readFile("PROG.TYP"), " 3 \r\n");
    // The console ends as it does when started alone, the terminal back in its normal mode.
    type("q\r");
    ASSERT_TRUE(waitForExit(0));
    auto after = consoleTermios();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

}  // namespace
}  // namespace orbi::e2e

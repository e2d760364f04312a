#include "launcher/launcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fake/fakes.h"
#include "platform/screen.h"
#include "tests/screen_texts.h"

namespace orbi {
namespace {

namespace texts = test::launcher_texts;
using Outcome = FakeProgramStarter::Outcome;

// One run of the launcher over typed keys, files in memory and the fake starter.
struct LauncherRun {
    // Members are initialised in the order they are declared, and that order is needed here:
    // keyboard is built from keys, and services from screen, keyboard, files and starter.
    TextScreen screen;
    ScriptedKeys keys;
    Keyboard keyboard{keys};
    MemoryFileSystem files;
    FakeProgramStarter starter;
    LauncherServices services{screen, keyboard, files, starter};

    // Reverse video is colour 0 on colour 7. One cell is looked at, so callers pass the first cell
    // of the text they check.
    bool reverseAt(int row, int column) const {
        return screen.cell(row, column).fg == 0 && screen.cell(row, column).bg == 7;
    }
    // Compares characters and not colours, so a row of reversed blanks would count as blank too.
    bool blank() const {
        for (int r = 1; r <= TextScreen::kRows; ++r)
            if (screen.rowText(r) != std::string(TextScreen::kColumns, ' ')) return false;
        return true;
    }
    // Looks the name up with find because operator[] would create an empty PROG.TYP; a missing
    // file and an empty one stay different results.
    std::optional<std::string> progTyp() const {
        auto it = files.files.find("PROG.TYP");
        if (it == files.files.end()) return std::nullopt;
        return it->second;
    }
};

// How a run ends: the program replaced by the one started, waiting on the error display
// (the keys typed ran out there), or back to the caller without a program started.
enum class End { Replaced, ErrorDisplay, Returned };

struct RunCase {
    const char* what;
    std::optional<std::string> prog_typ;  // PROG.TYP before the run; none when empty
    std::string keys;
    Outcome outcome;                   // what the starter does
    std::vector<std::string> started;  // the programs asked for, in order
    std::optional<std::string> prog_typ_after;
    End end;
};

const std::vector<RunCase> kRuns = {
    {"a stored model starts at once",
     " 2 \r\n",
     "",
     Outcome::Replaced,
     {"orbi742"},
     " 2 \r\n",
     End::Replaced},
    {"a stored model of another form", "3", "", Outcome::Replaced, {"orbi743"}, "3", End::Replaced},
    {"no PROG.TYP: the menu, PROG.TYP written, the chosen program started",
     std::nullopt,
     "3\r\r",
     Outcome::Replaced,
     {"orbi743"},
     " 3 \r\n",
     End::Replaced},
    {"PROG.TYP of model 0: the menu",
     " 0 \r\n",
     "1\r\r",
     Outcome::Replaced,
     {"orbi716"},
     " 1 \r\n",
     End::Replaced},
    {"a wrong number, then another after a space",
     std::nullopt,
     "7\r1\r 2\r\r",
     Outcome::Replaced,
     {"orbi742"},
     " 2 \r\n",
     End::Replaced},
    {"a stored model not allowed to run",
     " 1 \r\n",
     "",
     Outcome::Refused,
     {"orbi716"},
     " 1 \r\n",
     End::ErrorDisplay},
    {"a chosen model that cannot be started keeps its number",
     std::nullopt,
     "2\r\r",
     Outcome::Refused,
     {"orbi742"},
     " 2 \r\n",
     End::ErrorDisplay},
    {"a start that returns",
     " 3 \r\n",
     "",
     Outcome::Returns,
     {"orbi743"},
     " 3 \r\n",
     End::ErrorDisplay},
    {"PROG.TYP holding no number",
     "   \r\n",
     "",
     Outcome::Replaced,
     {},
     "   \r\n",
     End::ErrorDisplay},
    {"Escape at the number prompt",
     std::nullopt,
     "\x1b",
     Outcome::Replaced,
     {},
     std::nullopt,
     End::Returned},
    {"Escape in the number field",
     std::nullopt,
     "12\x1b",
     Outcome::Replaced,
     {},
     std::nullopt,
     End::Returned},
    {"Escape at the confirmation",
     " 0 \r\n",
     "3\r\x1b",
     Outcome::Replaced,
     {},
     " 0 \r\n",
     End::Returned},
};

// Runs `c`; the run ends as `c.end` says, and what it started and left in PROG.TYP is
// checked. The run is handed back for a look at its screen.
void runCase(const RunCase& c, LauncherRun& run) {
    if (c.prog_typ) run.files.files["PROG.TYP"] = *c.prog_typ;
    run.keys.type(c.keys);
    run.starter.outcome = c.outcome;
    switch (c.end) {
    case End::Replaced: EXPECT_THROW(runLauncher(run.services), ProgramReplaced); break;
    case End::ErrorDisplay:
        EXPECT_THROW(runLauncher(run.services), std::logic_error);  // waits for Escape
        break;
    case End::Returned: {
        const LauncherEnd end = runLauncher(run.services);
        EXPECT_FALSE(end.after_error);
        EXPECT_TRUE(run.blank());
        break;
    }
    }
    EXPECT_TRUE(run.keys.empty());
    EXPECT_EQ(run.starter.started, c.started);
    EXPECT_EQ(run.progTyp(), c.prog_typ_after);
}

TEST(LauncherRun, EndsAsTheStoredModelAndTheKeysSay) {
    for (const RunCase& c : kRuns) {
        // Puts the row's description into the message of any failure inside runCase, which is
        // shared by all rows.
        SCOPED_TRACE(c.what);
        LauncherRun run;
        runCase(c, run);
    }
}

// The words for the started program reach it whichever way the model was found, and
// nothing else is added to them.
TEST(LauncherRun, TheStartedProgramGetsTheArgumentsItWasGiven) {
    const std::vector<std::string> words = {"--port", "/dev/ttyUSB0", "--log", "runs.jsonl"};
    for (const RunCase& c : kRuns) {
        if (c.started.empty()) continue;
        SCOPED_TRACE(c.what);
        LauncherRun run;
        run.services.program_arguments = words;
        runCase(c, run);
        EXPECT_EQ(run.starter.arguments,
                  std::vector<std::vector<std::string>>(c.started.size(), words));
    }
    LauncherRun run;
    runCase(kRuns[0], run);
    EXPECT_EQ(run.starter.arguments, std::vector<std::vector<std::string>>{{}});
}

TEST(LauncherRun, StoredModelStartsWithoutTheMenu) {
    LauncherRun run;
    runCase(kRuns[0], run);
    // The run stopped at the start itself, so a menu drawn before it would still be on the screen.
    EXPECT_TRUE(run.blank());
}

TEST(LauncherRun, MenuShowsBannerAndModelsAndTheChoiceBeforeTheStart) {
    LauncherRun run;
    runCase(kRuns[2], run);
    const std::vector<std::string>& banner = texts::bannerLines();
    for (std::size_t i = 0; i < banner.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        EXPECT_EQ(run.screen.text(row, 15, static_cast<int>(banner[i].size())), banner[i]);
        EXPECT_TRUE(run.reverseAt(row, 15));
    }
    const std::vector<std::string>& models = texts::modelRows();
    for (std::size_t i = 0; i < models.size(); ++i) {
        const int row = 10 + static_cast<int>(i);
        EXPECT_EQ(run.screen.text(row, 23, static_cast<int>(models[i].size())), models[i]);
        EXPECT_TRUE(run.reverseAt(row, 23));
    }
    // Row 2 of the table chooses model 3, hence entry 3 of the menu text. The exception at the
    // start leaves the menu as it was, so it can be read here.
    const std::string selected = "you have selected " + texts::menuText().at(3);
    EXPECT_EQ(run.screen.text(23, 1, static_cast<int>(selected.size())), selected);
    const std::string confirm = texts::kConfirm;
    EXPECT_EQ(run.screen.text(25, 1, static_cast<int>(confirm.size())), confirm);
}

// The program PROG.TYP remembers is not installed: the menu comes back with a word on why
// (naming PROG.TYP and the program), and a choice made there replaces PROG.TYP; Escape
// leaves it as it was.
TEST(LauncherRun, RememberedProgramNotInstalledBringsTheMenuBack) {
    struct Case {
        const char* what;
        std::string keys;
        std::vector<std::string> started;
        std::string prog_typ_after;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"another model chosen", "3\r\r", {"orbi716", "orbi743"}, " 3 \r\n", true},
        {"Escape at the number prompt", "\x1b", {"orbi716"}, " 1 \r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherRun run;
        run.files.files["PROG.TYP"] = " 1 \r\n";
        run.starter.missing = {"orbi716"};
        run.keys.type(c.keys);
        if (c.replaced) {
            EXPECT_THROW(runLauncher(run.services), ProgramReplaced);
            EXPECT_EQ(run.screen.rowText(15).find(
                          "PROG.TYP remembers model 1, but orbi716 is not installed"),
                      0u)
                << run.screen.rowText(15);
            EXPECT_NE(run.screen.rowText(16).find("the choice replaces PROG.TYP"),
                      std::string::npos)
                << run.screen.rowText(16);
            EXPECT_EQ(run.screen.text(10, 23, static_cast<int>(texts::modelRows()[0].size())),
                      texts::modelRows()[0]);
        } else {
            const LauncherEnd end = runLauncher(run.services);
            EXPECT_FALSE(end.after_error);
            EXPECT_TRUE(run.blank());
        }
        EXPECT_TRUE(run.keys.empty());
        EXPECT_EQ(run.starter.started, c.started);
        EXPECT_EQ(run.progTyp(), c.prog_typ_after);
    }
}

// A program chosen at the menu that is not installed keeps the error display: the choice is
// in PROG.TYP, and the next start brings the menu back as above.
TEST(LauncherRun, ChosenProgramNotInstalledShowsTheErrorDisplay) {
    LauncherRun run;
    run.starter.missing = {"orbi742"};
    run.keys.type("2\r\r\x1b");
    const LauncherEnd end = runLauncher(run.services);
    EXPECT_TRUE(end.after_error);
    EXPECT_EQ(run.starter.started, std::vector<std::string>{"orbi742"});
    EXPECT_EQ(run.progTyp(), " 2 \r\n");
}

TEST(LauncherRun, ErrorDisplayWaitsForEscapeAndEndsCleared) {
    for (const RunCase& c : kRuns) {
        // Each such row is run twice: first without Escape, which stops with the error still on
        // show, then with it, to follow the return to the caller.
        if (c.end != End::ErrorDisplay) continue;
        SCOPED_TRACE(c.what);
        {
            LauncherRun run;
            runCase(c, run);
            const std::string error = texts::kDiskOrFileError;
            // The whole row is compared, so remains of a longer prompt behind the error text would
            // fail the test.
            EXPECT_EQ(run.screen.rowText(25), error + std::string(80 - error.size(), ' '));
            EXPECT_TRUE(run.reverseAt(25, 1));
            EXPECT_EQ(run.screen.rowText(23), std::string(80, ' '));
        }
        LauncherRun run;
        if (c.prog_typ) run.files.files["PROG.TYP"] = *c.prog_typ;
        run.starter.outcome = c.outcome;
        // The x, Enter and space must be read without ending the display; Escape ends it. All of
        // them being used up is checked below.
        run.keys.type(c.keys + "x\r \x1b");
        const LauncherEnd end = runLauncher(run.services);
        EXPECT_TRUE(end.after_error);
        EXPECT_FALSE(end.failure.empty());
        EXPECT_TRUE(run.keys.empty());
        EXPECT_TRUE(run.blank());
        // Closing the error display leaves PROG.TYP alone, so a chosen model that was refused
        // keeps its number.
        EXPECT_EQ(run.progTyp(), c.prog_typ_after);
    }
}

}  // namespace
}  // namespace orbi

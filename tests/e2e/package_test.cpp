// The Debian package: built by CPack from the build folder that ships (the Release build
// that scripts/test.sh names in ORBI_PACKAGE_BUILD_DIR; without it, the folder of this
// test), unpacked into a scratch root with dpkg -x (no root rights, nothing installed on the
// system), and the installed orbimenu started in a working folder set up as an operator
// would: the sample files copied from the package, model 3 chosen, the installed orbi743 at
// its prompt against the installed sim743. The package passes lintian, its programs are
// hardened, and the manual pages name the sample folder of the prefix they were installed
// under.

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "tests/screen_texts.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

// The build folder packed and installed.
fs::path packagedBuild() {
    if (const char* dir = std::getenv("ORBI_PACKAGE_BUILD_DIR"); dir && *dir) return dir;
    return fs::path(ORBI_OWN_BUILD_DIR);
}

// The value of `name` in the CMake cache of `build`; empty when it has none.
std::string cacheEntry(const fs::path& build, const std::string& name) {
    std::ifstream in(build / "CMakeCache.txt");
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        const std::size_t equals = line.find('=');
        if (colon != std::string::npos && equals != std::string::npos && colon < equals &&
            line.compare(0, colon, name) == 0 && colon == name.size())
            return line.substr(equals + 1);
    }
    return "";
}

class E2ePackage : public E2eTest {
protected:
    // Runs `command` in the scratch folder; on failure the message holds its output.
    ::testing::AssertionResult shell(const std::string& command) {
        const fs::path log = inScratch("shell.log");
        fs::remove(log);
        const int rc = runShell(command, scratch(), log);
        if (rc == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << command << "\" ended with " << rc << ":\n"
                                             << readFile("shell.log");
    }
    static fs::path programOf(pid_t pid) {
        std::error_code ec;
        return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    }
    // Writes the package into package/ with CPack; `deb` is its path.
    void buildPackage(std::string& deb) {
        ASSERT_TRUE(shell("cpack --config '" + (packagedBuild() / "CPackConfig.cmake").string() +
                          "' -B package"));
        std::vector<fs::path> debs;
        for (const auto& e : fs::directory_iterator(inScratch("package")))
            if (e.path().extension() == ".deb") debs.push_back(e.path());
        ASSERT_EQ(debs.size(), 1u) << "packages written: " << debs.size();
        deb = debs.front().string();
    }
    // The text of the gzipped manual page at `path`.
    std::string manualPage(const fs::path& path) {
        fs::remove(inScratch("page.txt"));
        EXPECT_TRUE(shell("gzip -dc '" + path.string() + "' > page.txt"));
        return readFile("page.txt");
    }
};

constexpr const char* kManualPages[] = {"orbimenu.1.gz", "orbi743.1.gz", "sim743.1.gz"};

TEST_F(E2ePackage, InstalledLauncherStartsTheInstalledConsoleToThePrompt) {
    std::string deb;
    ASSERT_NO_FATAL_FAILURE(buildPackage(deb));

    ASSERT_TRUE(shell("dpkg-deb --field '" + deb + "' Depends > depends.txt"));
    EXPECT_NE(readFile("depends.txt").find("libncursesw6"), std::string::npos)
        << "Depends: " << readFile("depends.txt");
    ASSERT_TRUE(shell("dpkg-deb --field '" + deb + "' Version > version.txt"));
    std::string version = readFile("version.txt");
    while (!version.empty() && std::isspace(static_cast<unsigned char>(version.back())))
        version.pop_back();
    ASSERT_TRUE(shell("dpkg -x '" + deb + "' root"));

    const fs::path usr = inScratch("root") / "usr";
    for (const char* f :
         {"bin/orbimenu", "bin/orbi743", "bin/sim743", "share/orbi743/DEVICE.743",
          "share/orbi743/SETUP.TXT", "share/orbi743/FW.HEX", "share/man/man1/orbimenu.1.gz",
          "share/man/man1/orbi743.1.gz", "share/man/man1/sim743.1.gz",
          "share/doc/orbi743/copyright", "share/doc/orbi743/changelog.gz",
          "share/bash-completion/completions/orbi743", "share/bash-completion/completions/orbimenu",
          "share/bash-completion/completions/sim743"})
        EXPECT_TRUE(fs::is_regular_file(usr / f)) << "not installed: " << f;
    // The sample image is the 32 KB pattern the README says it is, as srecord reads it.
    EXPECT_TRUE(shell("srec_cmp '" + (usr / "share/orbi743/FW.HEX").string() +
                      "' -intel -generate 0x0000 0x8000 -repeat-string 'orbi743 sample image '"));
    // The pages carry the release's date and the package's version, and name the package's
    // sample folder; groff finds nothing to warn of.
    const std::regex title(R"re(^\.TH [A-Z0-9]+ 1 "\d{4}-\d\d-\d\d" "orbi743 ([^"]+)" )re");
    for (const char* page : kManualPages) {
        const fs::path path = usr / "share/man/man1" / page;
        const std::string text = manualPage(path);
        std::smatch m;
        EXPECT_TRUE(std::regex_search(text, m, title) && m[1] == version)
            << page << " (package version " << version << "): " << text.substr(0, text.find('\n'));
        EXPECT_EQ(text.find('@'), std::string::npos) << page << " keeps a placeholder";
        EXPECT_TRUE(shell("gzip -dc '" + path.string() +
                          "' | groff -man -ww -z 2> groff.log && ! test -s groff.log"))
            << page << ":\n"
            << readFile("groff.log");
    }
    for (const char* page : {"orbimenu.1.gz", "sim743.1.gz"}) {
        const std::string text = manualPage(usr / "share/man/man1" / page);
        EXPECT_NE(text.find("cp /usr/share/orbi743/DEVICE.743"), std::string::npos) << page;
    }

    // The working folder: the sample files from the package (not those of the source tree)
    // and a transfer format, so the console asks nothing before its prompt.
    for (const char* f : {"DEVICE.743", "SETUP.TXT"}) {
        fs::remove(inScratch(f));
        fs::copy_file(usr / "share/orbi743" / f, inScratch(f));
    }
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    SimulatorOptions sim = quickSimulator();
    sim.program = usr / "bin/sim743";
    ASSERT_TRUE(startSimulator(sim));
    ConsoleOptions console;
    console.program = usr / "bin/orbimenu";
    ASSERT_TRUE(startConsole(console));
    ASSERT_TRUE(waitFor(
        [&] {
            return cursorRow() == 25 && cursorColumn() == 72 &&
                   rowTrimmed(25).starts_with("Please select programmer type");
        },
        "the launcher's number prompt"));
    type("3\r");
    ASSERT_TRUE(
        waitFor([&] { return output().drawnAt(23, 1, "you have selected  743 SET PROGRAMMER"); },
                "the confirmation of model 3"));
    press(Key::Enter);
    ASSERT_TRUE(waitForPrompt());
    EXPECT_EQ(readFile("PROG.TYP"), " 3 \r\n");
    // The programs running are those of the package.
    EXPECT_EQ(programOf(consoleProcess().pid()), fs::canonical(usr / "bin/orbi743"));
    EXPECT_EQ(programOf(simulatorProcess().pid()), fs::canonical(usr / "bin/sim743"));
    type("q\r");
    ASSERT_TRUE(waitForExit(0));
}

// lintian finds no error and no warning, and each tag the package overrides has its reason:
// a comment above the override.
TEST_F(E2ePackage, PassesLintianWithAReasonForEveryOverride) {
    if (!shell("command -v lintian")) GTEST_SKIP() << "lintian is not installed";
    std::string deb;
    ASSERT_NO_FATAL_FAILURE(buildPackage(deb));
    // lintian ends with 1 on a tag of the levels named by --fail-on, 2 when it could not check.
    const bool passed = shell("lintian --fail-on error,warning --display-info --show-overrides '" +
                              deb + "' > lintian.txt");
    const std::string report = readFile("lintian.txt") + readFile("shell.log");
    EXPECT_TRUE(passed) << "lintian said:\n" << report;
    std::istringstream lines(report);
    std::vector<std::string> faults;
    bool overridden = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("E: ") || line.starts_with("W: ") ||
            line.find(": unused-override ") != std::string::npos ||
            line.find(": mismatched-override ") != std::string::npos)
            faults.push_back(line);
        if (line.starts_with("O: ")) overridden = true;
    }
    std::string listed;
    for (const auto& f : faults) listed += f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " tags to mend:\n" << listed;
    EXPECT_TRUE(overridden) << "the package's overrides were not read; lintian said:\n" << report;

    ASSERT_TRUE(shell("dpkg -x '" + deb + "' root"));
    const std::string overrides = readFile("root/usr/share/lintian/overrides/orbi743");
    std::istringstream rows(overrides);
    bool reason = false;
    for (std::string row; std::getline(rows, row);) {
        if (row.empty()) reason = false;
        else if (row.starts_with("#")) reason = row.find_first_not_of("# ") != std::string::npos;
        else EXPECT_TRUE(reason) << "an override without a reason above it: " << row;
    }
}

// The programs are hardened as Debian builds its own: position-independent, their
// relocations bound at start and then read-only, the stack protector in; and, from an
// optimised build without the sanitizers (the one that ships), libc calls checked at run
// time (_FORTIFY_SOURCE). The programs are read as the package holds them, stripped. A
// Debug build folder (ctest run on it alone) is checked for all but the last.
TEST_F(E2ePackage, ProgramsAreHardened) {
    const fs::path build = packagedBuild();
    const std::string type = cacheEntry(build, "CMAKE_BUILD_TYPE");
    const bool fortified =
        (type == "Release" || type == "RelWithDebInfo" || type == "MinSizeRel") &&
        cacheEntry(build, "ORBI_SANITIZE") == "OFF" && cacheEntry(build, "ORBI_FUZZ") == "OFF";
    std::string deb;
    ASSERT_NO_FATAL_FAILURE(buildPackage(deb));
    ASSERT_TRUE(shell("dpkg -x '" + deb + "' root"));
    const std::regex libc_call(R"(UND +(__\w+)@)");
    for (const char* program : {"orbimenu", "orbi743", "sim743"}) {
        const fs::path path = inScratch("root") / "usr/bin" / program;
        ASSERT_TRUE(shell("readelf -W --program-headers --dynamic --dyn-syms '" + path.string() +
                          "' > elf.txt"));
        const std::string elf = readFile("elf.txt");
        const std::string what = std::string(program) + " of " + build.string() + " (" + type + ")";
        EXPECT_TRUE(std::regex_search(elf, std::regex(R"(\(FLAGS_1\) +Flags:.* PIE)")))
            << what << " is not position-independent";
        EXPECT_NE(elf.find("GNU_RELRO"), std::string::npos) << what << " has no RELRO segment";
        EXPECT_TRUE(std::regex_search(elf, std::regex(R"(\(FLAGS\) +BIND_NOW)")))
            << what << " is not bound at start";
        // The stack protector calls __stack_chk_fail; a checked libc call is __NAME_chk.
        bool protector = false;
        bool checked = false;
        for (std::sregex_iterator m(elf.begin(), elf.end(), libc_call), end; m != end; ++m) {
            const std::string name = (*m)[1];
            if (name == "__stack_chk_fail") protector = true;
            if (name.ends_with("_chk")) checked = true;
        }
        EXPECT_TRUE(protector) << what << " has no stack protector";
        if (fortified) {
            EXPECT_TRUE(checked) << what << " calls no checked libc function";
        }
    }
}

// `cmake --install --prefix DIR` writes manual pages that name DIR/share/orbi743 as the
// folder of the sample files, where that install put them.
TEST_F(E2ePackage, InstalledManualPagesNameTheSampleFolderOfTheirPrefix) {
    const fs::path build = packagedBuild();
    const fs::path prefix = inScratch("local");
    ASSERT_TRUE(shell("cmake --install '" + build.string() + "' --prefix '" + prefix.string() +
                      "' > /dev/null"));
    const std::string samples = (prefix / "share/orbi743").string();
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/orbi743/SETUP.TXT"));
    for (const char* page : kManualPages) {
        const std::string text = manualPage(prefix / "share/man/man1" / page);
        EXPECT_NE(text.find(samples), std::string::npos) << page << " does not name " << samples;
        EXPECT_EQ(text.find("/usr/share/orbi743"), std::string::npos) << page;
    }
}

// An install under a scratch prefix, run in a working folder without DEVICE.743 and
// SETUP.TXT: SETUP and SELECT DEVICE read the copies installed under that prefix, read-only,
// and the console says once which file it read; a file of the working folder's own is read
// instead, without a word.
TEST_F(E2ePackage, InstalledConsoleReadsTheInstalledSamplesWhereTheFolderHasNone) {
    const fs::path build = packagedBuild();
    const fs::path prefix = inScratch("local");
    ASSERT_TRUE(shell("cmake --install '" + build.string() + "' --prefix '" + prefix.string() +
                      "' > /dev/null"));
    const fs::path samples = fs::canonical(prefix / "share/orbi743");
    const std::string installed_setup = readFile("local/share/orbi743/SETUP.TXT");
    for (const char* f : {"DEVICE.743", "SETUP.TXT"}) fs::remove(inScratch(f));
    writeFile("OBFORMAT.TXT", " 1 \r\n");
    ASSERT_TRUE(startSimulator(quickSimulator()));
    ConsoleOptions console;
    console.program = prefix / "bin/orbi743";
    ASSERT_TRUE(startConsole(console));
    ASSERT_TRUE(waitForPrompt());

    const std::string setup_notice =
        "** SETUP.TXT NOT IN THIS FOLDER, READ FROM " + (samples / "SETUP.TXT").string();
    command("su");
    ASSERT_TRUE(waitForDrawnText(4, 1, " 1-SERIAL FORMAT        INTEL-HEX"));
    press(Key::Esc);
    ASSERT_TRUE(waitForPrompt());
    EXPECT_TRUE(output().contains(setup_notice)) << report();
    EXPECT_NE(output().findRow("*** DONE ***"), 0) << report();

    // Told once: the second SETUP says nothing of it.
    command("su");
    ASSERT_TRUE(waitForDrawnText(4, 1, " 1-SERIAL FORMAT        INTEL-HEX"));
    press(Key::Esc);
    ASSERT_TRUE(waitForPrompt());
    EXPECT_FALSE(output().contains("NOT IN THIS FOLDER")) << report();

    command("sd");
    ASSERT_TRUE(waitForDrawnText(25, 1, test::device_texts::kChoicePrompt));
    type("t");
    ASSERT_TRUE(waitForDrawnText(2, 1, "---  DEVICE LIBRARY"));
    press(Key::Enter);
    ASSERT_TRUE(waitForDrawnText(25, 1, test::device_texts::kMakerPrompt));
    press(Key::Esc);
    ASSERT_TRUE(waitForPrompt());
    EXPECT_TRUE(output().contains("** DEVICE.743 NOT IN THIS FOLDER, READ FROM " +
                                  (samples / "DEVICE.743").string()))
        << report();

    // The working folder's own description wins.
    std::string own;
    for (int item = 1; item <= 19; ++item) own += "OWN ITEM 0\r\n";
    writeFile("SETUP.TXT", own);
    command("su");
    ASSERT_TRUE(waitForDrawnText(4, 1, " 1-OWN ITEM"));
    press(Key::Esc);
    ASSERT_TRUE(waitForPrompt());
    EXPECT_FALSE(output().contains("NOT IN THIS FOLDER")) << report();
    EXPECT_EQ(readFile("local/share/orbi743/SETUP.TXT"), installed_setup);
    type("q\r");
    ASSERT_TRUE(waitForExit(0));

    // --list-devices reads the installed library too, and says so on standard error only.
    ASSERT_TRUE(shell("'" + (prefix / "bin/orbi743").string() +
                      "' --list-devices beltrane >devices.txt 2>devices-err.txt"));
    EXPECT_EQ(readFile("devices.txt").rfind("BELTRANE SEMICONDUCTOR", 0), 0u)
        << readFile("devices.txt");
    EXPECT_NE(readFile("devices-err.txt")
                  .find("DEVICE.743 NOT IN THIS FOLDER, READ FROM " +
                        (samples / "DEVICE.743").string()),
              std::string::npos)
        << readFile("devices-err.txt");
}

}  // namespace
}  // namespace orbi::e2e

// The Debian package: built from this build folder by CPack, unpacked into a scratch root
// with dpkg -x (no root rights, nothing installed on the system), and the installed
// orbimenu started in a working folder set up as an operator would: the sample files
// copied from the package, model 3 chosen, the installed orbi743 at its prompt against the
// installed sim743.

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

class E2ePackage : public E2eTest {
protected:
    // Runs `command` in the scratch folder; on failure the message holds its output.
    ::testing::AssertionResult shell(const std::string& command) {
        const fs::path log = inScratch("shell.log");
        fs::remove(log);
        const int rc = runShell(command, scratch(), log);
        if (rc == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "\"" << command << "\" ended with " << rc << ":\n" << readFile("shell.log");
    }
    static fs::path programOf(pid_t pid) {
        std::error_code ec;
        return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    }
};

TEST_F(E2ePackage, InstalledLauncherStartsTheInstalledConsoleToThePrompt) {
    ASSERT_TRUE(shell(std::string("cpack --config '") + ORBI_CPACK_CONFIG + "' -B package"));
    std::vector<fs::path> debs;
    for (const auto& e : fs::directory_iterator(inScratch("package")))
        if (e.path().extension() == ".deb") debs.push_back(e.path());
    ASSERT_EQ(debs.size(), 1u) << "packages written: " << debs.size();
    const std::string deb = debs.front().string();

    ASSERT_TRUE(shell("dpkg-deb --field '" + deb + "' Depends > depends.txt"));
    EXPECT_NE(readFile("depends.txt").find("libncursesw6"), std::string::npos)
        << "Depends: " << readFile("depends.txt");
    ASSERT_TRUE(shell("dpkg -x '" + deb + "' root"));

    const fs::path usr = inScratch("root") / "usr";
    for (const char* f : {"bin/orbimenu", "bin/orbi743", "bin/sim743",
                          "share/orbi743/DEVICE.743", "share/orbi743/SETUP.TXT",
                          "share/man/man1/orbimenu.1", "share/man/man1/orbi743.1",
                          "share/man/man1/sim743.1"})
        EXPECT_TRUE(fs::is_regular_file(usr / f)) << "not installed: " << f;
    for (const char* page : {"orbimenu.1", "orbi743.1", "sim743.1"}) {
        const std::string path = (usr / "share/man/man1" / page).string();
        EXPECT_TRUE(shell("groff -man -ww -z '" + path + "' 2> groff.log && ! test -s groff.log"))
            << page << ":\n" << readFile("groff.log");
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
    ASSERT_TRUE(waitFor(
        [&] { return output().drawnAt(23, 1, "you have selected  743 SET PROGRAMMER"); },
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

}  // namespace
}  // namespace orbi::e2e

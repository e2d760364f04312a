/*
 * Checks starting another program in place of the running one, and finding the folder of the
 * running program. A successful start never returns, so that test forks: the child is replaced by
 * a small script, and the parent waits and reads the note the script left. The failing starts
 * throw and can be checked in the test process itself.
 */
#include "platform/linux/program_start.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/failure.h"
#include "tests/unit/support/failures.h"

namespace orbi {
namespace {

namespace fs = std::filesystem;
using test::failureOf;

// A scratch working folder with a folder of programs, "bin", inside it.
struct ExecStart : ::testing::Test {
    fs::path dir;
    fs::path old;
    void SetUp() override {
        char tmpl[] = "/tmp/orbi-exec-XXXXXX";
        // Checked before dir is set, as the folders are made and later removed under that path.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directory(dir / "bin");
        old = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        // The working folder belongs to the whole process, so it is put back for later tests, and
        // before the folder itself is removed.
        fs::current_path(old);
        fs::remove_all(dir);
    }
    // A script that notes the path it was started as in started.txt of the working folder.
    void script(const fs::path& path) const {
        {
            std::ofstream out(path);
            out << "#!/bin/sh\necho \"started as $0 with $# arguments: $*\" > started.txt\n";
        }
        ::chmod(path.c_str(), 0755);
    }
    std::string started() const {
        // If no script has run the file is missing, and the result is an empty string.
        std::ifstream in(dir / "started.txt");
        std::string line;
        std::getline(in, line);
        return line;
    }
};

TEST_F(ExecStart, StartsTheProgramOfItsFolderNotTheWorkingFolders) {
    script(dir / "bin" / "orbi743");
    // A decoy: if this one were started, $0 in the note would show its path instead of the one in
    // bin.
    script(dir / "orbi743");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool before_ran = false;
        ExecStarter starter((dir / "bin").string(), [&] { before_ran = true; });
        try {
            starter.replaceWith("orbi743", {"--port", "/dev/ttyUSB0"});
        } catch (...) {
        }
        ::_exit(before_ran ? 3 : 4);  // reached only when the start failed
    }
    int status = 0;
    // Waiting first makes sure the script has finished its note before it is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(started(), "started as " + (dir / "bin" / "orbi743").string() +
                             " with 2 arguments: --port /dev/ttyUSB0");
}

TEST_F(ExecStart, MissingProgramThrowsAfterTheFailureHook) {
    // One in the working folder does not count.
    script(dir / "orbi716");
    bool before_ran = false, after_ran = false;
    ExecStarter starter((dir / "bin").string(), [&] { before_ran = true; },
                        [&] { after_ran = true; });
    std::string message;
    EXPECT_EQ(failureOf([&] { starter.replaceWith("orbi716", {}); }, &message),
              Failure::FileNotFound);
    EXPECT_NE(message.find((dir / "bin" / "orbi716").string()), std::string::npos) << message;
    EXPECT_TRUE(before_ran);
    EXPECT_TRUE(after_ran);
    EXPECT_EQ(started(), "");
}

TEST_F(ExecStart, NamesWithAFolderAreRefused) {
    // The path would lead to bin/sh in the scratch folder, which does not exist. BadFileName
    // instead of FileNotFound shows that the name itself is refused.
    ExecStarter starter((dir / "bin").string());
    EXPECT_EQ(failureOf([&] { starter.replaceWith("../bin/sh", {}); }), Failure::BadFileName);
}

TEST(RunningProgramFolder, IsTheFolderTheTestProgramWasBuiltIn) {
    // canonical resolves symbolic links, so the result must be the real path of the folder.
    EXPECT_EQ(runningProgramFolder(), fs::canonical(ORBI_BUILD_BIN_DIR).string());
}

}  // namespace
}  // namespace orbi

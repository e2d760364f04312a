#include "platform/linux/program_start.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/failure.h"

namespace orbi {
namespace {

namespace fs = std::filesystem;

struct ExecStart : ::testing::Test {
    fs::path dir;
    fs::path old;
    void SetUp() override {
        char tmpl[] = "/tmp/orbi-exec-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        old = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
};

TEST_F(ExecStart, StartsTheProgramOfTheWorkingFolder) {
    {
        std::ofstream script(dir / "orbi743");
        script << "#!/bin/sh\necho \"started as $0\" > started.txt\n";
    }
    ::chmod((dir / "orbi743").c_str(), 0755);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool before_ran = false;
        ExecStarter starter([&] { before_ran = true; });
        try {
            starter.replaceWith("orbi743");
        } catch (...) {
        }
        ::_exit(before_ran ? 3 : 4);   // reached only when the start failed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(dir / "started.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "started as ./orbi743");
}

TEST_F(ExecStart, MissingProgramThrowsAfterTheFailureHook) {
    bool before_ran = false, after_ran = false;
    ExecStarter starter([&] { before_ran = true; }, [&] { after_ran = true; });
    try {
        starter.replaceWith("orbi716");
        ADD_FAILURE() << "returned without a failure";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.kind, Failure::FileNotFound);
        EXPECT_NE(std::string(e.what()).find("orbi716"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(before_ran);
    EXPECT_TRUE(after_ran);
}

TEST_F(ExecStart, NamesWithAFolderAreRefused) {
    ExecStarter starter;
    try {
        starter.replaceWith("../bin/sh");
        ADD_FAILURE();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.kind, Failure::BadFileName);
    }
}

}  // namespace
}  // namespace orbi

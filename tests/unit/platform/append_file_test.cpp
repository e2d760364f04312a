// The append-only file of a trace: made when missing, written at the end, every write out at
// once; only a regular file is taken.

#include "platform/linux/append_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/failure.h"

namespace orbi {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh scratch folder. mkdtemp writes the chosen name into the template itself,
// so the template is a local array and not a string literal.
struct AppendFileTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        char tmpl[] = "/tmp/orbi-append-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    // Reads through a stream of its own, so it sees only what has reached the file, not what a
    // writer may still hold.
    std::string contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Only a PlatformError is caught; an exception of another type leaves the helper and fails the
    // test. When nothing is thrown the test has already failed, and Internal merely gives the
    // function a value to return.
    Failure failureOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const PlatformError& e) {
            return e.kind;
        }
        ADD_FAILURE() << "no failure";
        return Failure::Internal;
    }
};

TEST_F(AppendFileTest, AppendsAndEachWriteIsInTheFileAtOnce) {
    const fs::path path = dir / "trace.log";
    {
        auto file = openAppendFile(path.string());
        file->write("first\n");
        EXPECT_EQ(contents(path), "first\n");   // before any close
        file->close();
    }
    auto again = openAppendFile(path.string());
    again->write("second\n");
    EXPECT_EQ(contents(path), "first\nsecond\n");
}

TEST_F(AppendFileTest, OnlyARegularFileIsTaken) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    // The link's own name is ordinary; what it leads to is a device.
    fs::create_symlink("/dev/null", dir / "null");
    for (const char* name : {"fifo", "folder", "null"})
        EXPECT_EQ(failureOf([&] { openAppendFile((dir / name).string()); }), Failure::BadFileName)
            << name;
    // The missing part is the folder, which opening does not make.
    EXPECT_EQ(failureOf([&] { openAppendFile((dir / "none" / "trace.log").string()); }),
              Failure::FileNotFound);
    EXPECT_EQ(failureOf([&] { openAppendFile(""); }), Failure::BadFileName);
}

}  // namespace
}  // namespace orbi

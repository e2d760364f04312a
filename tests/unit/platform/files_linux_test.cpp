#include "platform/linux/files.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/failure.h"
#include "platform/linux/signals.h"

namespace orbi {
namespace {

namespace fs = std::filesystem;

struct PosixFiles : ::testing::Test {
    fs::path dir;
    std::unique_ptr<PosixFileSystem> files;
    void SetUp() override {
        char tmpl[] = "/tmp/orbi-files-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        files = std::make_unique<PosixFileSystem>(dir.string());
    }
    void TearDown() override { fs::remove_all(dir); }
    void put(const std::string& name, const std::string& bytes) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string contents(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

Failure failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const PlatformError& e) {
        return e.kind;
    }
    ADD_FAILURE() << "no failure";
    return Failure::Internal;
}

TEST_F(PosixFiles, LinesEndWithCrLfLfOrCr) {
    put("SETUP.TXT", "one\r\ntwo\nthree\rfour\r\n\r\nlast");
    auto in = files->openRead("SETUP.TXT");
    std::vector<std::string> lines;
    while (auto l = in->readLine()) lines.push_back(*l);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "last"}));
    EXPECT_TRUE(in->atEnd());
    EXPECT_EQ(failureOf([&] { in->readLineOrFail(); }), Failure::EndOfFile);
}

TEST_F(PosixFiles, CrLfAcrossTheReadBuffer) {
    // A CR as the last byte of one 64 KiB read and its LF as the first of the next.
    std::string first(65535, 'x');
    put("BIG.TXT", first + "\r\nnext\r\n");
    auto in = files->openRead("BIG.TXT");
    EXPECT_EQ(in->readLine(), first);
    EXPECT_EQ(in->readLine(), "next");
    EXPECT_EQ(in->readLine(), std::nullopt);
}

TEST_F(PosixFiles, OpenFindsANameOfOtherLetterCase) {
    put("device.743", "data");
    put("sub/Prog.Hex", ":00000001FF\r\n");
    EXPECT_EQ(files->openRead("DEVICE.743")->read(100), "data");
    EXPECT_EQ(files->openRead("SUB\\PROG.HEX")->readLine(), ":00000001FF");
    EXPECT_TRUE(files->exists("Device.743"));
    EXPECT_FALSE(files->exists("DEVICE.742"));
    EXPECT_FALSE(files->exists("SUB"));   // a folder is no file
}

TEST_F(PosixFiles, ExactNameWinsOverOtherCase) {
    put("a.txt", "lower");
    put("A.TXT", "upper");
    EXPECT_EQ(files->openRead("A.TXT")->read(10), "upper");
    EXPECT_EQ(files->openRead("a.txt")->read(10), "lower");
}

TEST_F(PosixFiles, BinaryReadsAndLength) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    put("IMAGE.BIN", bytes + bytes);
    auto in = files->openRead("IMAGE.BIN");
    EXPECT_EQ(in->length(), 512u);
    EXPECT_EQ(in->read(300), (bytes + bytes).substr(0, 300));
    EXPECT_EQ(in->read(300), (bytes + bytes).substr(300));
    EXPECT_EQ(in->read(300), "");
    EXPECT_TRUE(in->atEnd());
}

TEST_F(PosixFiles, CreateTruncatesAndReplacesOtherCase) {
    put("obformat.txt", "old contents, longer");
    {
        auto out = files->create("OBFORMAT.TXT");
        out->writeLine(" 2 ");
        out->close();
    }
    EXPECT_EQ(contents("obformat.txt"), " 2 \r\n");
    EXPECT_FALSE(fs::exists(dir / "OBFORMAT.TXT"));
    {
        auto out = files->create("NEW.BIN");
        out->write(std::string("\0\1\2", 3));
    }   // the destructor closes
    EXPECT_EQ(contents("NEW.BIN"), std::string("\0\1\2", 3));
}

TEST_F(PosixFiles, RenameReplacesTheTargetFoundAsOpenFindsIt) {
    put("dump.hex", "old");
    put("DUMP.$$$", "new");
    files->rename("DUMP.$$$", "DUMP.HEX");
    EXPECT_EQ(contents("dump.hex"), "new");
    EXPECT_FALSE(fs::exists(dir / "DUMP.HEX"));
    EXPECT_FALSE(fs::exists(dir / "DUMP.$$$"));
    put("B.$$$", "b");
    files->rename("B.$$$", "B.BIN");   // no target yet: made as typed
    EXPECT_EQ(contents("B.BIN"), "b");
    EXPECT_EQ(failureOf([&] { files->rename("NONE.$$$", "X.BIN"); }), Failure::FileNotFound);
}

TEST_F(PosixFiles, FlushWritesOutWhatIsHeld) {
    auto out = files->create("PART.BIN");
    out->write("abc");
    out->flush();
    EXPECT_EQ(contents("PART.BIN"), "abc");
    out->write("d");
    out->close();
    EXPECT_EQ(contents("PART.BIN"), "abcd");
}

TEST_F(PosixFiles, RemoveAbsentIsFine) {
    put("x.hex", "1");
    files->remove("X.HEX");
    EXPECT_FALSE(fs::exists(dir / "x.hex"));
    EXPECT_NO_THROW(files->remove("X.HEX"));
}

TEST_F(PosixFiles, ListMatchesDosPatternsSortedRegularFilesOnly) {
    for (const char* n : {"B.HEX", "a.hex", "C.BIN", "README", "sub/D.HEX"}) put(n, "");
    fs::create_directory(dir / "FOLDER.HEX");
    struct Case { const char* pattern; std::vector<std::string> names; };
    const Case cases[] = {
        {"*.HEX", {"B.HEX", "a.hex"}},
        {"", {"B.HEX", "C.BIN", "README", "a.hex"}},
        {"*.*", {"B.HEX", "C.BIN", "README", "a.hex"}},
        {"?.BIN", {"C.BIN"}},
        {"*.XYZ", {}},
        {"SUB\\*.*", {"D.HEX"}},
        {"sub/", {"D.HEX"}},
    };
    for (const Case& c : cases) EXPECT_EQ(files->list(c.pattern), c.names) << c.pattern;
}

TEST_F(PosixFiles, FailureKinds) {
    struct Case { const char* what; std::function<void()> op; Failure kind; };
    put("FILE.TXT", "x");
    fs::create_directory(dir / "FOLDER");
    const Case cases[] = {
        {"missing file", [&] { files->openRead("NONE.TXT"); }, Failure::FileNotFound},
        {"missing folder", [&] { files->list("NOWHERE\\*.*"); }, Failure::FileNotFound},
        {"file as folder", [&] { files->create("FILE.TXT\\X"); }, Failure::BadFileName},
        {"folder as file", [&] { files->openRead("FOLDER"); }, Failure::BadFileName},
        {"NUL in name", [&] { files->openRead(std::string("A\0B", 3)); }, Failure::BadFileName},
        {"empty name", [&] { files->openRead(""); }, Failure::BadFileName},
        {"too long", [&] { files->create(std::string(300, 'N')); }, Failure::BadFileName},
        {"drive", [&] { files->openRead("A:PROG.HEX"); }, Failure::DiskNotReady},
        {"drive pattern", [&] { files->list("B:*.*"); }, Failure::DiskNotReady},
    };
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.op), c.kind) << c.what;
}

TEST_F(PosixFiles, WriteProtectedFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    fs::create_directory(dir / "RO");
    ::chmod((dir / "RO").c_str(), 0555);
    EXPECT_EQ(failureOf([&] { files->create("RO/NEW.TXT"); }), Failure::WriteProtected);
    ::chmod((dir / "RO").c_str(), 0755);
}

TEST_F(PosixFiles, DiskFull) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    PosixFileSystem root("/dev");
    auto out = root.create("full");
    out->write(std::string(100, 'x'));
    EXPECT_EQ(failureOf([&] { out->close(); }), Failure::DiskFull);
}

// Under a file size limit a write fails as on a full disk, and the program lives on.
TEST_F(PosixFiles, AFileSizeLimitIsAFullDisk) {
    TerminationSignals signals;   // ignores SIGXFSZ while it lives
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Failure f = failureOf([&] {
        auto out = files->create("BIG.BIN");
        out->write(std::string(20000, 'x'));
        out->close();
    });
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(f, Failure::DiskFull);
}

}  // namespace
}  // namespace orbi

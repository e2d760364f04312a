// Lines are read with a bound, the same on both file systems: a line longer than the
// reader's limit fails with LineTooLong instead of being held whole.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/fake/fakes.h"
#include "platform/linux/files.h"
#include "tests/unit/support/failures.h"

namespace orbi {
namespace {

namespace fs = std::filesystem;
using test::failureOf;

// A file system holding one file: POSIX files in a scratch folder, or files in memory.
struct FileSystemUnderTest {
    // Tests own the derived object through a pointer to this base, so the destructor must be
    // virtual for the scratch folder to be removed.
    virtual ~FileSystemUnderTest() = default;
    virtual FileSystem& files() = 0;
    virtual void put(const std::string& name, const std::string& bytes) = 0;
};

struct PosixUnderTest final : FileSystemUnderTest {
    fs::path dir;
    // Held by pointer because it can be built only once the constructor knows the folder's path.
    std::unique_ptr<PosixFileSystem> posix;
    PosixUnderTest() {
        char tmpl[] = "/tmp/orbi-lines-XXXXXX";
        // mkdtemp fills in the X's of tmpl itself, so tmpl must be a writable array and not a
        // pointer to a literal.
        dir = ::mkdtemp(tmpl);
        posix = std::make_unique<PosixFileSystem>(dir.string());
    }
    ~PosixUnderTest() override { fs::remove_all(dir); }
    FileSystem& files() override { return *posix; }
    void put(const std::string& name, const std::string& bytes) override {
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before the test opens it for reading.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
};

struct MemoryUnderTest final : FileSystemUnderTest {
    MemoryFileSystem memory;
    FileSystem& files() override { return memory; }
    void put(const std::string& name, const std::string& bytes) override {
        memory.files[name] = bytes;
    }
};

struct FileSystemKind {
    const char* name;
    // Called once in each test, so no test sees a file put there by another.
    std::function<std::unique_ptr<FileSystemUnderTest>()> make;
};

const FileSystemKind kKinds[] = {
    {"Posix", [] { return std::unique_ptr<FileSystemUnderTest>(new PosixUnderTest); }},
    {"Memory", [] { return std::unique_ptr<FileSystemUnderTest>(new MemoryUnderTest); }},
};

struct LineCase {
    const char* name;
    std::string content;
    std::size_t limit;
    std::vector<std::string> lines;  // read before the end (or before the failure)
    bool too_long;                   // the next line after `lines` fails with LineTooLong
};

const std::size_t kLimit = InputFile::kLineLimit;

// The cases sit on both sides of a bound: with a limit of 80, eighty a's are read and eighty-one
// b's fail. Line ends are outside the count, so 80 characters and CR LF still fit, and a lone CR
// ends a line too.
const LineCase kLineCases[] = {
    {"at_the_limit", std::string(kLimit, 'x') + "\r\n", kLimit, {std::string(kLimit, 'x')}, false},
    {"one_past_the_limit", std::string(kLimit + 1, 'x') + "\r\n", kLimit, {}, true},
    {"past_the_limit_without_end", std::string(3 * kLimit, '\0'), kLimit, {}, true},
    {"short_then_long", "2\r\n" + std::string(kLimit + 1, 'y'), kLimit, {"2"}, true},
    {"own_limit",
     std::string(80, 'a') + "\n" + std::string(81, 'b') + "\n",
     80,
     {std::string(80, 'a')},
     true},
    {"line_ends_not_counted",
     std::string(80, 'a') + "\r\n" + std::string(80, 'b') + "\r",
     80,
     {std::string(80, 'a'), std::string(80, 'b')},
     false},
    // Past the 64 KiB read buffer of the POSIX file.
    {"long_across_buffers",
     std::string(70000, 'z') + "\n",
     100000,
     {std::string(70000, 'z')},
     false},
};

// Combine yields tuples, hence the parameter type; 2 kinds times 7 cases give 14 tests.
class PlatformLineLimit : public ::testing::TestWithParam<std::tuple<FileSystemKind, LineCase>> {};

TEST_P(PlatformLineLimit, LongLinesFail) {
    const auto& [kind, c] = GetParam();
    auto under = kind.make();
    under->put("TEXT.TXT", c.content);
    auto in = under->files().openRead("TEXT.TXT");
    // The reads share one stream, so the failing line is reached only after the good ones ahead of
    // it.
    for (const std::string& expected : c.lines) EXPECT_EQ(in->readLine(c.limit), expected);
    if (!c.too_long) {
        // A line end after the last line must not give an extra empty line.
        EXPECT_EQ(in->readLine(c.limit), std::nullopt);
        return;
    }
    EXPECT_EQ(failureOf([&] { in->readLine(c.limit); }), Failure::LineTooLong);
}

INSTANTIATE_TEST_SUITE_P(BothFileSystems, PlatformLineLimit,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::ValuesIn(kLineCases)),
                         [](const auto& case_info) {
                             // Gives names such as Posix_at_the_limit. gtest takes only letters,
                             // digits and underscores here, and the names must be unique.
                             return std::string(std::get<0>(case_info.param).name) + "_" +
                                    std::get<1>(case_info.param).name;
                         });

// Calls readLine without a limit, so kLineLimit has to apply by itself: one character more than
// that fails.
TEST(PlatformLineLimit, TheDefaultLimitServesReadLine) {
    MemoryFileSystem memory;
    memory.files["A.TXT"] = std::string(kLimit + 1, 'q');
    EXPECT_EQ(failureOf([&] { memory.openRead("A.TXT")->readLine(); }), Failure::LineTooLong);
}

}  // namespace
}  // namespace orbi

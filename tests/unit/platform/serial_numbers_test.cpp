// The file of the next serial number: its text read, the refusals of a file that cannot
// serve, a take that leaves the next number behind, and processes taking numbers from one
// file at once, each number given once.

#include "platform/linux/serial_numbers.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>

namespace orbi {
namespace {

namespace fs = std::filesystem;

// The text is taken whole: digits, then at most one line end, LF or CR LF. Leading zeros are
// allowed, a lone CR is not, and a value past 64 bits is refused instead of wrapping round.
TEST(SerialNumberText, ReadsDigitsOnOneLine) {
    struct Case {
        const char* text;
        // nullopt marks a refusal and stays distinct from 0, which "0\n" reads as.
        std::optional<std::uint64_t> number;
    };
    const Case cases[] = {
        {"1234\n", 1234},
        {"1234", 1234},
        {"1234\r\n", 1234},
        {"0\n", 0},
        {"000042\n", 42},
        {"18446744073709551615\n", 18446744073709551615u},
        {"18446744073709551616\n", std::nullopt},  // 2^64
        {"99999999999999999999\n", std::nullopt},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {" 12\n", std::nullopt},
        {"12 \n", std::nullopt},
        {"-1\n", std::nullopt},
        {"+1\n", std::nullopt},
        {"12\n\n", std::nullopt},
        {"12\n13\n", std::nullopt},
        {"0x10\n", std::nullopt},
        {"12\r", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSerialNumberText(c.text), c.number) << '"' << c.text << '"';
    EXPECT_EQ(serialNumberText(1235), "1235\n");
}

struct SerialFile : ::testing::Test {
    fs::path dir;
    std::string file;
    void SetUp() override {
        // mkdtemp writes the real name over the X's in place, so this has to be a writable array;
        // it holds the folder's path afterwards.
        char tmpl[] = "/tmp/orbi-serial-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file = (dir / "next.txt").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next step reads it.
    void put(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }
    // Opens the path anew on each call, so it reads whichever file now bears the name, even after
    // a take has replaced it.
    std::string text() const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The names in the folder, but for the lock file.
    std::set<std::string> names() const {
        std::set<std::string> got;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != "next.txt.lock") got.insert(e.path().filename().string());
        return got;
    }
};

TEST_F(SerialFile, ATakeGivesTheNumberAndLeavesTheNextOne) {
    put("1000\n");
    ::chmod(file.c_str(), 0640);
    SerialNumberFile source(file);
    EXPECT_EQ(source.look().number, 1000u);
    EXPECT_EQ(text(), "1000\n") << "a look changes nothing";
    EXPECT_FALSE(fs::exists(file + ".lock")) << "and makes nothing";
    // The look did not use up 1000, so the first take still gives it. The last round takes 1002
    // and leaves 1003.
    for (std::uint64_t n = 1000; n < 1003; ++n) {
        const SerialNumberTaken taken = source.take();
        EXPECT_EQ(taken.number, n) << taken.why;
        EXPECT_EQ(text(), std::to_string(n + 1) + "\n");
    }
    EXPECT_EQ(names(), std::set<std::string>{"next.txt"}) << "no new file is left beside it";
    // The mask drops the file type bits and keeps the permission and set-id bits.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replacement keeps the file's permissions";
}

TEST_F(SerialFile, AFileThatCannotServeIsRefusedAndLeftAsItWas) {
    struct Case {
        const char* what;
        std::function<void(SerialFile&)> make;
        std::string why;  // "{}" stands for "the serial file PATH"
    };
    const Case cases[] = {
        {"missing", [](SerialFile&) {}, "cannot read {}: No such file or directory"},
        {"empty", [](SerialFile& f) { f.put(""); },
         "{} does not hold the next number as decimal digits on one line"},
        {"words", [](SerialFile& f) { f.put("next: 12\n"); },
         "{} does not hold the next number as decimal digits on one line"},
        {"a long line of digits", [](SerialFile& f) { f.put(std::string(100, '1') + "\n"); },
         "{} does not hold the next number as decimal digits on one line"},
        {"the last number", [](SerialFile& f) { f.put("18446744073709551615\n"); },
         "{} holds the last number there is; no number follows it"},
        {"a link",
         [](SerialFile& f) {
             // The target holds a usable number, so only the link itself can be the reason for the
             // refusal.
             std::ofstream(f.dir / "real.txt") << "5\n";
             fs::create_symlink(f.dir / "real.txt", f.file);
         },
         "{} is a link; it is never read or written through"},
        {"a folder", [](SerialFile& f) { fs::create_directory(f.file); },
         "{} is not a regular file"},
        {"unreadable",
         [](SerialFile& f) {
             // Mode 0200 lets the owner write but not read.
             f.put("5\n");
             ::chmod(f.file.c_str(), 0200);
         },
         "cannot read {}: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder; a link, folder or unreadable file left by the
        // case before would get in the way of the next one.
        fs::remove_all(dir);
        fs::create_directory(dir);
        c.make(*this);
        // Root reads a file whatever its mode, so the refusal this case expects would not come.
        const bool root_reads_anything = ::geteuid() == 0 && std::string(c.what) == "unreadable";
        if (root_reads_anything) continue;
        const std::set<std::string> before = names();
        std::string expected = c.why;
        expected.replace(expected.find("{}"), 2, "the serial file " + file);
        SerialNumberFile source(file);
        const SerialNumberTaken taken = source.take();
        EXPECT_FALSE(taken.number);
        EXPECT_EQ(taken.why, expected);
        EXPECT_EQ(names(), before) << "nothing is made or replaced";
        // Comparing names would not show a write through the link, so the target's content is
        // checked as well.
        if (std::string(c.what) == "a link") {
            std::ifstream in(dir / "real.txt");
            std::string kept;
            std::getline(in, kept);
            EXPECT_EQ(kept, "5");
        }
    }
}

// Processes taking numbers from one file at once: every number is given once, and the file
// ends at the first number plus all that were given.
TEST_F(SerialFile, ProcessesSharingTheFileNeverGiveANumberTwice) {
    // Six processes taking 40 each give 240 numbers, 500 to 739, and leave 740 in the file.
    constexpr int kProcesses = 6;
    constexpr int kEach = 40;
    constexpr std::uint64_t kFirst = 500;
    put(std::to_string(kFirst) + "\n");
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipe_fds[0]);
            // Made after the fork, so each process has an object of its own and shares only the
            // file with the others.
            SerialNumberFile source(file);
            for (int i = 0; i < kEach; ++i) {
                const SerialNumberTaken taken = source.take();
                // A failed take is sent as 0, which cannot be mistaken for a given number because
                // the numbers start at 500.
                const std::uint64_t n = taken.number.value_or(0);
                // Eight bytes are well below PIPE_BUF, so each write is atomic and numbers from
                // different processes do not mix in the pipe. The child leaves by _exit, as a
                // normal return would run the fixture's TearDown and delete the folder the others
                // still use.
                if (::write(pipe_fds[1], &n, sizeof n) != static_cast<ssize_t>(sizeof n))
                    ::_exit(2);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(pipe_fds[1]);
    // A multiset sorts the numbers, which arrive in any order, and keeps duplicates that a set
    // would hide.
    std::multiset<std::uint64_t> given;
    // Reading ends at end of file, which comes once the parent's write end is closed and every
    // child has exited.
    std::uint64_t n = 0;
    while (::read(pipe_fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) given.insert(n);
    ::close(pipe_fds[0]);
    // The pipe is drained before the waiting, so no child can be stuck on a full pipe. Exit status
    // 2 means a write to it failed.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ASSERT_EQ(given.size(), static_cast<std::size_t>(kProcesses * kEach));
    EXPECT_EQ(given.count(0), 0u) << "every take gave a number";
    // In sorted order the numbers must rise by one: a second 500 would meet 501 here, and so would
    // a 502 after a missing 501.
    std::uint64_t expected = kFirst;
    for (const std::uint64_t g : given)
        EXPECT_EQ(g, expected++) << "each number once, none left out";
    EXPECT_EQ(text(), std::to_string(kFirst + kProcesses * kEach) + "\n");
}

}  // namespace
}  // namespace orbi

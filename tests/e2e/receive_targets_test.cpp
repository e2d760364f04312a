// File names as the operator types them and what stands at them on the disk: a name DOS
// cannot make, and a RECEIVE target that cannot be made or replaced, are refused before
// anything goes on the line; RECEIVE writes nothing but the file it names, never through a
// link, into a device, a FIFO or a folder, and never over a partial file kept before.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

class E2eFileNames : public E2eTest {
protected:
    // Everything of the scratch folder but the simulator's own files, each entry with what it
    // is: a regular file with its contents, a link with where it leads, other kinds by name.
    std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(scratch())) {
            const std::string name = fs::relative(e.path(), scratch()).string();
            if (name.rfind("sim743.", 0) == 0) continue;
            const fs::file_status st = fs::symlink_status(e.path());
            if (fs::is_symlink(st)) {
                out[name] = "link to " + fs::read_symlink(e.path()).string();
            } else if (fs::is_regular_file(st)) {
                std::ifstream in(e.path(), std::ios::binary);
                std::ostringstream s;
                s << in.rdbuf();
                out[name] = "file " + s.str();
            } else {
                out[name] = fs::is_directory(st) ? "folder" : fs::is_fifo(st) ? "fifo" : "other";
            }
        }
        return out;
    }
    static std::string describe(const std::map<std::string, std::string>& t) {
        std::string out;
        for (const auto& [name, what] : t) out += "  " + name + ": " + what.substr(0, 60) + "\n";
        return out;
    }

    // Types `line`, waits for `message` and the prompt (and the file name row `shown`, when
    // given, before them); then nothing had been sent for it: the next command's first line
    // is the first exchange after the mark.
    void refusedBeforeAnythingIsSent(const std::string& line, const std::string& message,
                                     const std::string& shown = "") {
        const std::size_t mark = traffic().size();
        command(line);
        ASSERT_TRUE(waitForOutputThenPrompt(message));
        EXPECT_EQ(output().findText("*** DONE ***"), 0) << report();
        if (!shown.empty()) {
            const int row = output().findRow("** FILE   NAME            - " + shown);
            EXPECT_NE(row, 0) << report();
            EXPECT_GT(output().findText(message), row) << report();
        }
        command("pc");
        ASSERT_TRUE(waitForOutputThenPrompt("PROGRAMMER VERSION  : 2-1.4"));
        const std::vector<std::string> ex = exchanges(mark);
        ASSERT_FALSE(ex.empty()) << report();
        EXPECT_EQ(ex.front(), "> H") << "sent for " << line << "\n" << report();
    }
};

// A name holding a character DOS does not allow, as the field editor types it ("_" arrives
// as "?", "\" as "<", "|" as "\", which is no folder separator): "BAD FILE NAME" for RECEIVE and
// TRANSMIT, nothing sent, nothing made.
struct TypedName {
    const char* name;
    const char* typed;
    const char* shown;  // the file name row
    friend void PrintTo(const TypedName& t, std::ostream* os) { *os << t.name; }
};

class E2eDosNames : public E2eFileNames, public ::testing::WithParamInterface<TypedName> {};

TEST_P(E2eDosNames, AreBadFileNamesBeforeAnythingIsSent) {
    const TypedName& c = GetParam();
    writeFile("MY-F.HEX", ":00000001FF\r\n");
    fs::create_directory(inScratch("SUB"));
    writeFile("SUB/Y.HEX", ":00000001FF\r\n");
    ASSERT_TRUE(startToPrompt());
    const auto before = tree();
    refusedBeforeAnythingIsSent(c.typed, " BAD FILE NAME ", c.shown);
    EXPECT_EQ(tree(), before) << "before:\n" << describe(before) << "after:\n" << describe(tree());
}

INSTANTIATE_TEST_SUITE_P(
    Typed, E2eDosNames,
    ::testing::Values(TypedName{"UnderscoreInReceive", "rx my_f.hex 0 10", "MY?F.HEX"},
                      TypedName{"StarInReceive", "rx st*r.hex 0 10", "ST*R.HEX"},
                      TypedName{"BackslashInReceive", "rx sub\\y.hex 0 10", "SUB<Y.HEX"},
                      TypedName{"BarInReceive", "rx sub|y.hex 0 10", "SUB\\Y.HEX"},
                      TypedName{"BarInTransmit", "tx sub|y.hex 0 10", "SUB\\Y.HEX"},
                      TypedName{"UnderscoreInTransmit", "tx my_f.hex 0 10", "MY?F.HEX"},
                      TypedName{"BracketInTransmit", "tx a[1].hex 0 10", "A;1=.HEX"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// What stands at the target or at its partial name. Nothing outside the named file changes,
// whatever the case: the targets outside are scratch files, and a device is refused before
// anything is written.
struct TargetCase {
    const char* name;
    const char* line;
    std::function<void(const fs::path& scratch)> make;
    const char* message;  // the refusal, or nullptr when the RECEIVE is done
    const char* changed;  // the one entry that may change (the named file), or ""
    const char* goes_to;  // the row naming another partial name, or nullptr
    friend void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }
};

class E2eReceiveTarget : public E2eFileNames, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(E2eReceiveTarget, NothingOutsideTheNamedFileChanges) {
    const TargetCase& c = GetParam();
    fs::create_directory(inScratch("outside"));
    writeFile("outside/target.txt", "outside data");
    writeFile("outside/hard.txt", "shared data");
    c.make(scratch());
    struct stat null_before {};
    ASSERT_EQ(::stat("/dev/null", &null_before), 0);
    ASSERT_TRUE(startToPrompt());
    ASSERT_TRUE(control("ram pattern 1"));
    auto before = tree();

    if (c.message) {
        refusedBeforeAnythingIsSent(c.line, c.message);
    } else {
        command(c.line);
        ASSERT_TRUE(waitForOutputThenPrompt("*** DONE ***"));
        if (c.goes_to) {
            EXPECT_NE(output().findRow(c.goes_to), 0) << report();
        }
    }

    auto after = tree();
    if (*c.changed) {
        EXPECT_EQ(after[c.changed].rfind("file :10000000", 0), 0u)
            << c.changed << ": " << after[c.changed].substr(0, 40);
        before.erase(c.changed);
        after.erase(c.changed);
    }
    EXPECT_EQ(after, before) << "before:\n" << describe(before) << "after:\n" << describe(after);
    struct stat null_after {};
    ASSERT_EQ(::stat("/dev/null", &null_after), 0);
    EXPECT_TRUE(S_ISCHR(null_after.st_mode));
    EXPECT_EQ(null_after.st_rdev, null_before.st_rdev);
    EXPECT_FALSE(fs::exists(fs::symlink_status("/.$$$"))) << "made at the root of the disk";
}

void link(const fs::path& scratch, const char* name, const fs::path& to) {
    fs::create_symlink(to, scratch / name);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, E2eReceiveTarget,
    ::testing::Values(
        TargetCase{"PartialIsALinkToOutside", "rx a.hex 0 10",
                   [](const fs::path& s) { link(s, "A.$$$", s / "outside/target.txt"); },
                   " BAD FILE NAME ", "", nullptr},
        TargetCase{"PartialIsADanglingLink", "rx a.hex 0 10",
                   [](const fs::path& s) { link(s, "A.$$$", s / "outside/new.txt"); },
                   " BAD FILE NAME ", "", nullptr},
        TargetCase{"TargetIsALinkToOutside", "rx a.hex 0 10",
                   [](const fs::path& s) { link(s, "A.HEX", s / "outside/target.txt"); },
                   " BAD FILE NAME ", "", nullptr},
        TargetCase{"TargetIsADanglingLink", "rx a.hex 0 10",
                   [](const fs::path& s) { link(s, "A.HEX", s / "outside/new.txt"); },
                   " BAD FILE NAME ", "", nullptr},
        TargetCase{"TargetIsAHardLink", "rx a.hex 0 10",
                   [](const fs::path& s) {
                       fs::create_hard_link(s / "outside/hard.txt", s / "A.HEX");
                   },
                   nullptr, "A.HEX", nullptr},
        // Held by a file outside, A.$$$ is a partial kept before as far as RECEIVE can tell.
        TargetCase{"PartialIsAHardLink", "rx a.hex 0 10",
                   [](const fs::path& s) {
                       fs::create_hard_link(s / "outside/hard.txt", s / "A.$$$");
                   },
                   nullptr, "A.HEX", "** RECEIVED DATA GOES TO  - A.$01"},
        TargetCase{"TargetIsAFolder", "rx sub 0 10",
                   [](const fs::path& s) { fs::create_directory(s / "SUB"); }, " BAD FILE NAME ",
                   "", nullptr},
        TargetCase{"TargetIsAFifo", "rx a.hex 0 10",
                   [](const fs::path& s) { ASSERT_EQ(::mkfifo((s / "A.HEX").c_str(), 0600), 0); },
                   " BAD FILE NAME ", "", nullptr},
        TargetCase{"PartialIsAFifo", "rx a.hex 0 10",
                   [](const fs::path& s) { ASSERT_EQ(::mkfifo((s / "A.$$$").c_str(), 0600), 0); },
                   " BAD FILE NAME ", "", nullptr},
        TargetCase{"TargetIsALinkToADevice", "rx a.hex 0 10",
                   [](const fs::path& s) { link(s, "A.HEX", "/dev/null"); }, " BAD FILE NAME ", "",
                   nullptr},
        TargetCase{"TargetIsADeviceByName", "rx /dev/null 0 10", [](const fs::path&) {},
                   " BAD FILE NAME ", "", nullptr},
        TargetCase{"TheRoot", "rx / 0 10", [](const fs::path&) {}, " BAD FILE NAME ", "", nullptr},
        TargetCase{"TheWorkingFolder", "rx . 0 10", [](const fs::path&) {}, " BAD FILE NAME ", "",
                   nullptr},
        TargetCase{"ItsParent", "rx .. 0 10", [](const fs::path&) {}, " BAD FILE NAME ", "",
                   nullptr},
        // Folders of another letter case are found as they are; the new name is made as
        // typed, an existing one of any case is replaced.
        TargetCase{"AnExistingFileInALowerCaseFolder", "rx sub/a.hex 0 10",
                   [](const fs::path& s) {
                       fs::create_directory(s / "sub");
                       std::ofstream(s / "sub/a.hex") << "old\r\n";
                   },
                   nullptr, "sub/a.hex", nullptr},
        TargetCase{"ANewFileInALowerCaseFolder", "rx sub/new.hex 0 10",
                   [](const fs::path& s) { fs::create_directory(s / "sub"); }, nullptr,
                   "sub/NEW.HEX", nullptr},
        TargetCase{"AnOldKeptPartial", "rx a.hex 0 10",
                   [](const fs::path& s) { std::ofstream(s / "A.$$$") << ":10000000kept\r\n"; },
                   nullptr, "A.HEX", "** RECEIVED DATA GOES TO  - A.$01"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace orbi::e2e

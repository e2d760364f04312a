// File names as the operator types them: a name DOS cannot make is refused before anything
// goes on the line.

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
// as "?", "\" as "<"): "BAD FILE NAME" for RECEIVE and TRANSMIT, nothing sent, nothing made.
struct TypedName {
    const char* name;
    const char* typed;
    const char* shown;   // the file name row
    friend void PrintTo(const TypedName& t, std::ostream* os) { *os << t.name; }
};

class E2eDosNames : public E2eFileNames, public ::testing::WithParamInterface<TypedName> {};

TEST_P(E2eDosNames, AreBadFileNamesBeforeAnythingIsSent) {
    const TypedName& c = GetParam();
    writeFile("MY-F.HEX", ":00000001FF\r\n");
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
                      TypedName{"UnderscoreInTransmit", "tx my_f.hex 0 10", "MY?F.HEX"},
                      TypedName{"BracketInTransmit", "tx a[1].hex 0 10", "A;1=.HEX"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace orbi::e2e

// OBFORMAT.TXT as an unlucky world leaves it: not a file, a link to nowhere (never written
// through), a device, a file whose first line never ends. Start-up never stops at it: the start
// screens, the failure's message below them (or the format question), the connection check, the
// configuration and the prompt.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "harness.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

struct FormatFileCase {
    const char* name;
    const char* message;  // the row that shows the failure
    friend void PrintTo(const FormatFileCase& c, std::ostream* os) { *os << c.name; }
};

class E2eFormatFile : public E2eTest, public ::testing::WithParamInterface<FormatFileCase> {
protected:
    void makeFormatFile(const std::string& kind) {
        const fs::path file = inScratch("OBFORMAT.TXT");
        if (kind == "AFolder") fs::create_directory(file);
        if (kind == "AFifo") {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        }
        if (kind == "ADevice") fs::create_symlink("/dev/zero", file);
        if (kind == "ALinkToItself") fs::create_symlink("OBFORMAT.TXT", file);
        // Missing, so it is to be written: never through the link, whether it leads into a
        // folder that is not there or into one where the file could be made.
        if (kind == "ADanglingLink") fs::create_symlink("gone/OBFORMAT.TXT", file);
        if (kind == "ADanglingLinkOutward") {
            fs::create_directory(inScratch("out"));
            fs::create_symlink("out/OBFORMAT.TXT", file);
        }
        if (kind == "Unreadable") {
            writeFile("OBFORMAT.TXT", " 2 \r\n");
            ::chmod(file.c_str(), 0);
        }
    }
};

TEST_P(E2eFormatFile, StartUpGoesOnWithTheDefaultFormat) {
    const FormatFileCase& c = GetParam();
    if (std::string(c.name) == "Unreadable" && ::geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 000";
    makeFormatFile(c.name);
    ASSERT_TRUE(startBoth(quickSimulator()));
    ASSERT_TRUE(waitForOutputThenPrompt("PROGRAMMER VERSION  : 2-1.4"));
    const StepOutput out = output();
    const int defaults = out.findText("SERIAL FORMAT  : INTEL-HEX");
    const int failure = out.findText(c.message);
    const int configuration = out.findText("PROGRAMMER VERSION  : 2-1.4");
    EXPECT_GT(defaults, 0) << report();
    EXPECT_GT(failure, defaults) << report();
    EXPECT_GT(configuration, failure) << report();
    // The connection check and the configuration query ran.
    EXPECT_EQ(exchanges(0).front(), "> H") << report();
    EXPECT_TRUE(findTraffic("> R")) << report();
    EXPECT_FALSE(fs::exists(inScratch("out/OBFORMAT.TXT"))) << "written through the link";
}

INSTANTIATE_TEST_SUITE_P(Kinds, E2eFormatFile,
                         ::testing::Values(FormatFileCase{"AFolder", " BAD FILE NAME "},
                                           FormatFileCase{"AFifo", " BAD FILE NAME "},
                                           FormatFileCase{"ADevice", " BAD FILE NAME "},
                                           FormatFileCase{"ALinkToItself", " BAD FILE NAME "},
                                           FormatFileCase{"ADanglingLink", " BAD FILE NAME "},
                                           FormatFileCase{"ADanglingLinkOutward",
                                                          " BAD FILE NAME "},
                                           FormatFileCase{"Unreadable", "ERROR "}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A first line that never ends (1 MiB without a line end) holds no format: the question,
// and the answer is written in its place.
TEST_F(E2eTest, FormatFileWithAnEndlessFirstLineAsksForTheFormat) {
    writeFile("OBFORMAT.TXT", std::string(1 << 20, '3'));
    ASSERT_TRUE(startBoth(quickSimulator()));
    ASSERT_TRUE(waitForOutput("Select SERIAL FORMAT (1..3) :"));
    type("2");
    press(Key::Enter);
    ASSERT_TRUE(waitForOutputThenPrompt("SERIAL FORMAT  : MOTOROLA"));
    EXPECT_EQ(readFile("OBFORMAT.TXT"), " 2 \r\n");
}

}  // namespace
}  // namespace orbi::e2e

// Start-up with a serial-format file that cannot be used: the failure's message is shown
// below the start screens and start-up goes on with the format in force, so the banner, the
// connection check and the configuration still run.

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/command_loop.h"
#include "link/exchange.h"
#include "settings/serial_format.h"
#include "tests/unit/support/rig.h"

namespace orbi {
namespace {

using test::Rig;

struct StartCase {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    int read_errno;                   // 0: readable
    bool write_protected;
    int write_errno;      // every write fails with it (0: none fails)
    std::string answers;  // typed at the format question
    std::string shown;    // start of the row that shows the failure ("" none)
    const char* format_line;
};

std::string errorLine(Failure kind) {
    return "ERROR " + std::to_string(failureCode(kind)) + " " +
           std::to_string(failureSiteCode(FailureSite::SerialFormatFile));
}

const StartCase kStartCases[] = {
    {"unreadable", std::string(" 2 \r\n"), EACCES, false, 0, "", errorLine(Failure::AccessDenied),
     "  SERIAL FORMAT  : INTEL-HEX"},
    {"a_folder", std::nullopt, EISDIR, false, 0, "", " BAD FILE NAME",
     "  SERIAL FORMAT  : INTEL-HEX"},
    {"failing_disk", std::string(" 3 \r\n"), EIO, false, 0, "", " DISK MEDIA ERROR",
     "  SERIAL FORMAT  : INTEL-HEX"},
    {"missing_in_a_read_only_folder", std::nullopt, 0, true, 0, "", " DISK WRITE PROTECT",
     "  SERIAL FORMAT  : INTEL-HEX"},
    // The operator's answer is in force when only keeping it on the disk failed.
    {"answer_not_kept_on_a_full_disk", std::nullopt, 0, false, ENOSPC, "3\r", " DISK FULL",
     "  SERIAL FORMAT  : BINARY"},
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// The first row that holds `text`; 0 when none does.
int rowOf(const Rig& rig, const std::string& text) {
    for (int r = 1; r <= TextScreen::kRows; ++r)
        if (rig.row(r).find(text) != std::string::npos) return r;
    return 0;
}

class ConsoleStartUp : public ::testing::TestWithParam<StartCase> {};

TEST_P(ConsoleStartUp, GoesOnAfterTheSerialFormatFile) {
    const StartCase& c = GetParam();
    Rig rig;
    if (c.file) rig.files.files[kSerialFormatFile] = *c.file;
    if (c.read_errno) rig.files.unreadable[kSerialFormatFile] = c.read_errno;
    if (c.write_protected) rig.files.write_protected.insert(kSerialFormatFile);
    if (c.write_errno) {
        rig.files.write_limit = 0;
        rig.files.write_errno = c.write_errno;
    }
    rig.keys.type(c.answers);
    openPort(rig.state.exchange);

    EXPECT_NO_THROW(startUp(rig.state)) << rig.dump();

    // The connection check and the whole configuration query ran.
    const std::vector<std::string> queries{"H", "G", "[", "u", "j"};
    ASSERT_GE(rig.sent().size(), queries.size()) << rig.dump();
    EXPECT_EQ(std::vector<std::string>(rig.sent().begin(), rig.sent().begin() + 5), queries);
    EXPECT_EQ(rig.sent().back(), "6]");
    // The defaults screen, then the failure, then the configuration below it.
    const int defaults = rowOf(rig, c.format_line);
    const int configuration = rowOf(rig, "PROGRAMMER VERSION  : ");
    EXPECT_GT(defaults, 0) << rig.dump();
    EXPECT_GT(configuration, defaults) << rig.dump();
    if (!c.shown.empty()) {
        const int failure = rowOf(rig, c.shown);
        EXPECT_GT(failure, defaults) << rig.dump();
        EXPECT_LT(failure, configuration) << rig.dump();
    }
    EXPECT_TRUE(rig.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, ConsoleStartUp, ::testing::ValuesIn(kStartCases),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace orbi

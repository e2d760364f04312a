// The device library, the setup description and a file to transmit as an unlucky world
// leaves them: missing, empty, a folder, a FIFO, a device, a line that never ends. SELECT
// DEVICE, SETUP and TRANSMIT end with the file's message and the prompt; nothing waits and
// nothing is read without end.

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "harness.h"

namespace orbi::e2e {
namespace {

namespace fs = std::filesystem;

struct BadFileCase {
    const char* name;
    const char* file;     // DEVICE.743, SETUP.TXT or IMAGE.HEX (sent by TRANSMIT)
    const char* kind;     // what stands in its place
    const char* message;  // shown before the prompt
    friend void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }
};

class E2eBadFile : public E2eTest, public ::testing::WithParamInterface<BadFileCase> {
protected:
    void replaceFile(const std::string& file, const std::string& kind) {
        const fs::path path = inScratch(file);
        fs::remove(path);
        if (kind == "empty") writeFile(file, "");
        if (kind == "folder") fs::create_directory(path);
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        if (kind == "device") fs::create_symlink("/dev/zero", path);
        if (kind == "endless line") writeFile(file, std::string(1 << 20, 'A'));
        if (kind == "binary") writeFile(file, std::string(5000, '\0') + "\r\n---  \r\n");
    }
};

TEST_P(E2eBadFile, TheCommandEndsWithTheFilesMessage) {
    const BadFileCase& c = GetParam();
    replaceFile(c.file, c.kind);
    ASSERT_TRUE(startToPrompt());
    if (std::string(c.file) == "DEVICE.743") {
        command("sd");
        ASSERT_TRUE(waitForDrawnText(25, 1, " Enter <C> for DEVICE CODE"));
        type("t");
    } else if (std::string(c.file) == "SETUP.TXT") {
        command("su");
    } else {
        command("tx image.hex 0 10 0");
    }
    ASSERT_TRUE(waitForOutputThenPrompt(c.message));
    command("q");
    ASSERT_TRUE(waitForExit(0));
}

INSTANTIATE_TEST_SUITE_P(
    Files, E2eBadFile,
    ::testing::Values(
        BadFileCase{"LibraryMissing", "DEVICE.743", "missing", " DEVICE.743 FILE NOT FOUND "},
        BadFileCase{"LibraryEmpty", "DEVICE.743", "empty", " DEVICE.743 FILE ERROR "},
        BadFileCase{"LibraryAFolder", "DEVICE.743", "folder", " BAD FILE NAME "},
        BadFileCase{"LibraryAFifo", "DEVICE.743", "fifo", " BAD FILE NAME "},
        BadFileCase{"LibraryADevice", "DEVICE.743", "device", " BAD FILE NAME "},
        BadFileCase{"LibraryWithAnEndlessLine", "DEVICE.743", "endless line",
                    " DEVICE.743 FILE ERROR "},
        BadFileCase{"LibraryBinary", "DEVICE.743", "binary", " DEVICE.743 FILE ERROR "},
        BadFileCase{"SetupMissing", "SETUP.TXT", "missing", " FILE NOT FOUND "},
        BadFileCase{"SetupEmpty", "SETUP.TXT", "empty", " FILE NOT FOUND "},
        BadFileCase{"SetupAFolder", "SETUP.TXT", "folder", " BAD FILE NAME "},
        BadFileCase{"SetupAFifo", "SETUP.TXT", "fifo", " BAD FILE NAME "},
        BadFileCase{"SetupADevice", "SETUP.TXT", "device", " BAD FILE NAME "},
        BadFileCase{"SetupWithAnEndlessLine", "SETUP.TXT", "endless line", " FILE NOT FOUND "},
        BadFileCase{"SetupBinary", "SETUP.TXT", "binary", " FILE NOT FOUND "},
        BadFileCase{"TransmitMissing", "IMAGE.HEX", "missing", " FILE NOT FOUND "},
        BadFileCase{"TransmitEmpty", "IMAGE.HEX", "empty", " FILE NOT FOUND "},
        BadFileCase{"TransmitAFolder", "IMAGE.HEX", "folder", " BAD FILE NAME "},
        BadFileCase{"TransmitAFifo", "IMAGE.HEX", "fifo", " BAD FILE NAME "},
        BadFileCase{"TransmitADevice", "IMAGE.HEX", "device", " BAD FILE NAME "},
        // No record is that long: the stream ends, and the failure has no message of its
        // own (the ERROR line).
        BadFileCase{"TransmitWithAnEndlessLine", "IMAGE.HEX", "endless line", "ERROR "}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace orbi::e2e

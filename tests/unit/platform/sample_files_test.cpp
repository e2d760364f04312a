// The installed sample files read where the working folder has none of the name: which file
// a lookup opens, and the notice that tells of an installed copy once.

#include "platform/sample_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/fake/fakes.h"
#include "platform/linux/installed_samples.h"
#include "tests/unit/support/failures.h"

namespace orbi {
namespace {

constexpr const char* kName = "SETUP.TXT";

struct LookupCase {
    const char* what;
    std::optional<std::string> working;     // the working folder's file; none: nothing there
    std::optional<FileKind> working_other;  // or something other than a file at the name
    bool installed;                         // the installed folder has its copy
    bool with_samples;                      // an installed folder is known at all
    std::optional<std::string> read;        // what the lookup reads; none: it fails
    std::optional<Failure> failure;
    bool noted;  // the installed copy is noted as read
};

TEST(SampleFiles, TheWorkingFolderWinsAndTheInstalledCopyStandsInForAMissingFile) {
    const std::vector<LookupCase> cases = {
        {"the working folder's own file", "OWN\r\n", std::nullopt, true, true, "OWN", std::nullopt,
         false},
        {"none there: the installed copy", std::nullopt, std::nullopt, true, true, "INSTALLED",
         std::nullopt, true},
        // Whatever stands at the name is the working folder's, with its own failure.
        {"a folder at the name", std::nullopt, FileKind::Folder, true, true, std::nullopt,
         Failure::BadFileName, false},
        {"a link at the name", std::nullopt, FileKind::Link, true, true, std::nullopt,
         Failure::BadFileName, false},
        {"an empty file of its own", "", std::nullopt, true, true, "", std::nullopt, false},
        {"neither", std::nullopt, std::nullopt, false, true, std::nullopt, Failure::FileNotFound,
         false},
        {"no installed folder", std::nullopt, std::nullopt, false, false, std::nullopt,
         Failure::FileNotFound, false},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFileSystem working, installed;
        if (c.working) working.files[kName] = *c.working;
        if (c.working_other) working.others[kName] = *c.working_other;
        if (c.installed) installed.files[kName] = "INSTALLED\r\n";
        InstalledSamples samples;
        if (c.with_samples) {
            samples.folder = &installed;
            samples.path = "/opt/orbi/share/orbi743";
        }
        if (c.failure) {
            EXPECT_EQ(test::failureOf([&] { openWorkingOrInstalled(working, &samples, kName); }),
                      *c.failure);
        } else {
            const auto file = openWorkingOrInstalled(working, &samples, kName);
            EXPECT_EQ(file->readLine().value_or(""), *c.read);
        }
        EXPECT_EQ(samples.read,
                  c.noted ? std::vector<std::string>{kName} : std::vector<std::string>{});
    }
}

TEST(SampleFiles, EachInstalledCopyIsToldOnceInTheOrderRead) {
    MemoryFileSystem working, installed;
    installed.files["SETUP.TXT"] = "S\r\n";
    installed.files["DEVICE.743"] = "D\r\n";
    InstalledSamples samples{&installed, "/usr/share/orbi743", {}, 0};

    openWorkingOrInstalled(working, &samples, "SETUP.TXT");
    openWorkingOrInstalled(working, &samples, "SETUP.TXT");
    EXPECT_EQ(untoldSampleNotices(samples),
              std::vector<std::string>{
                  "** SETUP.TXT NOT IN THIS FOLDER, READ FROM /usr/share/orbi743/SETUP.TXT"});
    EXPECT_TRUE(untoldSampleNotices(samples).empty());

    openWorkingOrInstalled(working, &samples, "SETUP.TXT");
    openWorkingOrInstalled(working, &samples, "DEVICE.743");
    EXPECT_EQ(untoldSampleNotices(samples),
              std::vector<std::string>{
                  "** DEVICE.743 NOT IN THIS FOLDER, READ FROM /usr/share/orbi743/DEVICE.743"});
    EXPECT_TRUE(untoldSampleNotices(samples).empty());
}

// The installed folder is found from the programs' folder by the install layout; a path
// that is not a folder gives a record that reads nothing.
TEST(SampleFiles, TheInstalledFolderIsBesideThePrograms) {
    EXPECT_EQ(sampleFolderOfProgram("/opt/orbi/bin"), "/opt/orbi/share/orbi743");
    EXPECT_EQ(sampleFolderOfProgram("/usr/bin"), "/usr/share/orbi743");
    EXPECT_EQ(InstalledSampleFolder("/nonexistent/share/orbi743").samples().folder, nullptr);
    EXPECT_EQ(InstalledSampleFolder("").samples().folder, nullptr);
    InstalledSampleFolder tmp("/tmp");
    const InstalledSamples samples = tmp.samples();
    EXPECT_NE(samples.folder, nullptr);
    EXPECT_EQ(samples.path, "/tmp");
}

}  // namespace
}  // namespace orbi

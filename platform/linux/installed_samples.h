#pragma once
// The sample folder installed with the programs (share/orbi743 under their install prefix),
// found from the folder of the running program, so that an install under any prefix finds
// its own. Where there is none (a build tree), nothing is read from it.

#include <optional>
#include <string>

#include "platform/linux/files.h"
#include "platform/sample_files.h"

namespace orbi {

// The path of the installed sample folder, relative to the folder of the program's
// executable: the build's install layout (bin/ beside share/orbi743/).
std::string sampleFolderOfProgram(const std::string& program_folder);

class InstalledSampleFolder {
public:
    // Looks for the folder beside the running program.
    InstalledSampleFolder();
    // Takes `path` as the folder when it is one.
    explicit InstalledSampleFolder(const std::string& path);

    // The record that reads from this folder; without the folder, one that reads nothing.
    InstalledSamples samples();

private:
    std::string path_;
    std::optional<PosixFileSystem> files_;
};

}  // namespace orbi

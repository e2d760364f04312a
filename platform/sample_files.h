#pragma once
// The sample files installed with the programs (the device library, the setup description):
// read in place of a file of the same name when the working folder has none, and only read.
// The working folder's own file always wins; whatever stands at the name there (a damaged
// file, a folder, a link) is its file, with its own failure.

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace orbi {

struct InstalledSamples {
    FileSystem* folder = nullptr;   // the installed sample folder; none where nothing is installed
    std::string path;               // its path, as the operator is told it
    std::vector<std::string> read;  // names whose installed copy was read, in order, once each
    std::size_t told = 0;           // how many of `read` the operator has been told of
};

// Opens `name` in the working folder `files`; when nothing stands there, the installed copy
// of that name among `samples` (a regular file) instead, noted in `samples->read`. Throws as
// files.openRead when neither is there. No `samples`: the working folder's file alone.
std::unique_ptr<InputFile> openWorkingOrInstalled(FileSystem& files, InstalledSamples* samples,
                                                  const std::string& name);

// The lines that tell of the installed copies read since the last call, one for each file
// (a file is told once in a run); none when there are none.
std::vector<std::string> untoldSampleNotices(InstalledSamples& samples);

}  // namespace orbi

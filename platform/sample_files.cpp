/*
 * Opens a file from the working folder or, failing that, its installed copy, and words the notices
 * about such copies. The two functions share the read list: one appends names, the other reports
 * those past told.
 */
#include "platform/sample_files.h"

#include <algorithm>

namespace orbi {

std::unique_ptr<InputFile> openWorkingOrInstalled(FileSystem& files, InstalledSamples* samples,
                                                  const std::string& name) {
    if (samples && samples->folder && files.kindOf(name) == FileKind::Absent &&
        samples->folder->kindOf(name) == FileKind::Regular) {
        // Opened before the name is noted, so a failed open leaves no notice.
        std::unique_ptr<InputFile> file = samples->folder->openRead(name);
        std::vector<std::string>& read = samples->read;
        if (std::find(read.begin(), read.end(), name) == read.end()) read.push_back(name);
        return file;
    }
    return files.openRead(name);
}

std::vector<std::string> untoldSampleNotices(InstalledSamples& samples) {
    std::vector<std::string> lines;
    const std::string folder =
        samples.path.empty() || samples.path.back() == '/' ? samples.path : samples.path + "/";
    // told persists between calls, so names must only be appended to read.
    for (; samples.told < samples.read.size(); ++samples.told) {
        const std::string& name = samples.read[samples.told];
        lines.push_back("** " + name + " NOT IN THIS FOLDER, READ FROM " + folder + name);
    }
    return lines;
}

}  // namespace orbi

#include "platform/linux/installed_samples.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/failure.h"
#include "platform/linux/program_start.h"

namespace orbi {

namespace {

std::string folderBesideProgram() {
    try {
        return sampleFolderOfProgram(runningProgramFolder());
    } catch (const PlatformError&) {
        return {};  // the system does not tell where the program is: no samples
    }
}

}  // namespace

std::string sampleFolderOfProgram(const std::string& program_folder) {
    // "/usr/bin" and "../share/orbi743" name "/usr/share/orbi743": the folder of the
    // program is the file's own (symbolic links followed), so ".." leaves it as the install
    // laid it out.
    const std::filesystem::path samples(ORBI_SAMPLES_FROM_PROGRAMS);
    if (samples.is_absolute()) return samples.lexically_normal().string();
    std::string path =
        (std::filesystem::path(program_folder) / samples).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

InstalledSampleFolder::InstalledSampleFolder() : InstalledSampleFolder(folderBesideProgram()) {}

InstalledSampleFolder::InstalledSampleFolder(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    path_ = path;
    files_.emplace(path);
}

InstalledSamples InstalledSampleFolder::samples() {
    InstalledSamples samples;
    if (files_) {
        samples.folder = &*files_;
        samples.path = path_;
    }
    return samples;
}

}  // namespace orbi

/*
 * Reads the setup items in order from one text file, where each title line says how many option
 * lines to read next, so a wrong count shifts every later block.
 */
#include "settings/setup_description.h"

#include <memory>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/sample_files.h"

namespace orbi {

SetupDescription readSetupDescription(FileSystem& files, InstalledSamples* samples) {
    return atSite(FailureSite::SetupFile, [&] {
        SetupDescription items;
        std::unique_ptr<InputFile> file = openWorkingOrInstalled(files, samples, kSetupFile);
        for (SetupItemText& item : items) {
            std::string title = file->readTextLineOrFail();
            std::size_t count = 0;
            if (!title.empty()) {
                const char last = title.back();
                if (last >= '0' && last <= '9') count = static_cast<std::size_t>(last - '0');
                // The last character goes whether or not it is a digit: "ABC3" gives "ABC" and
                // three options, "ABC" gives "AB" and none.
                title.pop_back();
            }
            item.title = title.substr(0, kSetupTitleLength);
            for (std::size_t k = 0; k < count; ++k)
                item.options.push_back(file->readTextLineOrFail());
        }
        return items;
    });
}

}  // namespace orbi

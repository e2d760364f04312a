#pragma once
// One fuzz run of the SETUP.TXT reader: any content gives the nineteen items with their
// titles cut to their limit, at most nine choices each and no Ctrl-Z in any text, or fails with the
// file's own failures (EndOfFile, LineTooLong) at its site.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/failure.h"
#include "platform/fake/fakes.h"
#include "settings/setup_description.h"

namespace orbi {

inline bool runSetupDescriptionFuzz(const std::uint8_t* data, std::size_t size) {
    MemoryFileSystem files;
    files.files[kSetupFile] = std::string(reinterpret_cast<const char*>(data), size);
    try {
        const SetupDescription items = readSetupDescription(files);
        for (const SetupItemText& item : items) {
            if (item.title.size() > kSetupTitleLength || item.options.size() > 9) return false;
            // The text ends at a Ctrl-Z: none is ever part of a title or a choice.
            if (item.title.find('\x1A') != std::string::npos) return false;
            for (const std::string& option : item.options)
                if (option.size() > InputFile::kLineLimit ||
                    option.find('\x1A') != std::string::npos)
                    return false;
        }
    } catch (const PlatformError& e) {
        return (e.kind == Failure::EndOfFile || e.kind == Failure::LineTooLong) &&
               e.site == FailureSite::SetupFile;
    }
    return true;
}

}  // namespace orbi

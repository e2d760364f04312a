#pragma once
// The DOS files of the working folder on a POSIX file system. Names are taken relative to
// the root folder given at construction; "\" separates folders like "/". A name that does
// not exist as written is looked up without regard to letter case, folder by folder (the
// program upper-cases typed names). A drive prefix ("A:") names a drive this system does
// not have (DiskNotReady). Failures are thrown as PlatformError with the file failure kinds.

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace orbi {

// Opens the file at `path` for reading, the path taken as it is (none of the DOS name rules,
// no lookup by letter case): a file named on the command line. Only a regular file is
// opened; failures as PosixFileSystem::openRead's.
std::unique_ptr<InputFile> openFileAtPath(const std::string& path);

class PosixFileSystem final : public FileSystem {
public:
    explicit PosixFileSystem(std::string root = ".");

    std::unique_ptr<InputFile> openRead(const std::string& name) override;
    std::unique_ptr<OutputFile> create(const std::string& name) override;
    std::unique_ptr<OutputFile> createNew(const std::string& name) override;
    void checkCanCreate(const std::string& name) override;
    void remove(const std::string& name) override;
    void rename(const std::string& from, const std::string& to) override;
    bool exists(const std::string& name) override;
    FileKind kindOf(const std::string& name) override;
    // Regular files only (no folders), sorted; an empty pattern or one ending in ":" or a
    // folder separator lists every file there. A folder that does not exist gives
    // FileNotFound; a pattern that matches nothing gives an empty list.
    std::vector<std::string> list(const std::string& pattern) override;

    // The path `name` stands for: the exact path when it exists, else, part by part, each
    // part as written when it is there, else one there that differs only in letter case;
    // from the first part that is there under no case on, the rest as written (so a new
    // file in a folder of another case is made in that folder).
    std::string resolve(const std::string& name) const;

private:
    // resolve for a path that has passed the name rules (a folder's may end in "/").
    std::string resolvePath(const std::string& path) const;

    std::string root_;
};

}  // namespace orbi

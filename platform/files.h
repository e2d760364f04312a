#pragma once
// Files of the working folder as the DOS program uses them: text files read and written by
// lines ending in CR LF, binary files read and written in records, deletion, length, and the
// names matching a DOS pattern with "*" and "?". Failures are thrown as PlatformError with the
// file failure kinds (FileNotFound, EndOfFile, LineTooLong, BadFileName, AccessDenied,
// DiskNotReady, DiskFull, WriteProtected, MediaError, TooManyFiles).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbi {

class InputFile {
public:
    // The longest line a text reader takes: the lines these files mean are 80 characters at
    // most, a record line a few hundred. A file whose line goes on (a file of zeros, a
    // stray binary) is refused after this much instead of filling the memory.
    static constexpr std::size_t kLineLimit = 4096;

    virtual ~InputFile() = default;
    // The next line without its line end (CR LF, LF or CR); nullopt at the end of the file.
    // A line longer than `limit` characters throws LineTooLong once `limit` + 1 of them are
    // read, without reading the rest; the file is then good for nothing but closing. Each
    // reader maps LineTooLong to the failure its own rules name.
    std::optional<std::string> readLine(std::size_t limit = kLineLimit) { return nextLine(limit); }
    // The next line of a DOS text file, whose text ends at a Ctrl-Z (as DOS editors leave
    // it): the characters before the Ctrl-Z on its line are the last line (no line when there
    // are none), and nothing after it is read. Otherwise as readLine.
    std::optional<std::string> readTextLine(std::size_t limit = kLineLimit);
    // The same; throws EndOfFile when there is none.
    std::string readTextLineOrFail(std::size_t limit = kLineLimit);
    // Up to `count` bytes; fewer at the end of the file.
    virtual std::string read(std::size_t count) = 0;
    virtual bool atEnd() = 0;
    virtual std::uint64_t length() = 0;

protected:
    virtual std::optional<std::string> nextLine(std::size_t limit) = 0;
    // The failure of a line longer than `limit`.
    [[noreturn]] static void lineTooLong(std::size_t limit);

private:
    bool text_ended_ = false;  // readTextLine met the Ctrl-Z
};

class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write(std::string_view bytes) = 0;
    // Writes the line and CR LF.
    void writeLine(std::string_view line) {
        write(line);
        write("\r\n");
    }
    // Writes out what is held, so that the file has everything written so far; a failure to
    // write out is thrown here.
    virtual void flush() = 0;
    // Flushes and closes; a failure to write out is thrown here. The destructor closes too,
    // swallowing failures.
    virtual void close() = 0;
};

// What stands at a name, a symbolic link not followed.
enum class FileKind { Absent, Regular, Folder, Link, Other /* a device, a FIFO, a socket */ };

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Opens an existing file. A name that does not match exactly matches an existing file
    // whose name differs only in letter case. Throws FileNotFound when there is none, and
    // BadFileName for a name that is not a regular file (a folder, a FIFO, a device): those
    // are never opened, so a read cannot wait for a writer or run on without end.
    virtual std::unique_ptr<InputFile> openRead(const std::string& name) = 0;
    // Creates the file anew (an existing one is emptied). A name that is there but is not a
    // regular file is refused with BadFileName, as by openRead; so is a symbolic link, which
    // is never written through.
    virtual std::unique_ptr<OutputFile> create(const std::string& name) = 0;
    // Makes a new empty file `name`. Nothing may stand at the name, not even a link that
    // leads nowhere: whatever does (also under another letter case) is BadFileName, and is
    // left as it is.
    virtual std::unique_ptr<OutputFile> createNew(const std::string& name) = 0;
    // Throws the failure that making a new file `name` would meet in its folder, without
    // making anything: a folder that is not there (FileNotFound), a name whose folder part
    // is no folder (BadFileName), a folder that takes no new file (WriteProtected), and a
    // file standing at the name that the user may not write, so may not replace either
    // (WriteProtected).
    virtual void checkCanCreate(const std::string& name) = 0;
    virtual void remove(const std::string& name) = 0;  // no failure when absent
    // Puts the file `from` in the place of `to` in one step: an existing `to` (found as
    // openRead finds it) is replaced, and is never seen half-written or missing. Both name
    // files of the same folder. Only a regular file is replaced, as a name (a file it shares
    // with a hard link stays as it was): a `to` that is a link, a folder, a device, a FIFO or
    // a socket is refused with BadFileName and left as it is. The file that replaces it keeps
    // its permissions.
    virtual void rename(const std::string& from, const std::string& to) = 0;
    virtual bool exists(const std::string& name) = 0;
    // What stands at `name` (found as openRead finds it), a link not followed. Throws the
    // failures of the name rules below.
    virtual FileKind kindOf(const std::string& name) = 0;
    // Names in the working folder (or the folder the pattern names) matching a DOS
    // pattern, sorted. An empty pattern means "*.*".
    virtual std::vector<std::string> list(const std::string& pattern) = 0;
};

// The rules of DOS file names, the same for every FileSystem.

// True when `name` matches the DOS pattern (case-insensitive; "*" any run, "?" one
// character; "*.*" matches every name, with or without a dot).
bool matchesDosPattern(std::string_view pattern, std::string_view name);

// True when `a` and `b` name the same file: letters compared without case.
bool sameFileName(std::string_view a, std::string_view b);

// The entry that a lookup of `name` finds among the entries of a folder: `name` itself when
// it is there, else the first in sorted order of those that differ from it only in letter
// case; nullopt when there is none.
std::optional<std::string> findFileName(const std::vector<std::string>& entries,
                                        std::string_view name);

// True for the characters a DOS file name cannot hold: * ? < > | " + = , ; [ ] and the
// control characters, and "\". (The field editor types "_" as "?", "\" as "<" and "|" as
// "\", so such names reach the file system as typed and are refused here; folders are
// separated by "/" alone, so a "\", typed as "|", is no separator but a "|".)
bool isForbiddenInFileName(char c);

// A typed file name as a file system takes it, with "/" separating folders. Throws
// DiskNotReady for a name with a drive prefix ("A:"): this system has no drives; and
// BadFileName for an empty name, one holding a character DOS does not allow in a file name
// (isForbiddenInFileName, a NUL byte included), and one that names a folder rather than a
// file: a name ending in a folder separator, and "." and ".." as its last part.
std::string checkedFileName(std::string_view name);
// The same for a pattern, which may be empty (every name of the working folder), may end in
// a folder separator (every name of that folder), and may hold "*" and "?".
std::string checkedFilePattern(std::string_view pattern);

// A name split after its last folder separator "/": `folder` is empty for the
// working folder, else ends with its separator.
struct FolderAndName {
    std::string folder;
    std::string name;
};
FolderAndName splitFolder(std::string_view name);

}  // namespace orbi

#include "console/report_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/linux/fd_write.h"
#include "platform/linux/files.h"
#include "report/line_splitter.h"
#include "report/shift_picture.h"
#include "report/shift_report.h"

namespace orbi {

namespace {

// A log read in pieces of this size: the lines inside a piece are taken where they lie.
constexpr std::size_t kReadSize = std::size_t{1} << 16;
// The lines of one log that are no records named on stderr; the rest are only counted (a
// file that is no log at all would give a line of stderr for each of its lines).
constexpr int kNamedPerLog = 20;

void tell(const std::string& text) {
    static_cast<void>(writeAllBytes(STDERR_FILENO, "orbi743: " + text + "\n"));
}

// Standard output, written in pieces of about kReadSize.
class Output {
public:
    ~Output() { flush(); }
    void add(std::string_view text) {
        if (text.size() >= kReadSize) {  // the report's text: written as it is, not copied
            flush();
            static_cast<void>(writeAllBytes(STDOUT_FILENO, text));
            return;
        }
        held_ += text;
        if (held_.size() >= kReadSize) flush();
    }
    void addCsvRow(const PartRow& part) {
        appendCsvRow(held_, part);
        if (held_.size() >= kReadSize) flush();
    }
    void flush() {
        static_cast<void>(writeAllBytes(STDOUT_FILENO, held_));
        held_.clear();
    }

private:
    std::string held_;
};

void readLog(InputFile& file, const std::string& name, ShiftTally& tally, Output* csv) {
    tally.beginLog(name);
    LineSplitter splitter;
    int named = 0;
    const auto take = [&](std::string_view text, bool too_long) {
        const LineTaken taken = tally.takeLine(text, too_long);
        if (taken.what == LineTaken::What::NotARecord) {
            if (named < kNamedPerLog)
                tell(name + ":" + std::to_string(tally.lineNumber()) + ": not a record (" +
                     std::string(taken.fault) + "), left out");
            else if (named == kNamedPerLog)
                tell(name + ": further lines that are no records are left out unnamed");
            ++named;
        } else if (taken.part && csv) {
            csv->addCsvRow(*taken.part);
        }
    };
    for (;;) {
        const std::string chunk = file.read(kReadSize);
        if (chunk.empty()) break;
        splitter.feed(chunk, take);
    }
    splitter.finish(take);
}

// The logs as they are named, each file once: a log named again (under its name or another,
// a link to it) would count its parts twice. The others are said on stderr and left out.
std::vector<std::string> eachLogOnce(const std::vector<std::string>& logs) {
    std::vector<std::string> once;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const std::string& log : logs) {
        struct stat st {};
        if (::stat(log.c_str(), &st) == 0) {
            const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
            const auto first = std::find(seen.begin(), seen.end(), id);
            if (first != seen.end()) {
                tell(log + " is the log " + once[static_cast<std::size_t>(first - seen.begin())] +
                     " named again: it is read once");
                continue;
            }
            seen.push_back(id);
        } else {
            seen.push_back({0, 0});  // opening it says why it cannot be read
        }
        once.push_back(log);
    }
    return once;
}

// Writes the picture to a new file beside its name and renames it over the name: a picture is
// whole or not there. Only a regular file at the name is replaced; nothing is written through
// a link or into a file already there (a regular file left beside by an earlier report is
// removed first, anything else there refuses the picture). The reason when it cannot be
// written.
std::optional<std::string> writePicture(const std::string& svg, const std::string& text) {
    struct stat st {};
    if (::lstat(svg.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return "it is no regular file, and only a regular file is replaced";
    const std::string part = svg + ".part";
    if (::lstat(part.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(part.c_str());
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return part + ": " + std::strerror(errno);
    int err = writeAllBytes(fd, text);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(part.c_str(), svg.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(part.c_str());
        return std::strerror(err);
    }
    return std::nullopt;
}

}  // namespace

int runReportProgram(const std::vector<std::string>& named, bool csv, const std::string& svg) {
    const std::vector<std::string> logs = eachLogOnce(named);
    std::vector<std::unique_ptr<InputFile>> files;
    try {
        for (const std::string& log : logs) files.push_back(openFileAtPath(log));
    } catch (const PlatformError& e) {
        tell(e.what());
        return kReportLogUnreadable;
    }
    Output out;
    if (csv) out.add(csvHeader());
    ShiftTally tally;
    try {
        for (std::size_t i = 0; i < logs.size(); ++i)
            readLog(*files[i], logs[i], tally, csv ? &out : nullptr);
    } catch (const PlatformError& e) {
        tell(e.what());
        return kReportLogUnreadable;
    }
    const ShiftFigures& figures = tally.finish();
    if (!csv) out.add(shiftReportText(figures));
    if (!svg.empty()) {
        if (const std::optional<std::string> why = writePicture(svg, shiftPictureSvg(figures))) {
            tell("cannot write the picture " + svg + ": " + *why);
            return kReportPictureUnwritable;
        }
    }
    if (figures.not_records == 1) tell("1 line was no record and is left out of the report");
    else if (figures.not_records > 1)
        tell(std::to_string(figures.not_records) +
             " lines were no records and are left out of the report");
    return kReportPrinted;
}

}  // namespace orbi

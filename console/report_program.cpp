#include "console/report_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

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

}  // namespace

int runReportProgram(const std::vector<std::string>& logs, bool csv, const std::string& svg) {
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
        // Written beside its name and renamed over it: a picture is whole or not there.
        const std::string part = svg + ".part";
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file << shiftPictureSvg(figures);
        file.close();
        if (!file || std::rename(part.c_str(), svg.c_str()) != 0) {
            const int err = errno;
            std::remove(part.c_str());
            tell("cannot write the picture " + svg + ": " + std::strerror(err ? err : EIO));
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

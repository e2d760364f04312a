#pragma once
// One fuzz run of the shift report's reader: any bytes read as a log, in one piece and in
// pieces of the size their first byte gives, come to the same figures, text and CSV rows;
// each line is taken as a record, passed over, or named as no record, and no other way.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "report/line_splitter.h"
#include "report/shift_report.h"

namespace orbi {

struct ReportFuzzRead {
    std::int64_t lines_taken = 0;
    std::int64_t no_records = 0;
    std::int64_t parts = 0;
    std::string csv;
    std::string text;
    std::int64_t lines = 0;
    std::int64_t counted_no_records = 0;
    std::int64_t counted_parts = 0;
};

// `bytes` as a log read `piece` bytes at a time; lines are cut at 64 bytes, so that long
// ones are met too.
inline ReportFuzzRead readReportFuzz(std::string_view bytes, std::size_t piece) {
    ReportFuzzRead r;
    ShiftTally tally;
    tally.beginLog("fuzz.log");
    LineSplitter splitter(64);
    const auto take = [&](std::string_view text, bool too_long) {
        ++r.lines_taken;
        const LineTaken taken = tally.takeLine(text, too_long);
        if (taken.what == LineTaken::What::NotARecord) ++r.no_records;
        if (taken.part) {
            ++r.parts;
            r.csv += csvRow(*taken.part);
        }
    };
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        splitter.feed(bytes.substr(at, piece), take);
    splitter.finish(take);
    const ShiftFigures& figures = tally.finish();
    r.text = shiftReportText(figures);
    r.lines = figures.lines;
    r.counted_no_records = figures.not_records;
    r.counted_parts = figures.parts.total();
    return r;
}

inline bool runReportFuzz(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ReportFuzzRead whole = readReportFuzz(bytes, std::max<std::size_t>(size, 1));
    const ReportFuzzRead pieces = readReportFuzz(bytes, size == 0 ? 1 : 1 + data[0] % 16);
    const auto ends = static_cast<std::int64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    const std::int64_t lines = ends + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
    return whole.lines_taken == lines && whole.lines == lines &&
           whole.no_records == whole.counted_no_records && whole.parts == whole.counted_parts &&
           pieces.lines == whole.lines && pieces.no_records == whole.no_records &&
           pieces.parts == whole.parts && pieces.csv == whole.csv && pieces.text == whole.text;
}

}  // namespace orbi

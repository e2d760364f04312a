#pragma once
// orbi743 --report LOG...: the shift report of result logs (report/shift_report.h) on
// standard output, as text or, with --csv, one CSV row per part as each is read; the lines
// that are no records are left out and named on standard error.

#include <string>
#include <vector>

namespace orbi {

constexpr int kReportPrinted = 0;
constexpr int kReportLogUnreadable = 5;      // a log cannot be opened or read: named on stderr
constexpr int kReportPictureUnwritable = 4;  // the --svg file cannot be written

// Every log is opened before anything is printed, so a name that cannot be read costs no
// half report; a read that fails later ends the report there.
// `svg`, if not empty, is the file the picture of the runs is written to (report/shift_picture.h),
// made anew; status kReportPictureUnwritable when it cannot be.
int runReportProgram(const std::vector<std::string>& logs, bool csv, const std::string& svg = {});

}  // namespace orbi

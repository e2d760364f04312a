/*
 * Draws the report's figures as one SVG text. shiftPictureSvg walks down the page with a running
 * y: drawRun appends a run's texts, grid and yield bars to a shared body and returns the height it
 * took, which places the next run. The body is built before the svg element that encloses it,
 * since the picture's height is known only once the last block is placed. The figures are read and
 * not changed, and nothing is kept between calls.
 */
#include "report/shift_picture.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace orbi {

namespace {

// The geometry, in pixels (the SVG's user units).
constexpr int kMargin = 20;
constexpr int kLine = 16;       // a line of text
constexpr int kSetColumn = 64;  // the set numbers left of the grid
constexpr int kCell = 24;       // a part's square
// The 4 pixels beyond kCell are the gap between squares. Socket s, counted from 0, starts at left
// + s * kPitch: with left at 20 + 64 = 84, the third socket starts at 84 + 2 * 28 = 140.
constexpr int kPitch = 28;      // from one square to the next
constexpr int kBarHeight = 60;  // a yield of 100 %
constexpr int kRunGap = 32;
constexpr int kLeastWidth = 640;

// The header tells readers these colours by value, so a change here needs one there.
constexpr const char* kPassed = "#2e9e44";
constexpr const char* kFailed = "#d62728";
constexpr const char* kUnfinished = "#f0b400";
constexpr const char* kNoPart = "#ffffff";
constexpr const char* kBar = "#4a6fa5";

// `text` fit for the SVG's text and attributes.
std::string escaped(std::string_view text) {
    std::string out;
    // Goes byte by byte, so the bytes of a UTF-8 character pass through unchanged. The cast below
    // matters for them: where char is signed they are negative, and without it they would count as
    // below 0x20 and turn into spaces.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control bytes are not allowed in XML 1.0.
            out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

// `format` must take exactly one double. The buffer holds 31 characters; a longer result is cut,
// not written past the end.
std::string number(double value, const char* format = "%.1f") {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// y is the text's baseline, not its top. `content` is escaped here, but `extra` goes into the tag
// as it is: it must be well-formed attributes starting with a space.
void text(std::string& out, int x, int y, std::string_view content, const char* extra = "") {
    out += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"" + extra + ">" +
           escaped(content) + "</text>\n";
}

// The letters are those cellOf in shift_report.cpp puts into a grid row; '.' falls through to "no
// part".
std::string verdictWord(char cell) {
    switch (cell) {
    case 'P': return "passed";
    case 'F': return "failed";
    case '-': return "unfinished";
    }
    return "no part";
}

const char* colourOf(char cell) {
    switch (cell) {
    case 'P': return kPassed;
    case 'F': return kFailed;
    case '-': return kUnfinished;
    }
    return kNoPart;
}

// The files of the image, each with the start of its SHA-256.
std::string imageText(const RunFigures& run) {
    // A hash shorter than 16 characters is shown whole, since substr stops at the end of the text.
    if (run.files.empty()) return "image: none transmitted";
    std::string out = "image:";
    for (const ImageFile& f : run.files)
        out += " " + f.file + " (sha256 " + f.sha256.substr(0, 16) + "...)";
    return out;
}

// Gives, for example, "started 08:00, 75.3 s; 12 sets, median 6.1 s, slowest 9.4 s". The slowest
// time means something only when a set time was counted, so it is written only when there is a
// median.
std::string timesText(const RunFigures& run) {
    std::string out = "started " + (run.time.empty() ? std::string("?") : run.time);
    if (run.seconds) out += ", " + number(*run.seconds) + " s";
    if (!run.ended) out += ", no end logged";
    out += "; " + std::to_string(run.sets) + " sets";
    if (const std::optional<double> median = run.set_times.median())
        out +=
            ", median " + number(*median) + " s, slowest " + number(run.set_times.slowest()) + " s";
    return out;
}

// The run's block from `top`; returns the height it takes.
int drawRun(std::string& out, const RunFigures& run, const std::vector<CellFailure>& failures,
            int top) {
    // A baseline one line below `top` keeps the first text inside the block.
    int y = top + kLine;
    text(out, kMargin, y, "run " + run.key, " font-weight=\"bold\"");
    y += kLine;
    std::string devices;
    for (const std::string& d : run.devices) devices += (devices.empty() ? "" : "+") + d;
    text(out, kMargin, y,
         "device " + (devices.empty() ? std::string("?") : devices) + " | port " + run.port +
             " | job " + run.job);
    y += kLine;
    text(out, kMargin, y, imageText(run));
    y += kLine;
    text(out, kMargin, y, timesText(run));
    y += kLine;
    const RunGrid& grid = run.grid;
    const int left = kMargin + kSetColumn;
    // The socket numbers over their columns.
    y += kLine;
    for (int s = 0; s < grid.sockets; ++s)
        text(out, left + s * kPitch + kCell / 2, y, std::to_string(s + 1),
             " text-anchor=\"middle\"");
    // From here y is the upper edge of the next row of squares, no longer a baseline.
    y += 6;
    for (const GridRow& row : grid.rows) {
        text(out, left - 8, y + kCell - 7, "set " + std::to_string(row.set),
             " text-anchor=\"end\"");
        for (int s = 0; s < grid.sockets; ++s) {
            const auto i = static_cast<std::size_t>(s);
            const char cell = row.cells[i];
            std::string title = "set " + std::to_string(row.set) + ", socket " +
                                std::to_string(s + 1) + ": " + verdictWord(cell);
            // The index into `failures` is read only for parts that did not pass. A socket logged
            // twice in a set may show 'P' and still hold the index of its earlier failure.
            if (cell == 'F' || cell == '-') {
                const CellFailure& failure = failures[row.failures[i]];
                // A failed part stopped at the step, an unfinished one before it: "set 12, socket
                // 3: failed at verify (mismatch)".
                if (!failure.step.empty())
                    title += (cell == 'F' ? " at " : " before ") + failure.step;
                if (!failure.reason.empty()) title += " (" + failure.reason + ")";
            }
            out += "<rect class=\"part\" x=\"" + std::to_string(left + s * kPitch) + "\" y=\"" +
                   std::to_string(y) + "\" width=\"" + std::to_string(kCell) + "\" height=\"" +
                   std::to_string(kCell) + "\" fill=\"" + colourOf(cell) +
                   "\" stroke=\"#808080\"><title>" + escaped(title) + "</title></rect>\n";
        }
        y += kPitch;
    }
    const std::int64_t left_out = grid.passed_left_out + grid.not_passed_left_out;
    if (left_out > 0) {
        y += kLine;
        text(out, kMargin, y,
             std::to_string(left_out) + " later sets not drawn (" +
                 std::to_string(grid.passed_left_out) + " passed, " +
                 std::to_string(grid.not_passed_left_out) + " not passed)");
    }
    // The yield of each socket: its parts passed of those it finished.
    y += 8;
    text(out, kMargin, y + kBarHeight, "yield");
    for (int s = 0; s < grid.sockets; ++s) {
        const VerdictCounts& c = run.sockets[static_cast<std::size_t>(s)];
        const std::int64_t finished = c.passed + c.failed;
        const int x = left + s * kPitch;
        // The frame is drawn even for a socket that finished no part. Its "-" then differs from a
        // yield of zero, which has the same empty frame but the label "0%".
        out += "<rect class=\"yield-frame\" x=\"" + std::to_string(x) + "\" y=\"" +
               std::to_string(y) + "\" width=\"" + std::to_string(kCell) + "\" height=\"" +
               std::to_string(kBarHeight) + "\" fill=\"none\" stroke=\"#808080\"/>\n";
        std::string label = "-";
        if (finished > 0) {
            const double yield = static_cast<double>(c.passed) / static_cast<double>(finished);
            // Adding 0.5 rounds to the nearest pixel. 7 of 8 passed is 0.875 * 60 = 52.5, so 53
            // pixels; as y grows downwards, the bar starts 60 - 53 = 7 below the frame's top to
            // stand on its base.
            const int height = static_cast<int>(yield * kBarHeight + 0.5);
            out += "<rect class=\"yield\" x=\"" + std::to_string(x) + "\" y=\"" +
                   std::to_string(y + kBarHeight - height) + "\" width=\"" + std::to_string(kCell) +
                   "\" height=\"" + std::to_string(height) + "\" fill=\"" + kBar +
                   "\"><title>socket " + std::to_string(s + 1) + ": " + std::to_string(c.passed) +
                   " of " + std::to_string(finished) + " finished parts passed</title></rect>\n";
            label = number(100.0 * yield, "%.0f") + "%";
        }
        text(out, x + kCell / 2, y + kBarHeight + kLine, label,
             " text-anchor=\"middle\" font-size=\"10\"");
    }
    // Takes in the line of labels under the bars. The gap to the next run is the caller's to add.
    y += kBarHeight + kLine;
    return y - top;
}

}  // namespace

std::string shiftPictureSvg(const ShiftFigures& figures) {
    int sockets = 0;
    for (const RunFigures& run : figures.runs) sockets = std::max(sockets, run.grid.sockets);
    // Eight sockets need 20 + 64 + 8 * 28 + 20 = 328 pixels, so kLeastWidth decides; it leaves
    // room for the lines of text.
    const int width = std::max(kLeastWidth, kMargin + kSetColumn + sockets * kPitch + kMargin);
    std::string body;
    int y = kMargin;
    const std::size_t drawn = std::min(figures.runs.size(), kRunsDrawn);
    for (std::size_t i = 0; i < drawn; ++i)
        y += drawRun(body, figures.runs[i], figures.cell_failures, y) + kRunGap;
    // The runs past kRunsDrawn, plus those the tally counted together, which are known only by
    // their start records: 30 past the limit and 5 such starts give 35.
    std::size_t not_drawn = figures.runs.size() - drawn;
    if (figures.further_runs) not_drawn += static_cast<std::size_t>(figures.further_runs->starts);
    if (not_drawn > 0) {
        text(body, kMargin, y + kLine, std::to_string(not_drawn) + " further runs not drawn");
        y += 2 * kLine;
    }
    if (figures.runs.empty()) {
        text(body, kMargin, y + kLine, "no runs in the logs");
        y += 2 * kLine;
    }
    const int height = y + kMargin;
    // The white rectangle comes before the body because SVG paints in document order; after it, it
    // would cover the drawing. The body is already markup and must not be escaped again.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
           std::to_string(width) + " " + std::to_string(height) +
           "\" font-family=\"monospace\" font-size=\"12\">\n"
           "<title>shift report</title>\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n" +
           body + "</svg>\n";
}

}  // namespace orbi

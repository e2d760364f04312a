/*
 * Turns counts of moved bytes and received characters into throttled progress reports and their
 * text. ProgressMeter holds one set of figures; reports change it and go through pass, which
 * stamps the elapsed time and decides whether the sink sees it now, while endShown clears it and
 * tells the sink at once. StderrProgress is a sink that writes the text of progressText.
 */
#include "platform/progress.h"

#include <algorithm>
#include <cstdio>

namespace orbi {

namespace {

constexpr std::size_t kBarCells = 20;
// Rate and time left are guessed from no less than this much of the transfer.
constexpr Duration kRateAfter = std::chrono::seconds(1);

std::string fitted(std::string text, std::size_t width) {
    if (text.size() > width) text.resize(width);
    return text;
}

std::string transferText(const ProgressFigures& f) {
    const std::uint64_t done = std::min(f.done, f.total);
    // Rounded down: 12288 of 32768 bytes fill 7 of the 20 cells. An empty block shows a full bar
    // instead of dividing by zero.
    const std::size_t filled =
        f.total == 0 ? kBarCells : static_cast<std::size_t>(done * kBarCells / f.total);
    std::string text = f.what + "  " + std::to_string(done) + "/" + std::to_string(f.total) +
                       " B [" + std::string(filled, '#') + std::string(kBarCells - filled, '.') +
                       "]  ";
    const auto micros = static_cast<std::uint64_t>(std::max<Duration::rep>(f.elapsed.count(), 0));
    // Past this line done and micros are both above zero, so the divisions below are defined.
    if (done == 0 || f.elapsed < kRateAfter) return text + "-- B/s  --:-- left";
    // For 12288 of 32768 bytes in 27 s this gives 455 B/s and 0:45 left.
    const std::uint64_t rate = done * 1'000'000 / micros;  // bytes a second
    // The rest at the rate so far: (total - done) / (done / elapsed).
    const Duration left{static_cast<Duration::rep>((f.total - done) * micros / done)};
    return text + std::to_string(rate) + " B/s  " + clockText(left) + " left";
}

}  // namespace

std::string clockText(Duration d) {
    const auto seconds =
        std::max<long long>(std::chrono::duration_cast<std::chrono::seconds>(d).count(), 0);
    char out[32];
    if (seconds >= 3600)
        std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else std::snprintf(out, sizeof out, "%lld:%02lld", seconds / 60, seconds % 60);
    return out;
}

std::string progressText(const ProgressFigures& figures, std::size_t width) {
    switch (figures.kind) {
    case ProgressFigures::Kind::None: return {};
    case ProgressFigures::Kind::Transfer: return fitted(transferText(figures), width);
    case ProgressFigures::Kind::Operation:
        if (!figures.what.empty())
            return fitted(figures.what + "  " + clockText(figures.elapsed), width);
        return fitted("OPERATION RUNNING " + clockText(figures.elapsed), width);
    }
    return {};
}

std::string lineFactsText(const LineFacts& facts, std::size_t width) {
    std::string rest = "  " + std::to_string(facts.baud) + " 8N1";
    if (!facts.format.empty()) rest += "  " + facts.format;
    if (!facts.trace_path.empty()) rest += "  TRACE " + facts.trace_path;
    if (!facts.log_path.empty()) rest += "  LOG " + facts.log_path;
    // The device takes the room the rest leaves it: a long path keeps its end.
    constexpr std::size_t kCut = 3;  // "..."
    // The 1 is the space before the device. With a width of 80 and 50 used, a path of up to 30
    // characters is shown whole and a longer one keeps its last 27 after the dots; with room for
    // fewer than 8 characters after the dots it is left out.
    const std::size_t used = facts.port.size() + 1 + rest.size();
    std::string device;
    if (!facts.device.empty() && used + facts.device.size() <= width) device = " " + facts.device;
    else if (!facts.device.empty() && used + kCut + 8 <= width)
        device = " ..." + facts.device.substr(facts.device.size() - (width - used - kCut));
    return fitted(facts.port + device + rest, width);
}

void ProgressMeter::startTransfer(std::string what, std::uint64_t total) {
    figures_ =
        ProgressFigures{ProgressFigures::Kind::Transfer, std::move(what), 0, total, Duration{0}};
    started_ = clock_.now();
    part_characters_ = 0;
    passed_at_.reset();
    end_passed_ = false;
    pass(true);
}

void ProgressMeter::expectPart(std::uint64_t bytes, std::uint64_t characters) {
    part_base_ = figures_.done;
    part_bytes_ = bytes;
    // At least 1, since 0 means that no part is expected and received() divides by this.
    part_characters_ = std::max<std::uint64_t>(characters, 1);
    part_received_ = 0;
}

void ProgressMeter::received(std::size_t characters) {
    if (!inTransfer() || part_characters_ == 0) return;
    // Characters are scaled to bytes: with 256 bytes expected as 640 characters, 320 received
    // count as 128 bytes. The cap keeps extra characters from running past the part.
    part_received_ += characters;
    const std::uint64_t within =
        std::min(part_bytes_, part_received_ * part_bytes_ / part_characters_);
    // The estimate only moves done forward; moved() then replaces it with the real count.
    if (part_base_ + within <= figures_.done) return;
    figures_.done = part_base_ + within;
    pass(false);
}

void ProgressMeter::moved(std::uint64_t done) {
    if (!inTransfer()) return;
    part_characters_ = 0;
    figures_.done = done;
    pass(false);
}

void ProgressMeter::operationRuns(TimePoint started) {
    if (inTransfer()) return;
    if (figures_.kind != ProgressFigures::Kind::Operation) {
        // Tested only until the operation is first shown; later calls go straight to pass.
        if (clock_.now() - started < kOperationShown) return;
        figures_ =
            ProgressFigures{ProgressFigures::Kind::Operation,
                            operation_name_ ? operation_name_() : std::string(), 0, 0, Duration{0}};
        // Time counts from the operation's own start, so the first text shown already reads at
        // least 0:01.
        started_ = started;
        passed_at_.reset();
    }
    pass(false);
}

void ProgressMeter::operationEnded() {
    if (figures_.kind == ProgressFigures::Kind::Operation) endShown();
}

void ProgressMeter::finishTransfer() {
    if (inTransfer()) endShown();
}

void ProgressMeter::endShown() {
    figures_ = ProgressFigures{};
    passed_at_.reset();
    sink_.show(figures_);
}

// Nothing is queued or timed here: a report held back stays in figures_ until a later call. After
// one passed on at 0 ms, a call at 300 ms is held and one at 500 ms goes through.
void ProgressMeter::pass(bool now) {
    const TimePoint t = clock_.now();
    figures_.elapsed = t - started_;
    // The whole block moved is passed on at once, once.
    const bool at_end = inTransfer() && figures_.done >= figures_.total;
    // Reaching the total overrides the interval once; end_passed_ puts further reports at the
    // total back under it.
    if (at_end && !end_passed_) now = true;
    if (!now && passed_at_ && t - *passed_at_ < kInterval) return;
    if (at_end) end_passed_ = true;
    passed_at_ = t;
    sink_.show(figures_);
}

void StderrProgress::show(const ProgressFigures& figures) {
    if (terminal_) {
        if (figures.kind == ProgressFigures::Kind::None) {
            if (!last_.empty()) write_("\n");
            last_.clear();
            return;
        }
        const std::string text = progressText(figures);
        if (text == last_) return;
        std::string line = "\r" + text;
        // CR does not erase, so blanks must cover the tail of a longer earlier text.
        if (last_.size() > text.size()) line.append(last_.size() - text.size(), ' ');
        write_(line);
        last_ = text;
        return;
    }
    // Not a terminal: a line at each further tenth of a transfer.
    if (figures.kind != ProgressFigures::Kind::Transfer) {
        // Below every tenth, so the next transfer writes its line at 0 again.
        tenths_ = -1;
        return;
    }
    const int tenths =
        figures.total == 0
            ? 10
            : static_cast<int>(std::min(figures.done, figures.total) * 10 / figures.total);
    // A jump from 2 to 5 tenths writes one line, not three.
    if (tenths <= tenths_) return;
    tenths_ = tenths;
    write_(progressText(figures) + "\n");
}

}  // namespace orbi

/*
 * Keeps a list of set records, each with one part per selected socket, and settles a verdict for
 * each part as results come in. The calls follow an order: beginSet appends a set,
 * operationJudged, operationNotRun and serialStamped add steps to the parts of the last one, and
 * endSet settles those that remain. The parts are made from the mask of the first operation, and
 * later masks add none. The settled flag ties the methods together: once it is set, a part takes
 * no more steps and keeps its verdict. Tallies are worked out from the parts on request and not
 * stored.
 */
#include "results/run_parts.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace orbi {

namespace {

constexpr int kSocketCount = 4;

// Sockets count from 1 and bits from 0: socket 3 is tested with a shift of 2, the bit of value 4.
bool hasSocketBit(int mask, int socket) { return ((mask >> (socket - 1)) & 1) != 0; }

// What a failed part's reason says when the programmer's reply named the sockets that
// succeeded and gave no status text: the socket was left out of them.
constexpr const char* kNotSucceeded = "not among the succeeded sockets";

void count(PartCounts& c, Verdict v) {
    switch (v) {
    case Verdict::Passed: ++c.passed; break;
    case Verdict::Failed: ++c.failed; break;
    case Verdict::Unfinished: ++c.unfinished; break;
    }
}

}  // namespace

const char* verdictName(Verdict v) {
    switch (v) {
    case Verdict::Passed: return "passed";
    case Verdict::Failed: return "failed";
    case Verdict::Unfinished: return "unfinished";
    }
    return "unfinished";
}

const char* stepOutcomeName(StepOutcome o) {
    switch (o) {
    case StepOutcome::Passed: return "passed";
    case StepOutcome::Failed: return "failed";
    case StepOutcome::NotRun: return "not run";
    }
    return "not run";
}

// A set without parts has zero counts and so comes out as passed.
Verdict SetRecord::verdict() const {
    const PartCounts c = counts();
    if (c.failed > 0) return Verdict::Failed;
    if (c.unfinished > 0) return Verdict::Unfinished;
    return Verdict::Passed;
}

// A part not yet settled still has its default verdict, so a running set counts it as unfinished.
PartCounts SetRecord::counts() const {
    PartCounts c;
    for (const PartRecord& p : parts) count(c, p.verdict);
    return c;
}

void RunParts::beginSet(int set, TimePoint now) {
    SetRecord r;
    r.set = set;
    r.began = now;
    sets_.push_back(std::move(r));
}

// Works on the last set, which must exist. Counting up keeps the parts in socket order, and bits
// above the fourth are ignored: a mask of 5 makes parts for sockets 1 and 3.
void RunParts::beginParts(const std::string& device, int selected, TimePoint began) {
    SetRecord& set = sets_.back();
    for (int socket = 1; socket <= kSocketCount; ++socket) {
        if (!hasSocketBit(selected, socket)) continue;
        PartRecord p;
        p.set = set.set;
        p.socket = socket;
        p.device = device;
        p.began = began;
        set.parts.push_back(std::move(p));
    }
}

// Uses the same bit layout as hasSocketBit: matching parts in sockets 1 and 3 give 1 | 4 = 5. It
// reads the last set without a test, so its callers check hasParts first.
int RunParts::socketsSettled(bool settled) const {
    int mask = 0;
    for (const PartRecord& p : sets_.back().parts)
        if (p.settled == settled) mask |= 1 << (p.socket - 1);
    return mask;
}

// Once parts exist, `selected` is ignored and the mask comes from the parts; before that, and
// after the set has ended, it is handed back unchanged.
int RunParts::survivors(int selected) const {
    return hasParts() ? socketsSettled(false) : selected;
}

void RunParts::operationJudged(const std::string& step, const std::string& command,
                               const std::string& device, int selected,
                               const std::vector<SocketResult>& results, const std::string& message,
                               TimePoint now) {
    if (!inSet()) return;
    SetRecord& set = sets_.back();
    // The parts start at the set's own start, not at `now`, which matches how `taken` is measured
    // below.
    if (set.parts.empty()) beginParts(device, selected, set.began);
    for (PartRecord& p : set.parts) {
        if (p.settled) continue;
        const auto result =
            std::find_if(results.begin(), results.end(),
                         [&](const SocketResult& r) { return r.socket == p.socket; });
        // A part the operation did not run on (the job selected other sockets) is left as
        // it stands: it is due for nothing it did not get.
        if (result == results.end()) continue;
        PartStep s{step, command, result->passed ? StepOutcome::Passed : StepOutcome::Failed,
                   result->checksum, result->passed ? std::string() : message};
        p.steps.push_back(std::move(s));
        if (result->passed) continue;
        p.verdict = Verdict::Failed;
        // Settling here makes later operations, serialStamped and endSet pass over the part, so
        // its first failure remains the recorded reason.
        p.settled = true;
        p.failed_step = step;
        p.reason = message.empty() ? kNotSucceeded : message;
        p.taken = now - set.began;
    }
}

void RunParts::operationNotRun(const std::string& step, const std::string& command,
                               const std::string& device, int selected) {
    if (!inSet()) return;
    SetRecord& set = sets_.back();
    if (set.parts.empty()) beginParts(device, selected, set.began);
    for (PartRecord& p : set.parts) {
        if (p.settled) continue;
        p.steps.push_back(PartStep{step, command, StepOutcome::NotRun, std::nullopt, {}});
        // Only the first missed step is kept; a second one adds its step but leaves this name
        // alone. The part stays unsettled, and its verdict waits for endSet.
        if (p.failed_step.empty()) p.failed_step = step;
    }
}

int RunParts::leftTheSet() const { return hasParts() ? socketsSettled(true) : 0; }

void RunParts::serialStamped(int socket, const std::optional<SerialGiven>& given, bool passed,
                             const std::string& step, const std::string& command,
                             const std::string& failed_step, const std::string& reason,
                             TimePoint now) {
    if (!inSet()) return;
    SetRecord& set = sets_.back();
    const auto part = std::find_if(set.parts.begin(), set.parts.end(),
                                   [&](const PartRecord& p) { return p.socket == socket; });
    if (part == set.parts.end() || part->settled) return;
    // Stored before the outcome is looked at, so a part that fails its stamping still shows the
    // number taken for it.
    part->serial = given;
    part->steps.push_back(PartStep{step, command,
                                   passed ? StepOutcome::Passed : StepOutcome::Failed, std::nullopt,
                                   passed ? std::string() : reason});
    if (passed) return;
    part->verdict = Verdict::Failed;
    part->settled = true;
    part->failed_step = failed_step;
    part->reason = reason;
    part->taken = now - set.began;
}

namespace {

// The operations of a set that ran on some of its parts, in the order first met.
std::vector<std::string> stepsRun(const SetRecord& set) {
    // The walk goes part by part, so the order is not that of time: a first part with steps A and
    // C and a second with B give A, C, B.
    std::vector<std::string> steps;
    for (const PartRecord& p : set.parts)
        for (const PartStep& s : p.steps)
            if (s.outcome != StepOutcome::NotRun &&
                std::find(steps.begin(), steps.end(), s.step) == steps.end())
                steps.push_back(s.step);
    return steps;
}

// The first of `steps` that never ran on `part`, if any.
std::optional<std::string> stepMissed(const PartRecord& part,
                                      const std::vector<std::string>& steps) {
    // Steps are matched by name, so two runs under one name count as the same step, and a part
    // needs to have been in only one of them.
    for (const std::string& step : steps) {
        const bool took = std::any_of(part.steps.begin(), part.steps.end(), [&](const PartStep& s) {
            return s.step == step && s.outcome != StepOutcome::NotRun;
        });
        if (!took) return step;
    }
    return std::nullopt;
}

}  // namespace

const SetRecord& RunParts::endSet(std::optional<std::string> cut_short, const std::string& device,
                                  int selected, TimePoint now) {
    // There is no inSet test here, so a set must have been begun. The reference returned points
    // into sets_, and a later beginSet may move the records and leave it dangling.
    SetRecord& set = sets_.back();
    if (set.parts.empty() && cut_short) beginParts(device, selected, set.began);
    // Steps of parts that already failed are included, so an operation that ran only on a failed
    // part still counts as missed by the others.
    const std::vector<std::string> steps = stepsRun(set);
    for (PartRecord& p : set.parts) {
        if (p.settled) continue;
        p.settled = true;
        p.taken = now - set.began;
        // A cut-short set takes precedence over a missed step. The failed_step that
        // operationNotRun may have recorded is left in place.
        if (cut_short) {
            p.verdict = Verdict::Unfinished;
            p.reason = *cut_short;
        } else if (const std::optional<std::string> missed = stepMissed(p, steps)) {
            p.verdict = Verdict::Unfinished;
            p.failed_step = *missed;
            p.reason = unfinished::kNotSelected;
        } else {
            p.verdict = Verdict::Passed;
        }
    }
    set.taken = now - set.began;
    set.ended = true;
    return set;
}

PartCounts RunParts::counts() const {
    PartCounts c;
    for (const SetRecord& set : sets_)
        for (const PartRecord& p : set.parts) count(c, p.verdict);
    return c;
}

int RunParts::setsNotPassed() const {
    return static_cast<int>(std::count_if(sets_.begin(), sets_.end(), [](const SetRecord& s) {
        return s.verdict() != Verdict::Passed;
    }));
}

std::vector<SocketCounts> RunParts::sockets() const {
    // The map supplies the ascending socket order, and its operator[] starts a new socket from
    // zero counts.
    std::map<int, PartCounts> by_socket;
    for (const SetRecord& set : sets_)
        for (const PartRecord& p : set.parts) count(by_socket[p.socket], p.verdict);
    std::vector<SocketCounts> out;
    for (const auto& [socket, c] : by_socket) out.push_back(SocketCounts{socket, c});
    return out;
}

}  // namespace orbi

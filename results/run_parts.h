#pragma once
// The parts of an unattended run: a part is one socket in one set, and gets one verdict.
// This record is the run's only tally: the summary a run prints, the socket map after each
// set, the totals of the result log and the run's exit status are all read off it.
//
// A set's parts are the sockets selected when its first device operation runs (an operation
// on the sockets' devices: a row with both the sockets and the wait marks). A part has
// passed when it took part in every device operation of the set and each reported it good;
// it has failed at the first operation that reported it bad (that step and the programmer's
// status text, where the console read one, are its reason), and it takes part in nothing
// after; it is unfinished when the set ended before its operations had all run on it, or
// when the job's own socket selection left it out of every run of an operation the set ran
// on other parts (a part never programmed is never counted good; a job that programs
// sockets 1 and 2 and then 3 and 4 with a PROGRAM each programs every part once). An
// unfinished part never counts as passed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "records/command_outcome.h"

namespace orbi {

enum class Verdict { Passed, Failed, Unfinished };
enum class StepOutcome { Passed, Failed, NotRun };

// "passed", "failed", "unfinished"; "passed", "failed", "not run".
const char* verdictName(Verdict v);
const char* stepOutcomeName(StepOutcome o);

// Why a part is unfinished.
namespace unfinished {
constexpr const char* kLineLost = "line lost";
constexpr const char* kTransferFailed = "transfer failed";
constexpr const char* kCommandFailed = "command failed";
constexpr const char* kSignal = "signal";
constexpr const char* kJobEnded = "job ended";
constexpr const char* kNotSelected = "not selected";
}  // namespace unfinished

// One device operation as one part went through it (or was due for it).
struct PartStep {
    std::string step;     // the row's name, trimmed: "PROGRAM"
    std::string command;  // the job line as tidied: "P 0 100"
    StepOutcome outcome = StepOutcome::NotRun;
    std::optional<std::string> checksum;  // where the command shows one for this socket
    std::string message;                  // the programmer's or the console's, if any
};

// The serial number a run with --serial took for a part: `bytes` the field's bytes as
// written (upper-case hex; empty when the number did not fit); `spent` when the part did not
// get it (the part then failed, and its reason says why).
struct SerialGiven {
    std::uint64_t number = 0;
    std::string bytes;
    bool spent = false;
};

struct PartRecord {
    int set = 0;
    int socket = 0;
    std::string device;  // the device code when the part began
    Verdict verdict = Verdict::Unfinished;
    bool settled = false;  // the verdict is final (failed, or the set ended)
    std::vector<PartStep> steps;
    std::string failed_step;            // failed: the first failing step; unfinished: the
                                        // step it never got to, when known
    std::string reason;                 // failed: the status text; unfinished: one of
                                        // the unfinished:: reasons
    std::optional<SerialGiven> serial;  // with --serial: the number taken for the part
    TimePoint began{};
    Duration taken{};  // from the set's start to the verdict
};

struct PartCounts {
    int passed = 0;
    int failed = 0;
    int unfinished = 0;
    int total() const { return passed + failed + unfinished; }
};

struct SetRecord {
    int set = 0;
    std::vector<PartRecord> parts;  // in socket order
    TimePoint began{};
    Duration taken{};
    bool ended = false;
    // Failed if a part failed, else unfinished if a part is unfinished, else passed.
    Verdict verdict() const;
    PartCounts counts() const;
};

struct SocketCounts {
    int socket = 0;
    PartCounts parts;
};

class RunParts {
public:
    // A set begins; the one before must have ended.
    void beginSet(int set, TimePoint now);
    bool inSet() const { return !sets_.empty() && !sets_.back().ended; }
    bool hasParts() const { return inSet() && !sets_.back().parts.empty(); }

    // A device operation came to the results of its sockets (`selected` the mask it ran
    // on): the set's parts begin with its first one; each part still in the set takes the
    // step, and a part reported bad fails with `message` (the status text shown) or, when
    // there is none, a text made of what the console saw.
    void operationJudged(const std::string& step, const std::string& command,
                         const std::string& device, int selected,
                         const std::vector<SocketResult>& results, const std::string& message,
                         TimePoint now);
    // A device operation did not come to results (the line was lost in it, a parameter was
    // refused): the parts still in the set are due for it; the set then ends unfinished.
    void operationNotRun(const std::string& step, const std::string& command,
                         const std::string& device, int selected);
    // The serial number stamping of the part in `socket` has run (its step `step`, made by
    // the option `command`): `given` the number taken, if one could be; unless `passed`, the
    // part fails with `failed_step` and `reason`.
    void serialStamped(int socket, const std::optional<SerialGiven>& given, bool passed,
                       const std::string& step, const std::string& command,
                       const std::string& failed_step, const std::string& reason, TimePoint now);
    // The sockets still in the set (every selected one before its parts begin).
    int survivors(int selected) const;
    // The sockets whose parts have left the set (they failed): none before its parts begin.
    int leftTheSet() const;

    // The set ends. `cut_short`: with the reason why its remaining parts are unfinished
    // (when no device operation ran, the sockets `selected` become its parts: those of the
    // operations it was due for; 0 when none was due); nullopt: it ran to its end and every
    // part still in it has passed, unless the job left it out of each run of an operation
    // that ran on other parts (unfinished, kNotSelected, at the first such step).
    const SetRecord& endSet(std::optional<std::string> cut_short, const std::string& device,
                            int selected, TimePoint now);

    const std::vector<SetRecord>& sets() const { return sets_; }
    PartCounts counts() const;
    // Sets whose verdict is not "passed".
    int setsNotPassed() const;
    // In socket order, the sockets that had parts.
    std::vector<SocketCounts> sockets() const;

private:
    void beginParts(const std::string& device, int selected, TimePoint began);
    // The sockets of the current set's parts whose verdict is (or is not yet) final.
    int socketsSettled(bool settled) const;

    std::vector<SetRecord> sets_;
};

}  // namespace orbi

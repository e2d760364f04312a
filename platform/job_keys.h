#pragma once
// The answers of an unattended run: a job file's lines given to the console one by one, in
// the order it asks. At a line question (the "*" prompt, a field, a typed answer) a job line
// is its text and Enter; at a one-key question its first key (an empty line: Enter), the rest
// of the line dropped. "<ESC>" and "<F1>" in a line name those keys (a line that ends with
// one gets no Enter after it); lines that begin with "#" are comments. A line "--- sets"
// marks where the part repeated for each set of devices begins.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace orbi {

struct JobFile {
    std::vector<std::string> answers;  // the job's lines, comments and the mark left out
    std::size_t sets_from = 0;         // the first answer of the repeated part
};

// The job in `text` (lines ended by CR LF, LF or CR).
JobFile parseJob(std::string_view text);

// Thrown by a question the job has no more answers for.
struct JobEnded {};

// Thrown when a field fills up before the end of the job line that answers it: the line is
// refused whole, never taken cut short as something else.
struct JobLineTooLong {
    std::string line;      // as the job has it
    int field_length = 0;  // characters the field holds
    std::string text() const {
        return "the job line \"" + line + "\" does not fit its field of " +
               std::to_string(field_length) + " characters; it is not run";
    }
};

class JobAnswers : public KeyAnswers {
public:
    explicit JobAnswers(JobFile job) : job_(std::move(job)) {}

    // The next key of the job; throws JobEnded when it has no more lines.
    Key answer(Asked asked) override;
    // The rest of a line a field ended before its Enter is dropped.
    void lineAsked() override { next_key_ = keys_.size(); }
    // Throws JobLineTooLong when keys of the line other than its Enter are left, after
    // telling the note set by tellRefusals (the run says which line it refused).
    void fieldFilled(int length) override;
    void tellRefusals(std::function<void(const JobLineTooLong&)> note) { note_ = std::move(note); }

    // The next answers are the repeated part's, from its first line.
    void startSet();

    // Lines taken so far from the start of the job; the repeated part's first line.
    std::size_t linesGiven() const { return next_line_; }
    std::size_t setsFrom() const { return job_.sets_from; }
    const std::vector<std::string>& lines() const { return job_.answers; }

private:
    bool takeLine();

    JobFile job_;
    std::size_t next_line_ = 0;
    std::vector<Key> keys_;     // what is left of the line being given
    bool enter_added_ = false;  // keys_ ends with the Enter after the line
    std::function<void(const JobLineTooLong&)> note_;
    std::size_t next_key_ = 0;
};

}  // namespace orbi

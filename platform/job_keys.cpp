#include "platform/job_keys.h"

#include <algorithm>

namespace orbi {

namespace {

constexpr std::string_view kSetsMark = "--- sets";

struct NamedKey {
    std::string_view name;
    Key key;
};
const NamedKey kNamedKeys[] = {{"<ESC>", Key::ch(keys::kEsc)}, {"<F1>", Key::ext(keys::kF1)}};

// The keys of a line; `named_last` tells whether it ends with a named key.
std::vector<Key> keysOf(std::string_view line, bool& named_last) {
    std::vector<Key> out;
    named_last = false;
    while (!line.empty()) {
        bool named = false;
        for (const NamedKey& n : kNamedKeys) {
            if (line.substr(0, n.name.size()) != n.name) continue;
            out.push_back(n.key);
            line.remove_prefix(n.name.size());
            named = true;
            break;
        }
        // Set anew for each key, so the last one decides: "AB<ESC>" ends named, "<F1>X" does not.
        named_last = named;
        if (named) continue;
        out.push_back(Key::ch(static_cast<unsigned char>(line.front())));
        line.remove_prefix(1);
    }
    return out;
}

}  // namespace

JobFile parseJob(std::string_view text) {
    JobFile job;
    while (!text.empty()) {
        // CR LF, LF and CR alone each end a line.
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        std::size_t ending = 0;
        if (end != std::string_view::npos) ending = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + ending);
        if (!line.empty() && line.front() == '#') continue;
        if (line == kSetsMark) {
            job.sets_from = job.answers.size();
            continue;
        }
        job.answers.emplace_back(line);
    }
    return job;
}

bool JobAnswers::takeLine() {
    if (next_line_ >= job_.answers.size()) return false;
    bool named_last = false;
    keys_ = keysOf(job_.answers[next_line_++], named_last);
    enter_added_ = !named_last;
    if (enter_added_) keys_.push_back(Key::ch(keys::kEnter));
    next_key_ = 0;
    return true;
}

void JobAnswers::fieldFilled(int length) {
    const std::size_t left = keys_.size() - std::min(next_key_, keys_.size());
    if (left <= (enter_added_ ? 1u : 0u)) return;
    next_key_ = keys_.size();
    const JobLineTooLong refused{job_.answers[next_line_ - 1], length};
    if (note_) note_(refused);
    throw refused;
}

Key JobAnswers::answer(Asked asked) {
    // A key question takes a line of its own, as does a line question once the line before
    // has been given whole.
    if ((asked == Asked::Key || next_key_ >= keys_.size()) && !takeLine()) throw JobEnded{};
    // takeLine leaves at least one key, since an empty line becomes Enter, so this index is valid.
    Key key = keys_[next_key_++];
    if (asked == Asked::Key) next_key_ = keys_.size();
    return key;
}

void JobAnswers::startSet() {
    next_line_ = job_.sets_from;
    // Drops the rest of the current line, or a line question would still get it.
    keys_.clear();
    next_key_ = 0;
}

}  // namespace orbi

#pragma once
// A stream of bytes cut into lines ("\n" ends a line), a chunk at a time as a file is read:
// the lines that lie inside a chunk are handed on where they lie, only a line that goes on
// into the next chunk is kept, and of that no more than the limit, so a file without line
// ends costs no more memory than a long line.

#include <cstddef>
#include <string>
#include <string_view>

namespace orbi {

class LineSplitter {
public:
    // A record line is a few hundred bytes; a longer one than this is no record of ours.
    static constexpr std::size_t kLineLimit = std::size_t{1} << 20;

    // `limit` > 0.
    explicit LineSplitter(std::size_t limit = kLineLimit) : limit_(limit) {}

    // Hands `take(text, too_long)` each line that `chunk` ends, without its "\n". A line
    // longer than the limit comes with too_long and only its first `limit` bytes.
    template <class Take>
    void feed(std::string_view chunk, Take&& take) {
        while (!chunk.empty()) {
            const std::size_t end = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, end);
            if (end == std::string_view::npos) {
                keep(piece);
                return;
            }
            if (held_.empty() && !too_long_) {
                take(piece.substr(0, limit_), piece.size() > limit_);
            } else {
                keep(piece);
                take(std::string_view(held_), too_long_);
                held_.clear();
                too_long_ = false;
            }
            chunk.remove_prefix(end + 1);
        }
    }

    // The last line, when the bytes ended inside it (a line cut off by a run that was killed
    // while writing it, or a file that does not end with a line end).
    template <class Take>
    void finish(Take&& take) {
        if (held_.empty() && !too_long_) return;
        take(std::string_view(held_), too_long_);
        held_.clear();
        too_long_ = false;
    }

private:
    void keep(std::string_view piece) {
        const std::size_t room = limit_ - held_.size();
        if (piece.size() > room) too_long_ = true;
        held_.append(piece.substr(0, room));
    }

    std::size_t limit_;
    std::string held_;
    bool too_long_ = false;
};

}  // namespace orbi

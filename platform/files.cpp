#include "platform/files.h"

#include <cctype>

#include "platform/failure.h"

namespace orbi {

std::string InputFile::readLineOrFail() {
    auto line = readLine();
    if (!line) throw PlatformError(Failure::EndOfFile, "input past end of file");
    return std::move(*line);
}

namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// "*" any run of characters, "?" exactly one; letters compared without case.
bool globMatch(std::string_view p, std::string_view n) {
    std::size_t pi = 0, ni = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || upper(p[pi]) == upper(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            resume = ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

}  // namespace

bool matchesDosPattern(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) pattern = "*.*";
    if (globMatch(pattern, name)) return true;
    const bool has_dot = name.find('.') != std::string_view::npos;
    // "NAME.*" also matches a name without extension, and "NAME." matches only such names.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return !has_dot && globMatch(pattern.substr(0, pattern.size() - 2), name);
    if (pattern.back() == '.' && !has_dot)
        return globMatch(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

}  // namespace orbi

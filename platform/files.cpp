/*
 * Reads DOS text up to its Ctrl-Z on top of a reader's own line reading, and checks, compares and
 * matches file names as plain strings, without asking a disk. Names and patterns both pass through
 * checkedPath; a name is then also split, so that its last part can be tested. Matching and
 * comparing fold letter case through one helper. The only state kept between calls is the
 * end-of-text mark of an InputFile.
 */
#include "platform/files.h"

#include <algorithm>
#include <cctype>

#include "platform/failure.h"

namespace orbi {

// The whole line is fetched before the Ctrl-Z is looked for, so `limit` counts the characters
// behind it too. A line of "AB", Ctrl-Z, "CD" gives "AB", and the next call gives nullopt.
std::optional<std::string> InputFile::readTextLine(std::size_t limit) {
    constexpr char kEndOfText = '\x1A';  // Ctrl-Z
    if (text_ended_) return std::nullopt;
    auto line = readLine(limit);
    if (!line) return line;
    const std::size_t end = line->find(kEndOfText);
    if (end == std::string::npos) return line;
    // Set before the empty case returns, so that a Ctrl-Z at the start of a line also ends the
    // text for later calls.
    text_ended_ = true;
    if (end == 0) return std::nullopt;
    line->resize(end);
    return line;
}

std::string InputFile::readTextLineOrFail(std::size_t limit) {
    auto line = readTextLine(limit);
    if (!line) throw PlatformError(Failure::EndOfFile, "input past end of file");
    return std::move(*line);
}

void InputFile::lineTooLong(std::size_t limit) {
    throw PlatformError(Failure::LineTooLong,
                        "a line longer than " + std::to_string(limit) + " characters");
}

namespace {

// The cast to unsigned char matters: toupper is undefined for a negative char.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// "*" any run of characters, "?" exactly one; letters compared without case.
bool globMatch(std::string_view p, std::string_view n) {
    std::size_t pi = 0, ni = 0;
    // `star` is the last "*" met and `resume` the place in the name where its run ends for now. On
    // a mismatch the run grows by one and matching restarts behind the star: "*AB" on "AAB" fails
    // at the second A, then fits from there.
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

// The rules names and patterns share; `pattern` lets "*" and "?" through.
std::string checkedPath(std::string_view name, bool pattern) {
    // Tested before the characters, so "A:*" is reported as a drive that is not ready, not as a
    // bad name.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        throw PlatformError(Failure::DiskNotReady,
                            "drive " + std::string(name.substr(0, 2)) + " is not ready");
    for (const char c : name) {
        if (pattern && (c == '*' || c == '?')) continue;
        if (isForbiddenInFileName(c))
            throw PlatformError(Failure::BadFileName,
                                "bad file name (a DOS name cannot hold character " +
                                    std::to_string(static_cast<unsigned char>(c)) + ")");
    }
    return std::string(name);
}

}  // namespace

bool matchesDosPattern(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) pattern = "*.*";
    if (globMatch(pattern, name)) return true;
    // "*.*" fails the plain match on "README", which has no dot; cut to "*" it fits.
    const bool has_dot = name.find('.') != std::string_view::npos;
    // "NAME.*" also matches a name without extension, and "NAME." matches only such names.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return !has_dot && globMatch(pattern.substr(0, pattern.size() - 2), name);
    if (pattern.back() == '.' && !has_dot)
        return globMatch(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

bool sameFileName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::optional<std::string> findFileName(const std::vector<std::string>& entries,
                                        std::string_view name) {
    std::optional<std::string> best;
    for (const std::string& e : entries) {
        if (e == name) return e;
        // Keeping the smallest candidate makes the result independent of the order of `entries`:
        // "b.txt" finds "B.txt" before "b.TXT".
        if (sameFileName(e, name) && (!best || e < *best)) best = e;
    }
    return best;
}

bool isForbiddenInFileName(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) return true;
    return std::string_view("*?<>|\"+=,;[]\\").find(c) != std::string_view::npos;
}

std::string checkedFileName(std::string_view name) {
    if (name.empty()) throw PlatformError(Failure::BadFileName, "empty file name");
    std::string path = checkedPath(name, false);
    // "DATA/" splits into "DATA/" and an empty name, which is how a trailing separator is caught.
    const std::string last = splitFolder(path).name;
    if (last.empty() || last == "." || last == "..")
        throw PlatformError(Failure::BadFileName, "bad file name " + path + " (names a folder)");
    return path;
}

std::string checkedFilePattern(std::string_view pattern) { return checkedPath(pattern, true); }

FolderAndName splitFolder(std::string_view name) {
    const auto cut = name.rfind('/');
    if (cut == std::string_view::npos) return {"", std::string(name)};
    // The separator stays with the folder, so folder + name gives the input back: "A/B/C.TXT"
    // becomes "A/B/" and "C.TXT".
    return {std::string(name.substr(0, cut + 1)), std::string(name.substr(cut + 1))};
}

}  // namespace orbi

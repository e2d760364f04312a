#pragma once
// The serial numbers of a production run come from a file of the next number to give: its
// text is that number in decimal on one line (the operator makes the file with the first
// number). A number is taken under an exclusive lock, and the file holds the one after it
// before the number is used anywhere, so that a run killed at any moment, or stations that
// share the file, never give a number twice; at worst a number is spent without a part.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orbi {

// The number a look at the file found or a take gave, or why there is none (a sentence that
// names the file).
struct SerialNumberTaken {
    std::optional<std::uint64_t> number;
    std::string why;
};

class SerialNumberSource {
public:
    virtual ~SerialNumberSource() = default;
    // The next number as the file holds it now, nothing changed: the check before a run.
    virtual SerialNumberTaken look() = 0;
    // Takes the next number: once it comes back with a number, the file holds the number
    // after it. Without a number the file is as it was, or holds the next number already.
    virtual SerialNumberTaken take() = 0;
};

// The number of a file's text: decimal digits, then at most one line end (LF or CR LF);
// nullopt for anything else, an empty text and a number beyond 2^64 - 1 among them.
std::optional<std::uint64_t> parseSerialNumberText(std::string_view text);
// The text a file holds for `next`: its digits and LF.
std::string serialNumberText(std::uint64_t next);

// The refusals every source gives in the same words; `file` is the name as given.
std::string serialFileMalformed(const std::string& file);  // no number on one line
std::string serialFileExhausted(const std::string& file);  // the number no number follows

}  // namespace orbi

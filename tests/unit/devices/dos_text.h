#pragma once
// Small device library files for the tests, written out by lines.

#include <string>
#include <vector>

namespace orbi::test {

// The lines joined with CR LF, each ended by one.
inline std::string dosText(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace orbi::test

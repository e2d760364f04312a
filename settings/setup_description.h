#pragma once
// The setup description file SETUP.TXT: the names of the programmer's nineteen setup items
// and of their choices, read only. One block per item, in item order: a title line whose last
// character is the number n (0-9) of choice lines that follow, then the n choice names. An
// item with no choice lines takes a typed number (1 to 99) instead.

#include <array>
#include <string>
#include <vector>

#include "records/setup_record.h"

namespace orbi {

class FileSystem;
struct InstalledSamples;

constexpr const char* kSetupFile = "SETUP.TXT";
// Titles are cut to this length so that the menu's value column and the prompt row of an
// item screen stay where they belong.
constexpr std::size_t kSetupTitleLength = 21;

struct SetupItemText {
    std::string title;                 // the title line less its last character
    std::vector<std::string> options;  // the names of choices 1 to n; none: a typed number
};

using SetupDescription = std::array<SetupItemText, kSetupItems>;  // item i at [i - 1]

// Reads the nineteen blocks from the start of the file; anything after them is not read. A
// title line whose last character is not a digit has no choice lines. A missing file is
// thrown as PlatformError(FileNotFound, SetupFile), a file that ends before the nineteenth
// block as EndOfFile at the same site. Without SETUP.TXT in the working folder the copy
// installed among `samples` is read (none: no such copy).
SetupDescription readSetupDescription(FileSystem& files, InstalledSamples* samples = nullptr);

}  // namespace orbi

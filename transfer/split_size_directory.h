#pragma once
// SPLIT RAM, SIZE(DEFAULT LENGTH) and FILE DIRECTORY.

#include <string>

#include "records/messages.h"

namespace orbi {

class FileSystem;
class TextScreen;

struct ParameterMemory;
struct ProgrammerConfig;
struct RamBlock;

// SPLIT RAM, after the programmer has split the block: the even-address bytes start at
// ram_init, the odd-address bytes half the block's length in bytes further on (rounded down,
// wrapped once at the end of the user RAM).
void showSplit(TextScreen& screen, const ParameterMemory& memory, const RamBlock& block,
               const ProgrammerConfig& config);

// SIZE: `typed_length` is the five-digit length typed, empty when none was. Shows the
// length and makes it the default; a length above the user RAM is refused with message 38
// and the default stays (and returned; none otherwise).
ShownMessage setDefaultLength(TextScreen& screen, Messages& messages, ProgrammerConfig& config,
                              const std::string& typed_length);

// FILE DIRECTORY: the names matching `pattern` (DOS "*" and "?", letters without regard to
// case; empty: every file; a drive name alone: that drive's "*.*") in columns. No match is
// the failure FileNotFound at the Directory site (message 9).
void listDirectory(TextScreen& screen, FileSystem& files, const std::string& pattern);

}  // namespace orbi

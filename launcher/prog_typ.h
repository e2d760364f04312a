#pragma once
// PROG.TYP, the launcher's own file in the working folder: the number of the programmer
// model chosen last. Written as one line " N " CR LF; read as the first item of the file.

#include <cstddef>
#include <string>
#include <string_view>

namespace orbi {

class FileSystem;

inline constexpr const char* kProgTypName = "PROG.TYP";

// The first item of the file, scanned piece by piece as it is read: leading blanks and line
// ends (CR, LF) are skipped, and the item ends at a blank, a comma, a line end or the end of
// the file. Only the first kKept + 1 characters are held: an item longer than kKept is no
// number of a model whatever follows, so the scan is complete there.
struct FirstItem {
    static constexpr std::size_t kKept = 16;
    std::string text;
    bool complete = false;  // ended, or long enough to judge; later pieces change nothing
};

void scanFirstItem(FirstItem& item, std::string_view bytes);

// The model number the item stands for: 1 to kModelCount, or 0 for any other number and
// for an item that is no decimal integer (letters, a fraction, a sign, too long). An empty
// item (a file of blanks and line ends only) gives 0 as well; readStoredModel tells it
// apart.
int modelOfItem(const FirstItem& item);

// The model PROG.TYP holds: 1 to kModelCount, or 0 when the file is missing or holds no
// model number. Throws PlatformError when the file cannot be opened or read (a folder, a
// FIFO or a device is refused at the opening), EndOfFile when it holds no item at all
// (empty, or blanks and line ends only), and LineTooLong when no item begins within the
// first InputFile::kLineLimit characters.
int readStoredModel(FileSystem& files);

// The five bytes written for `model`: a blank, the digit, a blank, CR, LF.
std::string progTypContent(int model);

// Creates (or empties) PROG.TYP and writes `model` into it. Throws PlatformError.
void writeStoredModel(FileSystem& files, int model);

}  // namespace orbi

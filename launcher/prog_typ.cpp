/*
 * Scans, judges and writes the stored model number. readStoredModel feeds pieces of the file to
 * scanFirstItem until the item is complete or the file ends, then modelOfItem turns the text into
 * a number. The FirstItem carries the scan state between pieces, so an item split across two reads
 * is joined.
 */
#include "launcher/prog_typ.h"

#include <memory>

#include "launcher/models.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace orbi {

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void scanFirstItem(FirstItem& item, std::string_view bytes) {
    for (char c : bytes) {
        if (item.complete) return;
        if (item.text.empty() && (c == ' ' || isLineEnd(c))) continue;
        if (c == ' ' || c == ',' || isLineEnd(c)) {
            item.complete = true;
            return;
        }
        item.text.push_back(c);
        if (item.text.size() > FirstItem::kKept) item.complete = true;
    }
}

int modelOfItem(const FirstItem& item) {
    if (item.text.empty() || item.text.size() > FirstItem::kKept) return 0;
    int value = 0;
    for (char c : item.text) {
        if (c < '0' || c > '9') return 0;
        // Sixteen digits at the most: a value past the models stops growing.
        value = value > kModelCount ? value : value * 10 + (c - '0');
    }
    // With three models, "02" gives 2, while "12" grows to 12 and gives 0.
    return value >= 1 && value <= kModelCount ? value : 0;
}

int readStoredModel(FileSystem& files) {
    std::unique_ptr<InputFile> in;
    try {
        in = files.openRead(kProgTypName);
    } catch (const PlatformError& e) {
        if (e.kind == Failure::FileNotFound) return 0;
        throw;
    }
    FirstItem item;
    while (!item.complete) {
        const std::string piece = in->read(512);
        // The end of the file also ends the item: a lone "2" with no line end leaves complete
        // false but is still judged.
        if (piece.empty()) break;
        scanFirstItem(item, piece);
    }
    if (item.text.empty())
        throw PlatformError(Failure::EndOfFile,
                            std::string(kProgTypName) + " holds no number (it is empty or blank)");
    return modelOfItem(item);
}

std::string progTypContent(int model) {
    // Holds for one digit only: 2 gives '2', but 10 would give ':'.
    return std::string(" ") + static_cast<char>('0' + model) + " \r\n";
}

void writeStoredModel(FileSystem& files, int model) {
    auto out = files.create(kProgTypName);
    out->write(progTypContent(model));
    out->close();
}

}  // namespace orbi

#pragma once
// One fuzz run of the PROG.TYP reader: any content gives a model (1-3), no model (0), or the
// failure of a file that holds no number (EndOfFile, LineTooLong past the bound); the item
// read whole agrees with the same bytes scanned one at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/models.h"
#include "launcher/prog_typ.h"
#include "platform/failure.h"
#include "platform/fake/fakes.h"

namespace orbi {

inline bool runProgTypFuzz(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    MemoryFileSystem files;
    files.files[kProgTypName] = content;
    int model = -1;
    Failure failure = Failure::Other;
    try {
        model = readStoredModel(files);
    } catch (const PlatformError& e) {
        failure = e.kind;
        if (e.kind != Failure::EndOfFile && e.kind != Failure::LineTooLong) return false;
    }
    if (model != -1 && (model < 0 || model > kModelCount)) return false;

    FirstItem item;
    for (char c : content) scanFirstItem(item, std::string_view(&c, 1));
    const std::size_t begins = content.find_first_not_of(" \r\n");
    if (begins == std::string::npos) return model == -1 && failure == Failure::EndOfFile;
    if (begins >= InputFile::kLineLimit) return model == -1 && failure == Failure::LineTooLong;
    // A comma first ends an item that holds nothing.
    if (item.text.empty()) return model == -1 && failure == Failure::EndOfFile;
    return model == modelOfItem(item);
}

}  // namespace orbi

#include "transfer/split_size_directory.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "records/hex.h"
#include "records/messages.h"
#include "records/parameter_memory.h"
#include "records/programmer_config.h"

namespace orbi {

namespace {

constexpr std::size_t kColumnWidth = 16;  // a DOS name of 8 + 3 characters and room between

// Every byte of a name as its PC glyph: a name is shown, never acted on (a control character
// in it must not move the cursor).
void writeName(TextScreen& screen, const std::string& name) {
    for (char c : name) screen.putGlyph(static_cast<std::uint8_t>(c));
}

}  // namespace

void showSplit(TextScreen& screen, const ParameterMemory& memory, const RamBlock& block,
               const ProgrammerConfig& config) {
    // The programmer puts the odd-address bytes right after the even ones, in the second
    // half of the block: half the block on from its start (for a block at address 0 that is
    // half its end address).
    const std::int64_t bytes = std::int64_t{block.word_count} * bytesPerWord(config);
    std::int64_t odd = block.start_address + bytes / 2;
    if (config.ram_size > 0 && odd >= config.ram_size) odd -= config.ram_size;
    screen.endLine();
    screen.endLine();
    screen.write("** EVEN ADDRESS BLOCK STARTS AT = " + memory.ram_init);
    screen.endLine();
    screen.write("** ODD  ADDRESS BLOCK STARTS AT = " +
                 formatHex5(static_cast<std::uint32_t>(odd)));
    screen.endLine();
}

ShownMessage setDefaultLength(TextScreen& screen, Messages& messages, ProgrammerConfig& config,
                              const std::string& typed_length) {
    const std::uint32_t v =
        parseHex(typed_length.empty() ? config.default_length : typed_length).value;
    if (v > static_cast<std::uint32_t>(std::max(config.ram_size, 0)))
        return reportError(messages, screen, msg::kParametersError);
    const std::string t = formatHex5(v);
    screen.endLine();
    screen.write("** SIZE                   - " + t);
    screen.endLine();
    config.default_length = t;
    return {};
}

void listDirectory(TextScreen& screen, FileSystem& files, const std::string& pattern) {
    screen.write("! FILE DIRECTORY ");
    screen.endLine();
    screen.endLine();
    std::string p = pattern;
    if (!p.empty() && p.back() == ':') p += "*.*";
    const std::vector<std::string> names =
        atSite(FailureSite::Directory, [&] { return files.list(p); });
    if (names.empty())
        throw PlatformError(Failure::FileNotFound, "no file matches " + p, FailureSite::Directory);

    std::size_t longest = 0;
    for (const auto& n : names) longest = std::max(longest, n.size());
    const auto row_width = static_cast<std::size_t>(TextScreen::kColumns);
    const std::size_t width = std::min(row_width, std::max(kColumnWidth, longest + 2));
    const std::size_t columns = std::max<std::size_t>(1, row_width / width);
    for (std::size_t i = 0; i < names.size(); ++i) {
        writeName(screen, names[i]);
        const bool row_end = (i + 1) % columns == 0 || i + 1 == names.size();
        if (row_end) {
            // A name that filled the row has moved the cursor on already.
            if (screen.column() != 1) screen.endLine();
        } else {
            screen.write(std::string(width - names[i].size(), ' '));
        }
    }
}

}  // namespace orbi

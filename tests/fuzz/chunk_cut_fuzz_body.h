#pragma once
// One fuzz run of the cut of a RECEIVE chunk: after a first byte that picks the chunk's
// length, arbitrary bytes as the reply to "O" must, in every serial format the cut accepts,
// give parts of the reply that add up to it (transfer/chunk_cut.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/serial_formats.h"
#include "transfer/chunk_cut.h"
#include "tests/fuzz/fuzz_input.h"

namespace orbi {

inline bool chunkEndsWithATerminator(const std::string& t) {
    if (t.size() < 3) return false;
    const std::string tail = t.substr(t.size() - 3);
    return tail == ">\r\n" || tail == "?\r\n" || tail == "F\r\n";
}

// False when a rule is broken.
inline bool runChunkCutFuzz(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    if (in.left() < 1) return true;
    const std::size_t expected = (in.byte() >> 5) * 3u;
    const std::string whole(in.bytes(in.left()));
    for (const SerialFormat f : kSerialFormats) {
        const ChunkCut cut = cutChunk(f, whole, expected);
        if (!cut.ok) continue;
        if (!chunkEndsWithATerminator(whole)) return false;
        const bool binary = f == SerialFormat::Binary;
        const std::size_t front = binary ? 0 : 2;
        if (front + cut.data.size() + cut.end_record.size() + 3 != whole.size()) return false;
        if (cut.data != std::string_view(whole).substr(front, cut.data.size())) return false;
        if (binary && (cut.data.size() != expected || !cut.end_record.empty())) return false;
        if (!binary && (cut.end_record.empty() ||
                        cut.end_record.front() != (f == SerialFormat::IntelHex ? ':' : 'S') ||
                        cut.end_record.substr(cut.end_record.size() - 2) != "\r\n"))
            return false;
    }
    return true;
}

}  // namespace orbi

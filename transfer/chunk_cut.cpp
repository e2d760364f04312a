#include "transfer/chunk_cut.h"

#include "link/protocol.h"
#include "link/reply_assembly.h"

namespace orbi {

namespace {

constexpr std::string_view kPrompt = protocol::kSuccessEnd;
constexpr std::string_view kRecordEnd = protocol::kRecordEnd;
constexpr std::size_t kTextFront = 2;  // CR LF before the first record
constexpr std::size_t kIntelEndLength = 13;

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The length of a MOTOROLA end record with its CR LF from the record-type digit of the first
// record; 0 for a digit that starts no block.
std::size_t motorolaEndLength(char digit) {
    if (digit >= '1' && digit <= '3') return 2 * static_cast<std::size_t>(digit - '0') + 10;
    if (digit >= '7' && digit <= '9') return 2 * static_cast<std::size_t>(10 - (digit - '0')) + 10;
    return 0;
}

}  // namespace

ChunkCut cutChunk(SerialFormat format, std::string_view reply, std::size_t expected_bytes) {
    ChunkCut cut;
    if (!endsWithTerminator(reply)) return cut;
    const std::string_view body = reply.substr(0, reply.size() - kTerminatorLength);
    if (format == SerialFormat::Binary) {
        // An empty block is only one when the programmer said so with its prompt.
        cut.data = body;
        cut.ok = body.size() == expected_bytes && (!body.empty() || endsWith(reply, kPrompt));
        return cut;
    }
    if (body.size() < kTextFront + 1) return cut;
    const bool intel = format == SerialFormat::IntelHex;
    const std::size_t end_length =
        intel ? kIntelEndLength : motorolaEndLength(body[kTextFront + 1]);
    if (end_length == 0 || body.size() < kTextFront + end_length) return cut;
    cut.end_record = body.substr(body.size() - end_length);
    cut.data = body.substr(kTextFront, body.size() - end_length - kTextFront);
    cut.ok = cut.end_record.front() == (intel ? ':' : 'S') && endsWith(cut.end_record, kRecordEnd);
    return cut;
}

}  // namespace orbi

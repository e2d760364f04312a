/*
 * Cuts fields out of replies by position and makes them printable. The terminator goes first, so
 * its characters never count as part of a field.
 */
#include "link/reply_text.h"

#include "link/reply_assembly.h"

namespace orbi {

namespace {

bool isShown(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F;
}

}  // namespace

std::string_view replyWithoutTerminator(std::string_view reply) {
    if (endsWithTerminator(reply)) reply.remove_suffix(kTerminatorLength);
    return reply;
}

std::string replyCharacters(std::string_view text, int first, int count) {
    if (first < 1 || count <= 0) return {};
    const auto start = static_cast<std::size_t>(first - 1);
    // A start past the end returns early because substr would throw there; a count that runs over
    // is merely clipped, so characters 4 to 8 of "ABCDE" give "DE".
    if (start >= text.size()) return {};
    return std::string(text.substr(start, static_cast<std::size_t>(count)));
}

std::string shownField(std::string_view reply, int first, int count) {
    std::string field = replyCharacters(replyWithoutTerminator(reply), first, count);
    // Replacing one for one keeps the field's length and columns.
    for (char& c : field)
        if (!isShown(c)) c = ' ';
    return field;
}

std::string shownText(std::string_view reply) {
    const std::string_view body = replyWithoutTerminator(reply);
    return shownField(body, 1, static_cast<int>(body.size()));
}

}  // namespace orbi

#pragma once
// Fields of the programmer's replies, taken by character position as the screens show them.

#include <string>
#include <string_view>

namespace orbi {

// The reply less its terminator (">" CR LF, "?" CR LF or "F" CR LF); the whole text when it
// does not end with one.
std::string_view replyWithoutTerminator(std::string_view reply);

// Characters `first` (counted from 1) to first + count - 1 of `text`; fewer, or none, when
// the text is shorter.
std::string replyCharacters(std::string_view text, int first, int count);

// A field of a reply for the screen: the characters `first` to first + count - 1 of the reply
// less its terminator, each control character (CR, LF, any below a blank, DEL and the 8-bit
// ones) shown as a blank. A short or malformed reply gives a short field, never a line break.
std::string shownField(std::string_view reply, int first, int count);
// The same for the whole reply less its terminator.
std::string shownText(std::string_view reply);

}  // namespace orbi

// Spelling text from outside the program (arguments, file names, strings read from files)
// for a terminal, where a raw control character could move the cursor, retitle the window or
// start an escape sequence the user never sees.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dunmarrow::platform {

// Length of the well-formed UTF-8 sequence that starts at text[at], or 0 when the bytes there
// are not one (a stray continuation byte, a truncated or overlong sequence, a surrogate, or a
// code point above U+10FFFF).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) noexcept;

// True when the whole text is well-formed UTF-8, the only text a JSON file can hold.
bool is_valid_utf8(std::string_view text) noexcept;

// The text as it may be written to a terminal: tab, newline and carriage return become "\t",
// "\n" and "\r"; every other control character (U+0000 to U+001F, U+007F, U+0080 to U+009F)
// becomes "\xNN" with its code; a byte that is not part of well-formed UTF-8 becomes "\xNN"
// with the byte's value. Everything else, backslashes and other characters beyond ASCII
// included, stays as it is, so ordinary names read as they were written.
std::string terminal_text(std::string_view text);

}  // namespace dunmarrow::platform

#pragma once

// Names as the system hands them over (reverse look-ups, a hosts file, an argument) are bytes
// in no promised encoding. Before they are shown or written on a line they are made into text
// that is UTF-8 throughout and holds no control character, so a reader never has to guess the
// encoding of a whole line because of one name, and no name can start a line of its own.

#include <string>
#include <string_view>

namespace sondrel::net {

// The length of the valid UTF-8 character at the front of `bytes`; 0 when the bytes there are
// no valid UTF-8 (an overlong form, a surrogate, beyond U+10FFFF, cut short).
int Utf8CharacterLength(std::string_view bytes);

// The name's bytes as they are where they are valid UTF-8, each byte that is not as the four
// characters "\xNN" (upper-case hex digits), and each control character (C0, DEL, C1, U+2028,
// U+2029) as "_".
std::string EscapedName(std::string_view bytes);

}  // namespace sondrel::net

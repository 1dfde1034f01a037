/*
 * Turns name bytes into display text one character at a time. Utf8CharacterLength checks the
 * character at the front. A rejected byte becomes a hex escape and the walk moves on by one byte.
 * A valid character is decoded only to test whether it is a control character, which becomes an
 * underscore.
 */
#include "net/name_text.h"

#include <cstdint>

namespace sondrel::net {

namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The code point of a valid character of `length` bytes.
char32_t CodePoint(std::string_view bytes, int length) {
    // Indexed by length, it keeps the lead byte's payload bits: 5 bits for a two-byte lead, 3 for
    // a four-byte one.
    static constexpr unsigned char LeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<unsigned char>(bytes[0]) & LeadMask[length];
    for (int i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(bytes[size_t(i)]) & 0x3F);
    return c;
}

bool IsControl(char32_t c) {
    // C0, DEL and C1, plus the line and paragraph separators.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

int Utf8CharacterLength(std::string_view bytes) {
    if (bytes.empty())
        return 0;
    const unsigned char lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80)
        return 1;
    // The range the second byte must lie in tells overlong forms, surrogates and code points
    // beyond U+10FFFF apart from valid characters.
    unsigned char low = 0x80, high = 0xBF;
    int length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would be an overlong form.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        // After ED a second byte above 9F would encode a surrogate (D800 to DFFF).
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 a second byte below 90 would be an overlong form.
        low = lead == 0xF0 ? 0x90 : 0x80;
        // After F4 a second byte above 8F would exceed U+10FFFF.
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Continuation bytes (80 to BF), C0 and C1 (always overlong) and F5 to FF start no valid
        // character.
        return 0;
    }
    if (bytes.size() < size_t(length))
        return 0;
    const unsigned char second = static_cast<unsigned char>(bytes[1]);
    if (second < low || second > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(bytes[size_t(i)])))
            return 0;
    }
    return length;
}

std::string EscapedName(std::string_view bytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const int length = Utf8CharacterLength(bytes);
        if (length == 0) {
            const unsigned char byte = static_cast<unsigned char>(bytes[0]);
            text += "\\x";
            text += Hex[byte >> 4];
            text += Hex[byte & 0x0F];
            // A lone 0xC3 becomes "\xC3", and the next byte is then tried afresh as a possible
            // character start.
            bytes.remove_prefix(1);
            continue;
        }
        if (IsControl(CodePoint(bytes, length)))
            text += '_';
        else
            text.append(bytes.substr(0, size_t(length)));
        bytes.remove_prefix(size_t(length));
    }
    return text;
}

}  // namespace sondrel::net

// Names of unknown encoding made into UTF-8 text that shows on one line.
#include "net/name_text.h"

#include <gtest/gtest.h>

namespace sondrel::net {
namespace {

// Valid UTF-8 stays byte for byte; every byte of an invalid sequence (a stray continuation, a
// cut character, an overlong form, a surrogate, beyond U+10FFFF, bytes that never occur) is
// "\xNN"; control characters of either width are "_".
TEST(EscapedName, KeepsUtf8EscapesOtherBytesAndHidesControls) {
    const std::pair<std::string, std::string> cases[] = {
        {"host.example", "host.example"},
        {"路由器-1 <1 毫秒", "路由器-1 <1 毫秒"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"inv\xff\xfeutf", "inv\\xFF\\xFEutf"},
        {"a\x80"
         "b\xE4\xBD",
         "a\\x80b\\xE4\\xBD"},
        {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80", "\\xC0\\xAF\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80"},
        {"a\nb\rc\x1b[2Jd\te\x7f", "a_b_c_[2Jd_e_"},
        {"x\xC2\x85y\xE2\x80\xA8z\xE2\x80\xA9", "x_y_z_"},
        {"\xE4\xBD\xA0\xFF\xE5\xA5\xBD", "\xE4\xBD\xA0\\xFF\xE5\xA5\xBD"},
    };
    for (const auto& [bytes, shown] : cases)
        EXPECT_EQ(EscapedName(bytes), shown) << bytes;
    EXPECT_EQ(EscapedName(std::string("a\0b", 3)), "a_b");
    EXPECT_EQ(Utf8CharacterLength("\xE6\xAF\xAB"), 3);
    EXPECT_EQ(Utf8CharacterLength("\xE6\xAF"), 0);
}

}  // namespace
}  // namespace sondrel::net

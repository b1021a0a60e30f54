/*
 * Checks that Windows-1252 text is turned into UTF-8 and then encoded byte by byte. Letters,
 * digits and "-", "_", ".", "~" stay; any other byte becomes "%" and two upper-case hex digits, so
 * é gives two groups and € three.
 */
#include <gtest/gtest.h>

#include "core/text/PercentEncode.h"

using zib::PercentEncode;

TEST(PercentEncode, KeepsUnreservedAndEncodesEveryOtherUtf8Byte) {
    struct Case {
        // Strings and not char pointers, so that a zero byte inside the text counts.
        std::string cp1252, expected;
    } cases[] = {
        {"clip-1_a.b~c.wav", "clip-1_a.b~c.wav"},  // unchanged: today's bytes
        {"ABCxyz0189", "ABCxyz0189"},
        {"x.wav\" onmouseover=\"alert(1)", "x.wav%22%20onmouseover%3D%22alert%281%29"},
        {"a#b", "a%23b"},
        {"100%.wav", "100%25.wav"},
        {"a&b.wav", "a%26b.wav"},
        {"deux mots.wav", "deux%20mots.wav"},
        {"a/b?c", "a%2Fb%3Fc"},
        {"<i>'", "%3Ci%3E%27"},
        {"\xE9t\xE9.wav", "%C3%A9t%C3%A9.wav"},  // é: Windows-1252 E9, UTF-8 C3 A9
        {"\x80", "%E2%82%AC"},                   // the euro sign
        {"\x9C\xFF", "%C5%93%C3%BF"},            // œ ÿ
        {"\x81", "%C2%81"},                      // undefined byte: the C1 control
        {std::string("a\0b", 3), "a%00b"},
        {"\t\x7F", "%09%7F"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentEncode(c.cp1252), c.expected) << c.cp1252;
}

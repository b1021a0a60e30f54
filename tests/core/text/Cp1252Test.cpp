/*
 * Exercises conversion between Windows-1252 and UTF-8 in both directions, and the scan that
 * locates the first byte that is not UTF-8. Accepted texts are compared byte for byte; refused
 * ones are also checked for the wording of their message, so changing that wording breaks these
 * tests.
 */
#include <gtest/gtest.h>

#include "core/text/Cp1252.h"

using namespace zib;

TEST(Cp1252, EveryByteRoundTripsThroughUtf8) {
    // The counter is an int: an unsigned char would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        std::string utf8 = Cp1252ToUtf8(one);
        Result<std::string> back = Utf8ToCp1252(utf8);
        ASSERT_TRUE(back) << "byte " << b << ": " << back.message();
        EXPECT_EQ(*back, one) << "byte " << b;
    }
}

TEST(Cp1252, KnownCharacters) {
    struct Case {
        const char* cp1252;
        const char* utf8;
    } cases[] = {
        {"G\xE9n\xE9rateur", "Générateur"},
        {"\x80", "€"},
        {"\x9C"
         "uvre",
         "œuvre"},
        {"\x92", "’"},
        {"\xAB \xBB", "« »"},
        {"\x85", "…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
        Result<std::string> back = Utf8ToCp1252(c.utf8);
        ASSERT_TRUE(back) << back.message();
        EXPECT_EQ(*back, c.cp1252);
        EXPECT_EQ(Cp1252(c.utf8), c.cp1252);
    }
}

TEST(Cp1252, CharacterOutsideTheCodePageIsRefusedByName) {
    Result<std::string> r = Utf8ToCp1252("Le ☺ du roi");
    EXPECT_FALSE(r);
    EXPECT_NE(r.message().find("☺"), std::string::npos) << r.message();
    EXPECT_NE(r.message().find("U+263A"), std::string::npos) << r.message();

    // The four bytes decode to 0x1F000 + 0x380 + 0x35 = U+1F3B5, above U+FFFF, so the message must
    // print five hexadecimal digits.
    r = Utf8ToCp1252("emoji \xF0\x9F\x8E\xB5");
    EXPECT_FALSE(r);
    EXPECT_NE(r.message().find("U+1F3B5"), std::string::npos) << r.message();
}

TEST(Cp1252, MalformedUtf8IsRefused) {
    for (const char* bad : {"\xC3", "\xE9t\xE9", "\xED\xA0\x80", "\xC0\xAF"}) {
        Result<std::string> r = Utf8ToCp1252(bad);
        EXPECT_FALSE(r) << bad;
        EXPECT_EQ(r.message(), "Le texte n'est pas un texte UTF-8 valide.");
    }
}

// The expected value is the offset in bytes where the bad sequence starts, or npos when the whole
// text is valid, as for the empty text. In "abcdefgh\xC3\xA9ijklmnop\xC3" the é takes two bytes,
// so the cut sequence starts at 8 + 2 + 8 = 18.
TEST(Cp1252, FirstInvalidUtf8) {
    struct Case {
        std::string text;
        std::size_t at;
    } cases[] = {
        {"", std::string_view::npos},
        {"Le \xE2\x98\xBA et \xF0\x9F\x8E\xB5", std::string_view::npos},
        {"ab\xE9t\xE9", 2},         // Windows-1252, not UTF-8
        {"abc\xC3", 3},             // cut at the end
        {"x\xC0\xAF", 1},           // overlong "/"
        {"xy\xED\xA0\x80", 2},      // surrogate
        {"\xF4\x90\x80\x80", 0},    // beyond U+10FFFF
        {"ok\n\xC3\xA9\n\x80", 6},  // a lone continuation byte
        // Past runs of ASCII long enough to be taken eight bytes at a time.
        {"0123456789abcdef\xE9", 16},
        {"0123456789\xE9t\xE9 abcdefgh", 10},
        {"abcdefgh\xC3\xA9ijklmnop\xC3", 18},
        {"abcdefghijklmnopqrstuvwx\xE2\x98\xBA", std::string_view::npos},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstInvalidUtf8(c.text), c.at) << c.text;
}

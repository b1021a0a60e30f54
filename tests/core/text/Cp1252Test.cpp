#include <gtest/gtest.h>

#include "core/text/Cp1252.h"

using namespace zib;

TEST(Cp1252, EveryByteRoundTripsThroughUtf8) {
    for (int b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        std::string utf8 = Cp1252ToUtf8(one);
        std::string back, error;
        ASSERT_TRUE(Utf8ToCp1252(utf8, back, error)) << "byte " << b << ": " << error;
        EXPECT_EQ(back, one) << "byte " << b;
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
        std::string back, error;
        ASSERT_TRUE(Utf8ToCp1252(c.utf8, back, error));
        EXPECT_EQ(back, c.cp1252);
        EXPECT_EQ(Cp1252(c.utf8), c.cp1252);
    }
}

TEST(Cp1252, CharacterOutsideTheCodePageIsRefusedByName) {
    std::string out, error;
    EXPECT_FALSE(Utf8ToCp1252("Le ☺ du roi", out, error));
    EXPECT_NE(error.find("☺"), std::string::npos) << error;
    EXPECT_NE(error.find("U+263A"), std::string::npos) << error;

    EXPECT_FALSE(Utf8ToCp1252("emoji \xF0\x9F\x8E\xB5", out, error));
    EXPECT_NE(error.find("U+1F3B5"), std::string::npos) << error;
}

TEST(Cp1252, MalformedUtf8IsRefused) {
    std::string out, error;
    for (const char* bad : {"\xC3", "\xE9t\xE9", "\xED\xA0\x80", "\xC0\xAF"}) {
        EXPECT_FALSE(Utf8ToCp1252(bad, out, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

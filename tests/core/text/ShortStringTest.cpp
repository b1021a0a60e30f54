/*
 * Checks trimming, and strings stored in a 256-byte field as a length byte followed by up to 255
 * characters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/text/ShortString.h"

using namespace zib;

TEST(ShortString, TrimRemovesControlCharactersAndBlanksAtBothEnds) {
    EXPECT_EQ(Trim("  Le Roi  "), "Le Roi");
    // Blanks inside the text are kept.
    EXPECT_EQ(Trim("\t\r\n\x01Le  Roi\x1F \x20"), "Le  Roi");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    // Bytes above 127 are characters (é, non-breaking space 0xA0), not blanks.
    EXPECT_EQ(Trim("\xA0"
                   "a\xE9"),
              "\xA0"
              "a\xE9");
}

TEST(ShortString, FieldHoldsLengthThenCharactersAndCutsAt255) {
    // Filled with 0xEE so that bytes left unwritten would show, such as the zero expected after
    // "abc".
    std::vector<std::uint8_t> field(256, 0xEE);
    PutShortString(field.data(), "abc");
    EXPECT_EQ(field[0], 3);
    EXPECT_EQ(field[1], 'a');
    EXPECT_EQ(field[3], 'c');
    EXPECT_EQ(field[4], 0);
    EXPECT_EQ(GetShortString(field.data()), "abc");

    std::string longText(300, 'x');
    // Marks index 254, the last character that fits, so a cut one place too early would be seen.
    longText[254] = 'y';
    PutShortString(field.data(), longText);
    EXPECT_EQ(field[0], 255);
    EXPECT_EQ(GetShortString(field.data()), longText.substr(0, 255));
    EXPECT_EQ(CutShort(longText).size(), 255u);
}

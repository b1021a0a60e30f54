/*
 * Checks how counts and sizes are written for French readers and how a typed size is read back
 * into bytes. Written numbers group their digits with a no-break space; the reader also takes
 * plain and narrow spaces, and refuses anything ambiguous by returning no value.
 */
#include <gtest/gtest.h>

#include "core/text/FrenchNumbers.h"

namespace zib {
namespace {

// The no-break space between groups of digits.
std::string S(std::string text) {
    // Each search restarts from the beginning; the loop ends because the two bytes put in contain
    // no underscore.
    for (std::size_t at; (at = text.find('_')) != std::string::npos;)
        text.replace(at, 1, "\xC2\xA0");
    return text;
}

TEST(FrenchNumbers, CountsTakeTheFrenchPlural) {
    EXPECT_EQ(CountOf(0, "fichier", "fichiers"), "0 fichier");
    EXPECT_EQ(CountOf(1, "fichier", "fichiers"), "1 fichier");
    EXPECT_EQ(CountOf(2, "fichier", "fichiers"), "2 fichiers");
    EXPECT_EQ(CountOf(13, "son ajouté", "sons ajoutés"), "13 sons ajoutés");
    EXPECT_EQ(CountOf(1200, "fichier", "fichiers"), S("1_200 fichiers"));
}

TEST(FrenchNumbers, DigitsGroupedByThree) {
    EXPECT_EQ(GroupDigits(0), "0");
    EXPECT_EQ(GroupDigits(999), "999");
    EXPECT_EQ(GroupDigits(1000), S("1_000"));
    EXPECT_EQ(GroupDigits(127220), S("127_220"));
    EXPECT_EQ(GroupDigits(9909043), S("9_909_043"));
    EXPECT_EQ(GroupDigits(-1), "-1");
    // The magnitude of INT64_MIN does not fit in an int64_t, so simply negating the number would
    // overflow.
    EXPECT_EQ(GroupDigits(INT64_MIN), S("-9_223_372_036_854_775_808"));
    EXPECT_EQ(ExactSize(1), "1 octet");
    EXPECT_EQ(ExactSize(127220), S("127_220 octets"));
}

TEST(FrenchNumbers, ReadableSizesInPowersOf1024) {
    EXPECT_EQ(ReadableSize(512), "512 octets");
    EXPECT_EQ(ReadableSize(1024), "1,00 ko");
    EXPECT_EQ(ReadableSize(127220), "124,24 ko");
    EXPECT_EQ(ReadableSize(3634054), "3,47 Mo");
    EXPECT_EQ(ReadableSize(9803665), "9,35 Mo");
    EXPECT_EQ(ReadableSize(9909043), "9,45 Mo");
    // One byte short of 1 Mo is 1023.999 ko, which would round to "1024,00 ko"; the next unit is
    // used instead.
    EXPECT_EQ(ReadableSize(1048575), "1,00 Mo");
    EXPECT_EQ(ReadableSize(3LL << 30), "3,00 Go");
    EXPECT_EQ(ReadableSize(-1), "taille inconnue");
}

// A fraction needs a unit larger than the byte: "9,45 Mo" is 9.45 × 1048576 = 9909043.2, cut to
// 9909043, while "1,5" is refused. Groups after the first must have three digits, and "9000000000
// Go" exceeds the 64-bit range.
TEST(FrenchNumbers, SizesReadAsTyped) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> size;
    };
    const Case cases[] = {
        {"9909043", 9909043},
        {"9 909 043", 9909043},
        {S("9_909_043"), 9909043},
        {"9\xE2\x80\xAF"
         "909\xE2\x80\xAF"
         "043",
         9909043},
        {"9,45 Mo", 9909043},
        {"9.45 Mo", 9909043},
        {"9,45Mo", 9909043},
        {"10 Mo", 10485760},
        {"10 mo", 10485760},
        {"512 ko", 524288},
        {"1 Go", 1073741824},
        {"300 octets", 300},
        {"300 o", 300},
        {"  42  ", 42},
        {"", std::nullopt},
        {"Mo", std::nullopt},
        {"-5", std::nullopt},
        {"9 90 043", std::nullopt},
        {"9909 043", std::nullopt},
        {"1,5", std::nullopt},
        {"1,5 octets", std::nullopt},
        {"10 Mb", std::nullopt},
        {"10 Mo x", std::nullopt},
        {"1,", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"9000000000 Go", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseSize(c.text), c.size) << "« " << c.text << " »";
}

}  // namespace
}  // namespace zib

// The one form in which names and texts from elsewhere are shown.

#include <gtest/gtest.h>

#include "core/text/Cp1252.h"
#include "core/text/VisibleControls.h"

using zib::Cp1252ToUtf8;
using zib::VisibleControls;

TEST(VisibleControls, EveryControlAndEveryStrayByteIsShownInOneForm) {
    const struct {
        std::string text, shown;
    } cases[] = {
        // Clear the screen, ring the bell; tab, DEL, NUL.
        {"Le \x1B[2Jroi\x07", "Le ^[[2Jroi^G"},
        {"a\tb\x7F"
         "c\x01",
         "a^Ib^?c^A"},
        {std::string("x\0y", 3), "x^@y"},
        {"a\nb\r", "a^Jb^M"},
        // U+009B, a terminal's one-byte CSI, and U+0085.
        {"\xC2\x9B"
         "31m \xC2\x85",
         "M-^[31m M-^E"},
        // Bytes that are not UTF-8: a Latin-1 é, 0xFF, a lone continuation byte, an
        // overlong "/" and a cut sequence.
        {"caf\xE9.wav", "cafM-i.wav"},
        {"\xFF\x9B", "M-^?M-^["},
        {"\xC0\xAF", "M-@M-/"},
        {"fin \xE2\x82", "fin M-bM-^B"},
        // What is plain stays: accents, the no-break space, the euro sign, "^" and "\".
        {"Été « ok » \xC2\xA0€ ^[ \\x1B", "Été « ok » \xC2\xA0€ ^[ \\x1B"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(VisibleControls(c.text), c.shown) << c.shown;
}

TEST(VisibleControls, CatalogueTextsShowTheirUndefinedBytesAsControls) {
    // Windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined: they stand for the C1
    // controls of the same number once in UTF-8.
    EXPECT_EQ(VisibleControls(Cp1252ToUtf8("x\x9D\x81\x80\xE9")), "xM-^]M-^A€é");
}

/*
 * Checks the rules that values must pass before they enter the catalogue: names, texts, dates and
 * sizes one by one, then whole records. The single checks return a status whose message names the
 * field and the fault. Records go through two steps in order, PrepareInput, which tidies the
 * fields in place, and CheckInput, which reports empty fields before it applies the single rules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CatalogueTestUtil.h"
#include "core/catalogue/Rules.h"
#include "core/time/DateTime.h"

using namespace zib;

// File names and page locations obey the same rules; their messages differ in the subject they
// begin with, so one table serves both checks.
TEST(Rules, FileNamesAndStemsArePlainNamesOfTheirFolder) {
    struct Case {
        // A std::string rather than a C string, because one case holds a zero byte in the middle
        // and needs its length given.
        std::string name;
        const char* reason;  // nullptr: valid
    } cases[] = {
        {"clip.wav", nullptr},
        {"deux mots & 100% #1 \"x\".wav", nullptr},  // only the link encodes these
        {"\xE9t\xE9.wav", nullptr},
        {"...wav", nullptr},
        {"", " est vide."},
        {"../etc/passwd", " ne doit pas contenir de « / »"},
        {"/etc/passwd", " ne doit pas contenir de « / »"},
        {"sous/clip.wav", " ne doit pas contenir de « / »"},
        {".", " ne peut être ni « . » ni « .. »."},
        {"..", " ne peut être ni « . » ni « .. »."},
        {"a\nb.wav", " contient un caractère de contrôle (code 10)"},
        {"a\tb.wav", " contient un caractère de contrôle (code 9)"},
        {"a\rb", " contient un caractère de contrôle (code 13)"},
        {std::string("a\0b", 3), " contient un caractère de contrôle (code 0)"},
        {"a\x7F", " contient un caractère de contrôle (code 127)"},
        // The slash is told before a control character, and the first of these.
        {"a\n/b.wav", " ne doit pas contenir de « / »"},
        {"a\tb\n", " contient un caractère de contrôle (code 9)"},
    };
    for (const Case& c : cases) {
        const Status fileName = CheckFile(c.name);
        const Status stem = CheckLocation(c.name);
        EXPECT_EQ(fileName.ok(), c.reason == nullptr) << c.name;
        EXPECT_EQ(stem.ok(), c.reason == nullptr) << c.name;
        // A valid name has no reason text, and building a std::string from a null pointer is
        // undefined, so the loop must go on before the message checks.
        if (!c.reason) continue;
        // rfind with position 0 tests for a prefix: the message may go on after the reason.
        EXPECT_EQ(fileName.message().rfind("Le nom de fichier" + std::string(c.reason), 0), 0u)
            << fileName.message();
        EXPECT_EQ(stem.message().rfind("L'emplacement" + std::string(c.reason), 0), 0u)
            << stem.message();
    }
}

TEST(Rules, EveryForbiddenByteIsFoundWhereverItStands) {
    // Names and texts are screened eight bytes at a time: each byte that matters, at every
    // place of texts up to 20 bytes long, among bytes that do not.
    const unsigned char bytes[] = {0, 1, 9, 10, 31, 32, '/', '.', 'a', '~', 127, 128, 0xE9, 0xFF};
    // Lengths up to 20 cover texts shorter than one block of eight, exact multiples of it, and two
    // blocks with a rest of four, so both the block path and the leftover bytes are reached.
    for (std::size_t size = 1; size <= 20; ++size)
        for (std::size_t at = 0; at < size; ++at)
            for (unsigned char b : bytes) {
                std::string text(size, 'x');
                text[at] = static_cast<char>(b);
                // The byte has to stay unsigned here: as a signed char 0xE9 would be negative,
                // fall below 32 and pass for a control character.
                const bool control = b < 32 || b == 127;
                const Status name = CheckFile(text);
                const Status field = CheckText(text, "Titre");
                // A free text refuses control characters alone; a slash or a lone dot is allowed
                // in it.
                EXPECT_EQ(field.ok(), !control) << size << " " << at << " " << int{b};
                // A dot is refused just when it is the whole name, at size 1. The name ".." cannot
                // arise here, since the other bytes are 'x'.
                EXPECT_EQ(name.ok(), !control && b != '/' && text != ".")
                    << size << " " << at << " " << int{b};
                if (control) {
                    EXPECT_NE(name.message().find("(code " + std::to_string(b) + ")"),
                              std::string::npos)
                        << name.message();
                }
            }
}

TEST(Rules, DatesSizesAndTexts) {
    EXPECT_TRUE(CheckDate(EncodeDate(1, 1, 1)));
    // The last millisecond of the year 9999 is still inside the range; one whole day after its
    // last midnight, tried below, is outside.
    EXPECT_TRUE(CheckDate(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)));
    EXPECT_TRUE(CheckDate(-0.0));
    // NaN compares false with every bound, so a check written as "below the minimum or above the
    // maximum" would let it through.
    for (double bad :
         {EncodeDate(1, 1, 1) - 0.001, EncodeDate(9999, 12, 31) + 1.0, -1e300, 1e300,
          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(CheckDate(bad)) << bad;

    // -1 is accepted although it is negative; the refusals start at -2.
    for (std::int32_t ok : {-1, 0, 1, INT32_MAX}) EXPECT_TRUE(CheckSize(ok)) << ok;
    EXPECT_EQ(CheckSize(-2).message(), "La taille du fichier est négative (-2).");
    EXPECT_FALSE(CheckSize(INT32_MIN));

    EXPECT_TRUE(CheckText("Le <i>Roi</i> \xE9", "Titre"));
    EXPECT_EQ(CheckText("a\nb", "Titre")
                  .message()
                  .rfind("Le champ « Titre » contient un caractère de contrôle (code 10)", 0),
              0u);
}

TEST(Rules, WhatTheDialogsStore) {
    // Prepared as the dialogs store it: trimmed, cut, spaces of the description collapsed.
    TSonRec clip = zibtest::Son(0, " \t clip.wav\n", "  Un   deux  ", 30000.0, 0);
    // Works in place. The tab and the newline are at the ends of the file name and vanish with the
    // trimming, which is why the record then passes.
    PrepareInput(clip);
    EXPECT_EQ(clip.Fichier, "clip.wav");
    EXPECT_EQ(clip.Description, "Un deux");
    EXPECT_TRUE(CheckInput(clip));

    // Empty fields first, with the dialogs' own texts; then the rules.
    TSonRec blank = clip;
    // An author of -1 counts as a field left empty, not as a bad index.
    blank.Auteur = -1;
    EXPECT_EQ(CheckInput(blank).message(), "Remplir les quatre champs");
    TSonRec glued = clip;
    // A newline inside the text is refused by CheckInput, which does not repair what it is given.
    glued.Description = "ligne\nsuivante";
    EXPECT_FALSE(CheckInput(glued));
    glued = clip;
    glued.Fichier = "../clip.wav";
    EXPECT_FALSE(CheckInput(glued));

    TPageRec page{"  ", "Titre"};
    // The location is made of spaces: trimming empties it, and the check then reports it as not
    // filled in.
    PrepareInput(page);
    EXPECT_EQ(CheckInput(page).message(), "Remplir les deux champs");
    EXPECT_FALSE(CheckInput(TPageRec{"a/b", "Titre"}));
    EXPECT_FALSE(CheckInput(TPageRec{"p", "un\ttitre"}));
    EXPECT_EQ(CheckInput(TAuteurRec{-1, "A"}).message(), "Remplir les deux champs");
    EXPECT_FALSE(CheckInput(TAuteurRec{0, "A\r\nB"}));
    EXPECT_TRUE(CheckInput(TAuteurRec{0, "A B"}));
}

/*
 * Checks the folding of Windows-1252 text to lower case without accents, and the looser form that
 * also ignores italic tags and extra blanks. Both sides of each case are written in UTF-8 and
 * converted first.
 */
#include <gtest/gtest.h>

#include "core/text/Cp1252.h"
#include "core/text/Fold.h"

using zib::Cp1252;

TEST(Fold, LettersOfTheCodePageLoseCaseAndAccents) {
    // One letter may become two, as Œ gives "oe", so the result can be longer than the input.
    const std::pair<const char*, const char*> cases[] = {
        {"ÉCOLE Élève", "ecole eleve"},
        {"àâäÀÂÄ çÇ èéêëÈÉÊË", "aaaaaa cc eeeeeeee"},
        {"îïÎÏ ôöÔÖ ùûüÙÛÜ ÿŸ ñÑ", "iiii oooo uuuuuu yy nn"},
        {"Œuvre cœur Æ ß", "oeuvre coeur ae ss"},
        {"Šš Žž", "ss zz"},
        {"1 × 2 ÷ 3 « € »", "1 × 2 ÷ 3 « € »"},  // not letters: unchanged
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(zib::FoldText(Cp1252(in)), Cp1252(out)) << in;
}

TEST(Fold, LooseFormIgnoresItalicTagsAndRepeatedBlanks) {
    const std::pair<const char*, const char*> cases[] = {
        {"Le <i>Roi</i> est mort", "le roi est mort"},
        {"  le   <I>roi</I>\test  MORT ", "le roi est mort"},
        {"<i></i>", ""},
        {"Déjà   vu", "deja vu"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(zib::LooseForm(Cp1252(in)), Cp1252(out)) << in;
}

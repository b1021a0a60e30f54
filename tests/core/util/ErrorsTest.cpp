/*
 * Checks the French wording of errno values: the text stays the same after a locale change, and
 * the errors listed here each get a real sentence rather than the numbered fallback.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <string>

#include "core/util/Errors.h"
#include "core/util/Posix.h"

using zib::FrenchReason;

TEST(FrenchReason, SameTextWhateverTheLocale) {
    const std::string before = FrenchReason(ENOENT);
    EXPECT_EQ(before, "Aucun fichier ou dossier de ce type");
    // An English-speaking locale changes nothing (C.UTF-8 is always present).
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite or free the string the returned pointer
    // refers to.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(FrenchReason(ENOENT), before);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(FrenchReason, EveryErrorTheProgramMeetsHasAText) {
    for (int e : {EPERM, EACCES, EEXIST, ENOTDIR, EISDIR, ENOSPC, EROFS, EIO, EWOULDBLOCK, ENOLCK,
                  ENAMETOOLONG, ELOOP, ENOTEMPTY, EMFILE, EXDEV, EDQUOT, ECONNREFUSED, ETIMEDOUT,
                  EHOSTUNREACH}) {
        const std::string text = FrenchReason(e);
        // This prefix belongs to the fallback, as 9999 shows below, so finding it means an errno
        // without its own text.
        EXPECT_EQ(text.find("Erreur système"), std::string::npos) << e;
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text.back(), '.') << text;  // the caller ends the sentence
    }
    EXPECT_EQ(FrenchReason(9999), "Erreur système 9999");
}

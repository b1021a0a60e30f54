/*
 * Searches a small sound file by text and by author and checks both the result and where the
 * cursor ends. A search starts on the record after the given one, goes round past the end and
 * tries the starting record last; the result holds the index found, or -1, and whether the search
 * had to go round.
 */
#include <gtest/gtest.h>

#include "CatalogueTestUtil.h"
#include "TempDir.h"
#include "core/catalogue/Search.h"
#include "core/text/Cp1252.h"

using namespace zib;

namespace {

struct Search : ::testing::Test {
    zibtest::TempDir dir;
    // Declared after dir because it is opened in that folder, and destroyed before it.
    CSonFile sonFile{dir.file("Sons.db"), dir.folder()};
    Search() {
        const std::pair<const char*, const char*> clips[] = {
            {"ecole.wav", "L'<i>École</i> est finie"},  // 0
            {"b.wav", "Bonjour"},                       // 1
            {"NOEL.wav", "Joyeux Noël"},                // 2
            {"d.wav", "Au revoir"},                     // 3
        };
        int author = 0;
        for (const auto& [f, d] : clips) {
            // Authors alternate 0, 1, 0, 1. The literals are UTF-8 and are converted, as the
            // records hold Cp1252.
            TSonRec r = zibtest::Son(author++ % 2, Cp1252(f), Cp1252(d), 2.0, 10);
            EXPECT_TRUE(sonFile.AddRecord(r));
        }
    }
};

TEST_F(Search, FindsTheNextClipIgnoringCaseAccentsAndTagsAndGoesRound) {
    struct Case {
        const char* text;
        std::int32_t from;
        SearchResult expected;
    };
    const Case cases[] = {
        {"ecole", 1, {0, true}},        // accents and case; found after going round
        {"L'ÉCOLE EST", 3, {0, true}},  // the italic tags do not count
        {"noel", 0, {2, false}},
        {"noël.WAV", 0, {2, false}},  // the file name counts too
        {"o", 0, {1, false}},         // starts after the current clip
        {"o", 3, {0, true}},
        {"bonjour", 1, {1, true}},  // only the current clip matches: found last
        {"absent", 0, {-1, false}},
        {"", 0, {-1, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Puts the cursor on the starting clip, so a search without result can be seen to leave it
        // there.
        sonFile.GoToRecord(c.from);
        EXPECT_EQ(FindText(sonFile, Cp1252(c.text), c.from), c.expected);
        EXPECT_EQ(sonFile.Current(), c.expected.index >= 0 ? c.expected.index : c.from);
        TSonRec shown;
        sonFile.GetRecord(shown);
        // The cursor and Buffer must agree after a search, found or not.
        EXPECT_EQ(shown.Fichier, sonFile.Buffer().Fichier);
    }
}

TEST_F(Search, ByAuthorGoesRoundAndSaysSo) {
    // Authors 0, 1, 0, 1.
    EXPECT_EQ(FindAuthor(sonFile, 0, 0), (SearchResult{2, false}));
    // From clip 2 the order is 3, 0: clip 3 belongs to author 1, so the match is clip 0, after
    // going round.
    EXPECT_EQ(FindAuthor(sonFile, 0, 2), (SearchResult{0, true}));
    EXPECT_EQ(FindAuthor(sonFile, 1, 3), (SearchResult{1, true}));
    EXPECT_EQ(FindAuthor(sonFile, 7, 1), (SearchResult{-1, false}));
    // The search for author 1 had left the cursor on clip 1, and the failed one for author 7 did
    // not move it.
    EXPECT_EQ(sonFile.Current(), 1);
}

}  // namespace

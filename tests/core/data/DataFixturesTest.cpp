// The committed fixtures of tests/data: catalogue files written byte by byte from the
// record layouts, and a settings store left corrupt by a cut-off edit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordFiles.h"
#include "TempDir.h"
#include "core/catalogue/CatalogueFiles.h"
#include "core/settings/RegistryStore.h"
#include "core/text/Cp1252.h"
#include "core/time/DateTime.h"

using namespace zib;
using zibtest::ReadAll;
using zibtest::ReadFile;
using zibtest::TempDir;

namespace {

std::string Data(const std::string& name) {
    const char* dir = std::getenv("ZIB_TEST_DATA");
    // Only EXPECT fits here: an ASSERT macro returns without a value, which a function that
    // returns a string cannot do. With the variable unset the test fails but goes on, and
    // Data("Sons.db") gives "/Sons.db".
    EXPECT_TRUE(dir) << "ZIB_TEST_DATA names the fixtures folder";
    return std::string(dir ? dir : "") + "/" + name;
}

// Writes the records into a new file of the same kind and returns its bytes.
template <class File, class Rec, class... Extra>
std::string Rewritten(const std::vector<Rec>& recs, Extra... extra) {
    TempDir dir;
    const std::string path = dir.file("copy.db");
    {
        // The inner block destroys f before ReadFile opens the path, so the bytes are not read
        // while f still has the file. The loop copies each record, so AddRecord cannot change the
        // caller's list.
        File f(path, extra...);
        for (Rec r : recs) EXPECT_TRUE(f.AddRecord(r).ok());
    }
    return ReadFile(path);
}

// Passed to CSonFile for the reading and for the rewriting, so both work without a folder of
// sounds.
const std::string kNoWavFolder = "/nonexistent-zib-folder/";

}  // namespace

TEST(DataFixtures, SonsDbDecodesFieldByFieldAndRewritesToTheSameBytes) {
    const std::vector<TSonRec> clips = ReadAll<CSonFile>(Data("Sons.db"), kNoWavFolder);
    ASSERT_EQ(clips.size(), 3u);

    EXPECT_EQ(clips[0].Auteur, 0);
    EXPECT_EQ(Cp1252ToUtf8(clips[0].Fichier), "élève.wav");
    EXPECT_EQ(Cp1252ToUtf8(clips[0].Description), "Le <i>Roi</i> à l'œuvre");
    EXPECT_EQ(DateTimeToStr(clips[0].DateAjout, RegionalSettings::French()), "10/12/1997 14:00:00");
    EXPECT_EQ(clips[0].Taille, 12345);
    // Four different values, so a swapped or dropped byte shows.
    EXPECT_EQ(clips[0].Reserved, (std::array<std::uint8_t, 4>{0xDE, 0xAD, 0xBE, 0xEF}));

    EXPECT_EQ(clips[1].Auteur, -1);
    EXPECT_EQ(Cp1252ToUtf8(clips[1].Fichier), "ça.wav");
    EXPECT_EQ(Cp1252ToUtf8(clips[1].Description), "Noël — « Bonjour »");
    EXPECT_EQ(clips[1].Taille, -1);

    // 255 is the largest length a single byte can count; with the empty description, this clip
    // covers both a very long and an empty text.
    EXPECT_EQ(clips[2].Fichier.size(), 255u);
    EXPECT_EQ(clips[2].Description, "");
    // One millisecond after midnight: shown as the date alone.
    EXPECT_EQ(DateTimeToStr(clips[2].DateAjout, RegionalSettings::French()), "15/03/2023");

    // The byte comparison also covers what the checks above leave out, such as the date and
    // Reserved of clips[1].
    EXPECT_EQ(Rewritten<CSonFile>(clips, kNoWavFolder), ReadFile(Data("Sons.db")));
}

TEST(DataFixtures, AuthorsAndPagesWithAccentsRewriteToTheSameBytes) {
    const std::vector<TAuteurRec> authors = ReadAll<CAuteurFile>(Data("Auteurs.db"));
    ASSERT_EQ(authors.size(), 2u);
    EXPECT_EQ(Cp1252ToUtf8(authors[0].Description), "Gérard Œillet");
    EXPECT_EQ(Cp1252ToUtf8(authors[1].Description), "Zoé");
    EXPECT_EQ(Rewritten<CAuteurFile>(authors), ReadFile(Data("Auteurs.db")));

    const std::vector<TPageRec> pages = ReadAll<CPageFile>(Data("Pages.db"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(Cp1252ToUtf8(pages[0].Titre), "Les personnages : Gérard & Zoé");
    EXPECT_EQ(Rewritten<CPageFile>(pages), ReadFile(Data("Pages.db")));
}

TEST(DataFixtures, CorruptSettingsStoreIsReportedWithItsLineAndLeftAlone) {
    // The store opens a copy, so the committed fixture stays as it is whatever Open does to its
    // file.
    TempDir dir;
    const std::string path = dir.file("registre.reg");
    const std::string corrupt = ReadFile(Data("registre-corrompu.reg"));
    // With an empty fixture the last comparison would hold between two empty strings and prove
    // nothing.
    ASSERT_FALSE(corrupt.empty());
    zibtest::WriteFile(path, corrupt);

    auto store = RegistryStore::Open(path);
    // A corrupt file still yields a store: the damage is told through Problem(), and Persistent()
    // is false.
    ASSERT_TRUE(store);
    const std::string& problem = store->Problem();
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    EXPECT_NE(problem.find("ligne 6"), std::string::npos) << problem;
    EXPECT_FALSE(store->Persistent());
    EXPECT_EQ(ReadFile(path), corrupt);
}

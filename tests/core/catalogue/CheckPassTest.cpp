/*
 * Checks the pass that compares the catalogue's clips with the sound folder and reports faults,
 * files no clip names, and authors or pages that nothing refers to. The main fixture builds a
 * folder and a matching set of records, nearly all wrong in one chosen way, then compares the
 * whole report, texts and order included. Other tests stop the pass through its progress callback,
 * feed its count of clips per author to CheckPagesAndAuthors, or judge descriptions alone. The
 * pass must leave the cursor where it was, so the tests place it beforehand.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "CatalogueTestUtil.h"
#include "TempDir.h"
#include "WavFiles.h"
#include "core/catalogue/CheckPass.h"
#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"

namespace fs = std::filesystem;
using namespace zib;

namespace {

// A sound folder with one fault of each kind, and files that no clip names.
struct CheckPass : ::testing::Test {
    zibtest::TempDir dir;
    std::string wav = dir.folder() + "wav/";
    std::unique_ptr<CSonFile> sonFile;

    CheckPass() {
        fs::create_directories(wav);
        // One second at 11 025 bytes a second, plus a header of 44 bytes: 11 069, the size its
        // record gives. This clip is the sound one and must yield no fault.
        zibtest::WriteWav(wav + "ok.wav", 11025, 8, 1, 1.0);  // 11 069 bytes
        zibtest::WriteWav(wav + "espaces.wav", 11025, 8, 1, 1.0);
        // Cut inside the 44-byte header. The record also says 30 bytes, so the size agrees and
        // only the unreadable header is reported.
        zibtest::WriteFile(wav + "casse.wav", zibtest::WavBytes(11025, 8, 1, 10).substr(0, 30));
        // Twice 11 025 plus 44, while the record still holds the size of a one-second file.
        zibtest::WriteWav(wav + "grandi.wav", 11025, 8, 1, 2.0);  // 22 094 bytes
        zibtest::WriteWav(wav + "cd.wav", 44100, 16, 2, 1.0);
        // Exists, one level above the sound folder, so its clip is refused for the slash in the
        // name and not for a missing file.
        zibtest::WriteWav(dir.folder() + "dehors.wav", 11025, 8, 1, 1.0);
        fs::create_directories(wav + "dossier.wav");  // a folder: no file
        // A pass that opened this pipe for reading would wait for a writer and never end; it has
        // to look at the type first.
        EXPECT_EQ(::mkfifo((wav + "tube.wav").c_str(), 0644), 0);
        fs::create_symlink("/dev/null", wav + "null.wav");      // a device
        zibtest::WriteWav(wav + "gros.wav", 11025, 8, 1, 1.0);  // 3 GiB, sparse
        // 3 221 225 472 bytes, beyond the 2 147 483 647 a signed 32-bit size can hold. The 64-bit
        // type is needed for the shift itself, which would overflow an int.
        fs::resize_file(wav + "gros.wav", std::uint64_t{3} << 30);
        // The file is faultless and its recorded size of -1 is the one thing wrong.
        zibtest::WriteWav(wav + "inconnu.wav", 11025, 8, 1, 1.0);
        // Not in the catalogue:
        zibtest::WriteWav(wav + "nouveau.wav", 22050, 16, 1, 0.5);
        // The extension is recognised in capitals too. The text file below is passed over: it is
        // neither listed as a sound nor refused.
        zibtest::WriteWav(wav + "Autre_son.WAV", 11025, 8, 1, 0.5);
        zibtest::WriteFile(wav + "notes.txt", "pas un son");
        zibtest::WriteFile(wav + " espace.wav", "x");
        zibtest::WriteFile(wav + "ctl\x1b[31m.wav", "x");
        zibtest::WriteFile(wav + "smile\xE2\x98\xBA.wav", "x");
        zibtest::WriteFile(wav + "bad\xFF.wav", "x");

        sonFile = std::make_unique<CSonFile>(dir.file("Sons.db"), wav);
        const struct {
            const char* fileName;
            const char* description;
            int size;
            // Rows that stop after the size belong to author 0, who exists, so they raise no
            // author fault.
            int author = 0;
        } clips[] = {
            {"ok.wav", "Le <i>Roi</i> est mort", 11069},
            {"espaces.wav", "Le <i> Roi</i>", 11069},
            {"absent.wav", "Perdu", 500},
            {"casse.wav", "Cassé", 30},
            {"grandi.wav", "Grandi", 11069},
            {"cd.wav", "Disque", 0},
            {"../dehors.wav", "Dehors", 11069},
            {"dossier.wav", "Le Roi <i></i>", 0},
            {"tube.wav", "Tube", 0},
            {"null.wav", "Rien", 0},
            {"gros.wav", "Gros", 0},  // stored as -1: the record cannot hold its size
            {"inconnu.wav", "Inconnu", -1},
            {"ok.wav", "Hors catalogue", 11069, 2},  // two authors: 0 and 1
            {"ok.wav", "Sans auteur", 11069, -1},
        };
        for (const auto& c : clips) {
            // The literals here are UTF-8, while the catalogue stores Windows-1252; in the table
            // this matters for "Cassé".
            TSonRec r = zibtest::Son(c.author, c.fileName, Cp1252(c.description), 2.0, c.size);
            EXPECT_TRUE(sonFile->AddRecord(r));
        }
        // Leaves the cursor on casse.wav, away from both ends, so that a pass which moved it
        // without putting it back would be noticed.
        sonFile->GoToRecord(3);
    }
};

TEST_F(CheckPass, ListsEveryFaultOfEveryClipAndTheFilesNoClipNames) {
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    // The 2 is the number of authors, so valid indices are 0 and 1. The clip with author 2 is
    // therefore at fault, and the message calls it n° 3 because it counts from one.
    const CheckReport r = CheckClips(*sonFile, 2, RegionalSettings::French(),
                                     [&](std::int32_t done, std::int32_t total) {
                                         calls.emplace_back(done, total);
                                         return true;
                                     });
    EXPECT_FALSE(r.interrupted);
    EXPECT_EQ(r.clipCount, 14);
    std::vector<std::tuple<std::int32_t, std::string, FaultKind, std::string>> got;
    for (const ClipFault& d : r.faults) got.emplace_back(d.index, d.fileName, d.kind, d.text);
    using G = FaultKind;
    // In the order of the clips. A clip can have several faults, as number 7 does with its spaces
    // and its folder, and the sound clip 0 does not appear.
    const decltype(got) expected = {
        {1, "espaces.wav", G::Spaces, "La description contient des espaces erronés"},
        {2, "absent.wav", G::FileMissing, "Le fichier est introuvable"},
        {3, "casse.wav", G::WavIllisible,
         "Fichier WAV illisible : en-tête WAV illisible ou tronqué"},
        {4, "grandi.wav", G::SizeChanged,
         "La taille du fichier a changé : 11 069 octets enregistrés, 22 094 octets sur le "
         "disque"},
        {5, "cd.wav", G::FormatNonStandard,
         "Format non standard : 1,00 s, 44 100 Hz, 16 bits, stéréo (176 400 octets par seconde "
         "au lieu de 11 025)"},
        {6, "../dehors.wav", G::RefusedName,
         "Nom de fichier refusé : le nom contient une barre oblique « / »"},
        {7, "dossier.wav", G::Spaces, "La description contient des espaces erronés"},
        {7, "dossier.wav", G::FileMissing, "Le chemin désigne un dossier, pas un fichier"},
        {8, "tube.wav", G::FileMissing, "Le chemin désigne un tube nommé, pas un fichier"},
        {9, "null.wav", G::FileMissing, "Le chemin désigne un périphérique, pas un fichier"},
        {10, "gros.wav", G::SizeChanged,
         "Le fichier « gros.wav » fait 3,00 Go (3\u00A0221\u00A0225\u00A0472 octets) : un son "
         "du catalogue ne peut pas dépasser 2\u00A0147\u00A0483\u00A0647 octets. La "
         "génération ne publie pas ce son."},
        {11, "inconnu.wav", G::SizeChanged,
         "La taille enregistrée n'est pas connue (-1) : la génération ne publie pas ce son. "
         "Validez-le dans « Gestion des sons » pour la mesurer."},
        {12, "ok.wav", G::AuthorMissing,
         "Son auteur n° 3 n'existe pas (le catalogue compte 2 auteurs). Il n'est sur aucune "
         "page : la génération ne le publie pas."},
        {13, "ok.wav", G::AuthorMissing,
         "Il n'a pas d'auteur (valeur enregistrée : -1). Il n'est sur aucune page : la "
         "génération ne le publie pas."},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(r.faults[2].description, Cp1252("Cassé"));  // the record, as stored

    // Only names the catalogue could hold are offered here; those it could not are in refuses,
    // with the reason.
    ASSERT_EQ(r.nonCatalogues.fileNames.size(), 2u);
    EXPECT_EQ(r.nonCatalogues.fileNames[0].name, "Autre_son.WAV");
    EXPECT_EQ(r.nonCatalogues.fileNames[1].name, "nouveau.wav");
    EXPECT_TRUE(r.nonCatalogues.fileNames[1].readable);
    EXPECT_EQ(DescribeWav(r.nonCatalogues.fileNames[1].format, RegionalSettings::French()),
              "0,50 s, 22 050 Hz, 16 bits, mono");
    std::vector<std::pair<std::string, std::string>> gotRefused;
    for (const RefusedName& n : r.nonCatalogues.refuses) gotRefused.emplace_back(n.name, n.reason);
    // Names are made printable: the escape byte 1B appears as ^[, and FF, which is 7F with the
    // high bit set, as M-^?. Without this a file name could send control sequences to a terminal.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {" espace.wav", "le nom commence ou finit par une espace"},
        {"badM-^?.wav", "le nom n'est pas un texte UTF-8 valide"},
        {"ctl^[[31m.wav", "le nom contient un caractère de contrôle"},
        {"smile\xE2\x98\xBA.wav",
         "le nom contient un caractère que le catalogue (Windows-1252) ne peut pas contenir"},
    };
    EXPECT_EQ(gotRefused, refused);

    // Progress from 0 to the end; the pass wrote nothing and left the cursor in place.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), std::make_pair(0, 14));
    EXPECT_EQ(calls.back(), std::make_pair(14, 14));
    EXPECT_EQ(sonFile->Current(), 3);
    EXPECT_EQ(sonFile->Buffer().Fichier, "casse.wav");
}

TEST_F(CheckPass, StopsWhenTheProgressSaysSo) {
    // The first call reports 0 of 14, so the pass stops before it has judged a clip.
    const CheckReport r = CheckClips(*sonFile, 2, RegionalSettings::French(),
                                     [](std::int32_t, std::int32_t) { return false; });
    EXPECT_TRUE(r.interrupted);
    EXPECT_TRUE(r.faults.empty());
}

// A stop asked once every clip is checked, while the sound folder is read, is a stop too.
TEST_F(CheckPass, AStopWhileTheFolderIsReadIsAStop) {
    const CheckReport r =
        CheckClips(*sonFile, 2, RegionalSettings::French(),
                   [](std::int32_t done, std::int32_t total) { return done < total; });
    EXPECT_TRUE(r.interrupted);
    // nouveau.wav and Autre_son.WAV would be here after a full pass; a stopped one leaves the list
    // empty.
    EXPECT_TRUE(r.nonCatalogues.fileNames.empty());
}

// A clip naming no author of Auteurs.db is a fault, and the clips of each author are
// counted; the authors no clip names and the pages no author is
// attached to are noted as deletable, an author on a missing page as such.
TEST(CheckPassCatalogue, AuthorsAndPagesNothingNamesAndReferencesToNothing) {
    zibtest::TempDir dir;
    Catalogue c;
    c.folders = {dir.folder(), dir.folder(), dir.folder()};
    c.Open();
    for (const char* p : {"p0", "p1"})
        ASSERT_TRUE(c.PageFile->AddRecord({p, std::string("T") + p}));
    // The first value is the index of the author's page. Pages 0 and 1 exist, so 7 leads nowhere
    // and is shown as n° 8.
    const std::pair<int, const char*> authors[] = {{0, "A0"}, {0, "A1"}, {7, "A2"}};
    for (const auto& [page, name] : authors) ASSERT_TRUE(c.AuteurFile->AddRecord({page, name}));
    // With three authors, -1 and 3 name nobody: clips 1 and 2 are at fault. The others give two
    // clips to author 0, none to author 1 and one to author 2.
    for (int author : {0, -1, 3, 2, 0}) {
        TSonRec s =
            zibtest::Son(author, "s" + std::to_string(c.SonFile->Count()) + ".wav", "Un", 2.0, 0);
        ASSERT_TRUE(c.SonFile->AddRecord(s));
    }
    c.AuteurFile->GoToRecord(1);
    const CheckReport r = CheckClips(*c.SonFile, 3, RegionalSettings::French());
    std::vector<std::int32_t> missing;
    // The sound files were never created, so the report holds other faults too; only those about
    // authors are kept.
    for (const ClipFault& d : r.faults)
        if (d.kind == FaultKind::AuthorMissing) missing.push_back(d.index);
    EXPECT_EQ(missing, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(r.clipsPerAuthor, (std::vector<std::int32_t>{2, 0, 1}));

    using K = CatalogueRecordNote::Kind;
    // Authors come before pages. A1 has a page but no clip, A2 has a clip but no page, and page 1
    // has no author since A0 and A1 are both on page 0.
    const std::vector<CatalogueRecordNote> expected = {
        {K::UnusedAuthor, 1, "A1", "Aucun son ne nomme cet auteur : il peut être supprimé"},
        {K::AuthorWithoutPage, 2, "A2", "La page n° 8 de cet auteur n'existe pas"},
        {K::UnusedPage, 1, "Tp1",
         "Aucun auteur n'est rattaché à cette page : elle peut être supprimée"},
    };
    EXPECT_EQ(CheckPagesAndAuthors(*c.PageFile, *c.AuteurFile, r.clipsPerAuthor), expected);
    EXPECT_EQ(c.AuteurFile->Current(), 1);  // cursors put back
    EXPECT_EQ(c.AuteurFile->Buffer().Description, "A1");
}

TEST(CheckPassDescription, SpacesAreJudgedWithoutTheItalicTags) {
    // Once the tags are out, "Le <i> Roi</i>" has two spaces in a row and "Le Roi <i></i>" ends
    // with one, so both are faulty. A tab at the end counts as a space, and an empty description
    // is accepted.
    const std::pair<const char*, bool> cases[] = {
        {"Le <i>Roi</i> est mort", false},
        {"Le <i> Roi</i>", true},
        {"Le Roi <i></i>", true},
        {" Le Roi", true},
        {"Le Roi\t", true},
        {"", false},
    };
    for (const auto& [d, faulty] : cases) EXPECT_EQ(DescriptionHasBadSpaces(d), faulty) << d;
}

}  // namespace

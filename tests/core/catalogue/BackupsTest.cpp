/*
 * Exercises the backups of a catalogue on real files in a temporary folder, with a pinned clock so
 * that backup names can be predicted. The first change of a run copies the three table files
 * before altering them. What has already been saved is remembered across Catalogue objects, so the
 * tests clear that memory to act as a new run. Listing, pruning and restoring then work on the
 * dated folders, whose contents are compared with those read earlier.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "CatalogueTestUtil.h"
#include "TempDir.h"
#include "core/catalogue/Backups.h"
#include "core/catalogue/Catalogue.h"

namespace fs = std::filesystem;
using namespace zib;
using zibtest::ReadFile;
using zibtest::TempDir;

namespace {

// A catalogue folder whose three files already hold records, as a previous run left them.
struct Backups : ::testing::Test {
    TempDir dir;
    // Members are initialised in declaration order, so this must stay after dir.
    std::string db = dir.folder();
    ScopedClock clock{EncodeDateTime(2024, 3, 1, 18, 5, 9)};

    Backups() {
        // An earlier test in the same process may have left its mark; clearing it gives each test
        // the same start.
        detail::OublierSauvegardesFaitesForTesting();
        {
            // The block destroys this catalogue before the backup folder is removed and before a
            // test opens the same files again.
            Catalogue c;
            c.folders = {db, db, db};
            c.Open();
            EXPECT_TRUE(c.PageFile->AddRecord({"p", "Page"}));
            EXPECT_TRUE(c.AuteurFile->AddRecord({0, "Auteur"}));
            TSonRec s = zibtest::Son(0, "a.wav", "Un", 2.0, 100);
            EXPECT_TRUE(c.SonFile->AddRecord(s));
        }
        // Filling the tables may itself have made backups; removing them lets the tests count from
        // none.
        fs::remove_all(db + kDossierSauvegardes);
        detail::OublierSauvegardesFaitesForTesting();  // a new run starts
    }
    std::string Files() const {
        return ReadFile(db + "Pages.db") + ReadFile(db + "Auteurs.db") + ReadFile(db + "Sons.db");
    }
    std::string FilesOf(const std::string& backup) const {
        const std::string d = db + kDossierSauvegardes + "/" + backup + "/";
        return ReadFile(d + "Pages.db") + ReadFile(d + "Auteurs.db") + ReadFile(d + "Sons.db");
    }
    void AddClip(Catalogue& c, const std::string& fichier) {
        TSonRec s = zibtest::Son(0, fichier, "Deux", 3.0, 100);
        // A failed ASSERT leaves this helper but not the calling test, which goes on with the
        // failure recorded.
        ASSERT_TRUE(c.SonFile->AddRecord(s));
    }
};

TEST_F(Backups, TheFirstChangeOfEachRunIsPrecededByOneBackup) {
    const std::string before = Files();
    {
        Catalogue c;
        c.folders = {db, db, db};
        c.Open();
        EXPECT_TRUE(ListerSauvegardes(db).empty());  // opening changes nothing
        AddClip(c, "b.wav");
        ASSERT_TRUE(c.AuteurFile->AddRecord({0, "Autre"}));
        ASSERT_TRUE(c.SonFile->DeleteRecord());
    }
    // Three changes over two tables share one backup, and it holds the state before the first of
    // them.
    ASSERT_EQ(ListerSauvegardes(db), std::vector<std::string>{"2024-03-01_18-05-09"});
    EXPECT_EQ(FilesOf("2024-03-01_18-05-09"), before);

    // The next run, in the same second: one more backup, named apart, listed first.
    const std::string second = Files();
    // The clock has not moved, so the new backup would take the same name; it gets the suffix _2
    // and still sorts as the more recent.
    detail::OublierSauvegardesFaitesForTesting();
    Catalogue c;
    c.folders = {db, db, db};
    c.Open();
    AddClip(c, "c.wav");
    EXPECT_EQ(ListerSauvegardes(db),
              (std::vector<std::string>{"2024-03-01_18-05-09_2", "2024-03-01_18-05-09"}));
    EXPECT_EQ(FilesOf("2024-03-01_18-05-09_2"), second);
}

TEST_F(Backups, AnEmptyCatalogueHasNothingToSave) {
    TempDir empty;
    Catalogue c;
    c.folders = {empty.folder(), empty.folder(), empty.folder()};
    c.Open();
    // The first addition finds no record to save. The second finds one clip, but belongs to the
    // same run and makes no backup either.
    AddClip(c, "a.wav");
    AddClip(c, "b.wav");
    EXPECT_FALSE(fs::exists(empty.folder() + kDossierSauvegardes));
}

TEST_F(Backups, AWriteIsRefusedWhenItsBackupCannotBeMade) {
    // A plain file under the folder's name prevents the backup folder from being created.
    zibtest::WriteFile(db + kDossierSauvegardes, "un fichier à la place du dossier");
    const std::string before = Files();
    Catalogue c;
    c.folders = {db, db, db};
    c.Open();
    TSonRec s = zibtest::Son(0, "b.wav", "Deux", 3.0, 100);
    Status st = c.SonFile->AddRecord(s);
    ASSERT_FALSE(st);
    EXPECT_NE(st.message().find("faute de sauvegarde"), std::string::npos) << st.message();
    EXPECT_EQ(Files(), before);
    // The refused record must be absent from the open table as well as from the disk.
    EXPECT_EQ(c.SonFile->Count(), 1);
}

TEST_F(Backups, OnlyTheTwentyMostRecentAreKept) {
    fs::create_directories(db + kDossierSauvegardes + "/mes notes");  // not a backup: stays
    std::vector<std::string> made;
    // Minutes 0 to 20 give 21 distinct names, one more than is kept: 18-00-00 goes, and 18-20-00
    // down to 18-01-00 remain. Direct calls are not held to one backup per run.
    for (int k = 0; k < 21; ++k) {
        ScopedClock at(EncodeDateTime(2024, 3, 1, 18, k, 0));
        std::string nom;
        ASSERT_TRUE(CreerSauvegarde(db, &nom));
        made.push_back(nom);
    }
    const std::vector<std::string> kept = ListerSauvegardes(db);
    ASSERT_EQ(kept.size(), kSauvegardesGardees);
    EXPECT_EQ(kept.front(), "2024-03-01_18-20-00");
    EXPECT_EQ(kept.back(), "2024-03-01_18-01-00");
    EXPECT_FALSE(fs::exists(db + kDossierSauvegardes + "/" + made.front()));
    EXPECT_TRUE(fs::exists(db + kDossierSauvegardes + "/mes notes"));
}

TEST_F(Backups, RestorePutsABackupBackAfterSavingTheCurrentFiles) {
    const std::string a = Files();
    std::string backupA;
    ASSERT_TRUE(CreerSauvegarde(db, &backupA));
    {
        Catalogue c;
        c.folders = {db, db, db};
        c.Open();
        AddClip(c, "b.wav");
        ASSERT_TRUE(c.PageFile->AddRecord({"q", "Autre page"}));
    }
    const std::string b = Files();
    ASSERT_NE(a, b);

    // A later time gives the backup made by the restore a name of its own, apart from backupA.
    ScopedClock later(EncodeDateTime(2024, 3, 2, 9, 0, 0));
    std::string backupB;
    // The last argument receives the name of the backup taken of the files about to be replaced,
    // which is what makes the return trip below possible.
    ASSERT_TRUE(RestaurerSauvegarde(db, backupA, &backupB));
    EXPECT_EQ(Files(), a);
    EXPECT_EQ(backupB, "2024-03-02_09-00-00");
    EXPECT_EQ(FilesOf(backupB), b);
    {  // the restored catalogue opens and reads as before
        Catalogue c;
        c.folders = {db, db, db};
        c.Open();
        EXPECT_EQ(c.SonFile->Count(), 1);
        EXPECT_EQ(c.PageFile->Count(), 1);
    }
    // And back again.
    ASSERT_TRUE(RestaurerSauvegarde(db, backupB));
    EXPECT_EQ(Files(), b);
    // The iterator does not descend into subfolders, so this looks just at the level of the table
    // files.
    for (const auto& e : fs::directory_iterator(db))  // no copy left beside the files
        EXPECT_EQ(e.path().filename().string().find(".restauration"), std::string::npos);
}

TEST_F(Backups, RestoreIsRefusedWhileAnotherProgramHoldsTheCatalogueOrForAStrangeName) {
    std::string backup;
    ASSERT_TRUE(CreerSauvegarde(db, &backup));
    Catalogue window;  // the window holds the files for writing
    window.folders = {db, db, db};
    window.Open();
    AddClip(window, "b.wav");
    // Both reference values are taken after the clip is added, so that the addition and any backup
    // it caused are already counted.
    const std::string held = Files();
    const std::size_t backups = ListerSauvegardes(db).size();

    Status st = RestaurerSauvegarde(db, backup);
    ASSERT_FALSE(st);
    EXPECT_NE(st.message().find("ouvert par un autre programme"), std::string::npos)
        << st.message();
    EXPECT_EQ(Files(), held);
    // An unchanged count shows that the refusal comes before the current files are saved.
    EXPECT_EQ(ListerSauvegardes(db).size(), backups);
    // With the files still held, the calls below could be refused for that reason instead of for
    // the name.
    window.Close();

    // A name must designate an existing backup: climbing out of the folder, an incomplete date,
    // nothing at all and the folder itself are all refused with the same message.
    for (const char* nom : {"../sauvegardes", "2024-13-01", "", "."}) {
        Status bad = RestaurerSauvegarde(db, nom);
        EXPECT_FALSE(bad) << nom;
        EXPECT_NE(bad.message().find("n'existe pas"), std::string::npos) << bad.message();
    }
}

}  // namespace

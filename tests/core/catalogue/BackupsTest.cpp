/*
 * Exercises the making, listing, rotation and restoring of backups of the three catalogue files,
 * and the recovery of a restore that was cut short. The tests work in temporary folders under a
 * frozen clock, so the names of the backups can be predicted, and compare the raw bytes of the
 * files before and after. Backups are made either by the first write of a run through Catalogue or
 * by calling CreateBackup and RestoreBackup directly. What a run has already backed up is
 * remembered across Catalogue objects, so a test that starts another run has to call
 * ForgetBackupsMadeForTesting first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "CatalogueTestUtil.h"
#include "TempDir.h"
#include "core/catalogue/Backups.h"
#include "core/catalogue/Catalogue.h"
#include "core/generation/GenerationRun.h"

namespace fs = std::filesystem;
using namespace zib;
using zibtest::ReadFile;
using zibtest::TempDir;
using zibtest::WriteFile;

namespace {

// A catalogue folder whose three files already hold records, as a previous run left them.
struct Backups : ::testing::Test {
    // The order of declaration matters: db is built from dir, and root from db, before the
    // constructor's body runs.
    TempDir dir;
    std::string db = dir.folder();
    std::string root = db + kBackupFolder + "/";
    // Time stands still for the whole test: a backup made under this clock is named
    // 2024-03-01_18-05-09. Tests that need another moment put a second ScopedClock over it.
    ScopedClock clock{EncodeDateTime(2024, 3, 1, 18, 5, 9)};

    Backups() {
        // The memory of backups made outlives a test, so whatever earlier tests left in it is
        // cleared before the first write.
        detail::ForgetBackupsMadeForTesting();
        {
            // The inner scope destroys the catalogue before the tests read or replace its files.
            Catalogue c;
            c.folders = {db, db, db};
            c.Open();
            EXPECT_TRUE(c.PageFile->AddRecord({"p", "Page"}));
            EXPECT_TRUE(c.AuteurFile->AddRecord({0, "Auteur"}));
            TSonRec s = zibtest::Son(0, "a.wav", "Un", 2.0, 100);
            EXPECT_TRUE(c.SonFile->AddRecord(s));
        }
        // Drops a backup the writes above may have caused; remove_all is content with a folder
        // that does not exist.
        fs::remove_all(root);
        detail::ForgetBackupsMadeForTesting();  // a new run starts
    }
    // The three files end to end, always in the order Pages, Auteurs, Sons. With the fixture's one
    // page and one author, the parts start at 0, 512 and 772, and InterruptedRestore cuts the
    // string at those places.
    std::string Files() const {
        return ReadFile(db + "Pages.db") + ReadFile(db + "Auteurs.db") + ReadFile(db + "Sons.db");
    }
    // Joins the files in the same order as Files(), so that the two results can be compared
    // directly.
    std::string FilesOf(const std::string& backup) const {
        const std::string d = root + backup + "/";
        return ReadFile(d + "Pages.db") + ReadFile(d + "Auteurs.db") + ReadFile(d + "Sons.db");
    }
    // Newest first, as ListBackups gives them. A failed listing marks the test as failed and
    // yields an empty list, since a failed Result has no value to read.
    std::vector<std::string> Names() const {
        Result<std::vector<std::string>> names = ListBackups(db);
        EXPECT_TRUE(names) << names.message();
        return names ? *names : std::vector<std::string>{};
    }
    // Returns void because ASSERT_TRUE needs it; a failure here leaves only this helper, and the
    // calling test goes on.
    void AddClip(Catalogue& c, const std::string& fileName) {
        TSonRec s = zibtest::Son(0, fileName, "Deux", 3.0, 100);
        ASSERT_TRUE(c.SonFile->AddRecord(s));
    }
    // A backup folder made by hand (or by an older program): the three files, no record
    // of when it was made.
    void HandMadeBackup(const std::string& name, const std::string& pages = "") {
        // An empty file is a whole number of records, zero, so a backup made with the default
        // argument still counts as complete.
        fs::create_directories(root + name);
        WriteFile(root + name + "/Pages.db", pages);
        WriteFile(root + name + "/Auteurs.db", "");
        WriteFile(root + name + "/Sons.db", "");
    }
};

TEST_F(Backups, TheFirstChangeOfEachRunIsPrecededByOneBackup) {
    const std::string before = Files();
    {
        Catalogue c;
        c.folders = {db, db, db};
        c.Open();
        EXPECT_TRUE(Names().empty());  // opening changes nothing
        AddClip(c, "b.wav");
        ASSERT_TRUE(c.AuteurFile->AddRecord({0, "Autre"}));
        // Three changes by now, in two different files, yet a single backup is expected: it
        // belongs to the run, not to the file or the write.
        ASSERT_TRUE(c.SonFile->DeleteRecord());
    }
    ASSERT_EQ(Names(), std::vector<std::string>{"2024-03-01_18-05-09"});
    EXPECT_EQ(FilesOf("2024-03-01_18-05-09"), before);
    EXPECT_EQ(ReadFile(root + "2024-03-01_18-05-09/" + kBackupInfoFile),
              "ordre 1\nfaite 2024-03-01 18:05:09\n");

    // The next run, in the same second: one more backup, named apart, listed first.
    const std::string second = Files();
    // Without this the second Catalogue would still belong to the run that has its backup, and the
    // write below would make none. As the clock has not moved, the new name collides and takes the
    // suffix _2.
    detail::ForgetBackupsMadeForTesting();
    Catalogue c;
    c.folders = {db, db, db};
    c.Open();
    AddClip(c, "c.wav");
    EXPECT_EQ(Names(), (std::vector<std::string>{"2024-03-01_18-05-09_2", "2024-03-01_18-05-09"}));
    // Holds the state between the two runs, with the first run's changes and without c.wav.
    EXPECT_EQ(FilesOf("2024-03-01_18-05-09_2"), second);
}

// The first write finds no records to save. The second finds one, but is no longer the first
// change of its run, so it makes no backup either.
TEST_F(Backups, AnEmptyCatalogueHasNothingToSave) {
    TempDir empty;
    Catalogue c;
    c.folders = {empty.folder(), empty.folder(), empty.folder()};
    c.Open();
    AddClip(c, "a.wav");
    AddClip(c, "b.wav");
    EXPECT_FALSE(fs::exists(empty.folder() + kBackupFolder));
}

TEST_F(Backups, AWriteIsRefusedWhenItsBackupCannotBeMade) {
    // A file, then a link to a folder elsewhere holding a backup-named folder, in place of
    // the backups' folder: neither is used, and nothing outside is removed.
    TempDir elsewhere;
    // Named like a very old backup, so that a rotation which followed the link would take it for
    // one to remove.
    fs::create_directories(elsewhere.folder() + "2001-01-01_00-00-00");
    WriteFile(elsewhere.folder() + "2001-01-01_00-00-00/précieux", "x");
    const struct {
        const char* what;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"a file", [&] { WriteFile(db + kBackupFolder, "un fichier"); },
         "désigne un fichier ordinaire, pas le dossier des sauvegardes"},
        {"a link", [&] { fs::create_directory_symlink(elsewhere.path(), db + kBackupFolder); },
         "est un lien symbolique"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case put there. The path has no final slash, so for a link it
        // is the link that goes and not the folder it leads to.
        fs::remove_all(db + kBackupFolder);
        c.make();
        // Makes each case a new run, whose first write must attempt a backup.
        detail::ForgetBackupsMadeForTesting();
        const std::string before = Files();
        Catalogue cat;
        cat.folders = {db, db, db};
        cat.Open();
        TSonRec s = zibtest::Son(0, "b.wav", "Deux", 3.0, 100);
        Status st = cat.SonFile->AddRecord(s);
        ASSERT_FALSE(st) << c.what;
        EXPECT_NE(st.message().find("faute de sauvegarde"), std::string::npos) << st.message();
        EXPECT_NE(st.message().find(c.reason), std::string::npos) << st.message();
        EXPECT_EQ(Files(), before);
        // The refused clip is absent from the open catalogue as well as from the disk: the count
        // is still the fixture's single record.
        EXPECT_EQ(cat.SonFile->Count(), 1);
        Result<std::vector<std::string>> listed = ListBackups(db);
        ASSERT_FALSE(listed) << c.what;
        EXPECT_NE(listed.message().find(c.reason), std::string::npos) << listed.message();
        // An explicit backup is refused in the same way as the one a write asks for.
        EXPECT_FALSE(CreateBackup(db));
    }
    EXPECT_EQ(ReadFile(elsewhere.folder() + "2001-01-01_00-00-00/précieux"), "x");
}

TEST_F(Backups, TheTwentyNewestAndTheNewestOfEachOfTheLastThirtyDaysAreKept) {
    fs::create_directories(root + "mes notes");  // not a backup: stays
    // One backup a day for 40 days up to yesterday, then a burst of 25 today.
    const TDateTime today = EncodeDate(2024, 3, 1);
    for (int k = 40; k >= 1; --k) {
        // A TDateTime counts days, so the added half puts each backup at noon: k = 40 gives
        // 2024-01-21_12-00-00 and k = 1 gives 2024-02-29_12-00-00.
        ScopedClock at(today - k + 0.5);
        ASSERT_TRUE(CreateBackup(db));
    }
    std::vector<std::string> burst;
    for (int k = 0; k < 25; ++k) {
        // Minutes turned into a fraction of a day: the burst runs from 10:00 for k = 0 to 10:24
        // for k = 24, one name a minute.
        ScopedClock at(today + (10 * 60 + k) / 1440.0);
        std::string name;
        ASSERT_TRUE(CreateBackup(db, &name));
        burst.push_back(name);
    }
    // Of the 65 made, 49 remain. Today is one of the thirty days, but its newest backup is already
    // among the twenty, so the daily rule adds only 29.
    const std::vector<std::string> kept = Names();
    // The burst's 20 newest, then one for each of the 29 days before today.
    ASSERT_EQ(kept.size(), 20u + 29u);
    // The burst was collected oldest first and the list is newest first, hence the reverse
    // iterators.
    EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.begin() + 20),
              std::vector<std::string>(burst.rbegin(), burst.rbegin() + 20));
    EXPECT_EQ(kept[20], "2024-02-29_12-00-00");
    EXPECT_EQ(kept.back(), "2024-02-01_12-00-00");  // 29 days before today
    // 31 January is 30 days before 1 March in this leap year, one day outside the window.
    EXPECT_FALSE(fs::exists(root + "2024-01-31_12-00-00"));
    // The burst's first five, 0 to 4, exceed the twenty; index 4, made at 10:04, is the newest of
    // those removed.
    EXPECT_FALSE(fs::exists(root + burst[4]));
    EXPECT_TRUE(fs::exists(root + "mes notes"));
}

TEST_F(Backups, BackupsAreOrderedByTheirMakingNotByTheirNames) {
    // Twenty backups from a clock once ahead (or copied from another machine), some made
    // by hand, some recording a making time in the future.
    for (int k = 0; k < 10; ++k) HandMadeBackup("2030-01-" + std::to_string(10 + k) + "_00-00-00");
    // These go through CreateBackup and so record their making, in 2031; the ten made by hand
    // above have only their names.
    for (int k = 0; k < 10; ++k) {
        ScopedClock ahead(EncodeDateTime(2031, 5, 1 + k, 0, 0, 0));
        ASSERT_TRUE(CreateBackup(db));
    }
    // Exactly twenty: the limit is reached but not passed, so no backup has been removed yet.
    ASSERT_EQ(Names().size(), 20u);

    // The change of today is backed up, kept, and listed first.
    const std::string before = Files();
    // The write below makes the twenty-first backup. Its date is the earliest of all, so an order
    // by date or by name would put it last and remove it at once.
    Catalogue c;
    c.folders = {db, db, db};
    c.Open();
    AddClip(c, "b.wav");
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.front(), "2024-03-01_18-05-09");
    EXPECT_EQ(FilesOf("2024-03-01_18-05-09"), before);
    // What went is the oldest of those made by hand (all made the same second here: by name).
    EXPECT_EQ(names.back(), "2030-01-11_00-00-00");
    // Backups without a record of their making rank behind those that have one, and among
    // themselves by name, so this one is last of the twenty-one.
    EXPECT_FALSE(fs::exists(root + "2030-01-10_00-00-00"));
    EXPECT_EQ(names[1], "2031-05-10_00-00-00");  // the last made before today's
}

TEST_F(Backups, RestorePutsABackupBackAfterSavingTheCurrentFiles) {
    const std::string a = Files();
    std::string backupA;
    ASSERT_TRUE(CreateBackup(db, &backupA));
    {
        // The catalogue must be gone before the restore, which is refused while the files are held
        // for writing.
        Catalogue c;
        c.folders = {db, db, db};
        c.Open();
        AddClip(c, "b.wav");
        ASSERT_TRUE(c.PageFile->AddRecord({"q", "Autre page"}));
    }
    const std::string b = Files();
    // If the two states were equal, the comparisons after the restore would prove nothing.
    ASSERT_NE(a, b);

    ScopedClock later(EncodeDateTime(2024, 3, 2, 9, 0, 0));
    std::string backupB;
    // The third argument receives the name of the backup made of the current files just before
    // they are replaced; that backup is what makes the restore reversible.
    ASSERT_TRUE(RestoreBackup(db, backupA, &backupB));
    EXPECT_EQ(Files(), a);
    EXPECT_EQ(backupB, "2024-03-02_09-00-00");
    EXPECT_EQ(FilesOf(backupB), b);
    {  // the restored catalogue opens and reads as before
        Catalogue c;
        c.folders = {db, db, db};
        c.Open();
        EXPECT_EQ(c.SonFile->Count(), 1);
        EXPECT_EQ(c.PageFile->Count(), 1);
        // A restore that ran to its end leaves nothing for the next opening to finish, hence no
        // notice.
        EXPECT_EQ(c.RestoreNotice(), "");
    }
    // And back again.
    ASSERT_TRUE(RestoreBackup(db, backupB));
    EXPECT_EQ(Files(), b);
    for (const auto& e : fs::directory_iterator(db)) {  // no copy nor journal left behind
        EXPECT_EQ(e.path().filename().string().find(".restauration"), std::string::npos);
        EXPECT_NE(e.path().filename().string(), kRestoreJournal);
    }
}

TEST_F(Backups, ARestoreKeepsTheBackupItNamedAndTheOneItMade) {
    for (int k = 0; k < 20; ++k) HandMadeBackup("2030-01-" + std::to_string(10 + k) + "_00-00-00");
    // The lowest name of the twenty-one, so the rotation's first choice for removal. The restore
    // adds a backup of its own, which makes 22, and still has to spare this one while it is being
    // read. The 512 bytes are recognisable once they are in place.
    HandMadeBackup("2027-01-04_00-18-42", std::string(512, 'P'));
    const std::string current = Files();
    std::string before;
    ASSERT_TRUE(RestoreBackup(db, "2027-01-04_00-18-42", &before));
    EXPECT_EQ(before, "2024-03-01_18-05-09");
    EXPECT_EQ(FilesOf(before), current);  // the replaced catalogue is where the message says
    EXPECT_EQ(ReadFile(db + "Pages.db"), std::string(512, 'P'));
    EXPECT_TRUE(fs::exists(root + "2027-01-04_00-18-42"));
    EXPECT_EQ(Names().front(), before);
}

TEST_F(Backups, RestoreRefusesWhatIsNoWholeBackupEachWithItsReason) {
    TempDir elsewhere;
    // A complete set of files, so that the last case can only be refused for being reached through
    // a link.
    fs::create_directories(elsewhere.folder() + "dehors");
    WriteFile(elsewhere.folder() + "dehors/Pages.db", "");
    WriteFile(elsewhere.folder() + "dehors/Auteurs.db", "");
    WriteFile(elsewhere.folder() + "dehors/Sons.db", "");
    const std::string b = "2024-02-01_00-00-00";
    const struct {
        const char* what;
        // The folder is passed with its final slash, so file names can be appended to it. Each
        // function damages one thing in a backup that is otherwise whole.
        std::function<void(const std::string& folder)> spoil;
        const char* reason;
    } cases[] = {
        {"part of a record",
         [](const std::string& f) { WriteFile(f + "Auteurs.db", std::string(7, 'a')); },
         "« Auteurs.db » n'y est pas fait d'enregistrements entiers (7 octets, alors qu'un "
         "enregistrement en fait 260)"},
        {"a named pipe",
         [](const std::string& f) {
             // The regular file has to go first, as mkfifo fails on an existing path. Opening a
             // pipe for reading would block until a writer came, so a check that opened it would
             // hang the test.
             fs::remove(f + "Sons.db");
             ASSERT_EQ(::mkfifo((f + "Sons.db").c_str(), 0644), 0);
         },
         "« Sons.db » y est un tube nommé, pas un fichier"},
        {"a folder",
         [](const std::string& f) {
             fs::remove(f + "Sons.db");
             fs::create_directory(f + "Sons.db");
         },
         "« Sons.db » y est un dossier, pas un fichier"},
        {"a link",
         [](const std::string& f) {
             // Followed, this link would read as an empty file, which is valid content for a
             // backup; the refusal must come from the link itself.
             fs::remove(f + "Sons.db");
             fs::create_symlink("/dev/null", f + "Sons.db");
         },
         "« Sons.db » y est un lien symbolique, pas un fichier"},
        {"missing", [](const std::string& f) { fs::remove(f + "Pages.db"); },
         "est incomplète : « Pages.db » manque"},
        {"a link out of the backups",
         [&](const std::string& f) {
             // The final slash is cut off because the link has to be created under the folder's
             // own name.
             fs::remove_all(f);
             fs::create_directory_symlink(elsewhere.folder() + "dehors", f.substr(0, f.size() - 1));
         },
         "est un lien symbolique, pas une sauvegarde du programme"},
    };
    const std::string current = Files();
    for (const auto& c : cases) {
        fs::remove_all(root + b);
        HandMadeBackup(b);
        c.spoil(root + b + "/");
        // Counted after the damage: in the last case the link is not listed, so the number to
        // compare with is already 0.
        const std::size_t backups = fs::exists(root) ? Names().size() : 0;
        Status st = RestoreBackup(db, b);
        ASSERT_FALSE(st) << c.what;
        EXPECT_NE(st.message().find(c.reason), std::string::npos) << c.what << ": " << st.message();
        EXPECT_EQ(Files(), current) << c.what;
        EXPECT_EQ(Names().size(), backups) << c.what;  // not even the backup of the files
    }
    // The link of the last case is no backup: not listed, and left as it is by a rotation.
    EXPECT_TRUE(Names().empty());
    ASSERT_TRUE(CreateBackup(db));
    EXPECT_EQ(Names().size(), 1u);
    EXPECT_TRUE(fs::is_symlink(root + b));
    EXPECT_TRUE(fs::exists(elsewhere.folder() + "dehors/Pages.db"));
}

TEST_F(Backups, RestoreIsRefusedWhileAnotherProgramHoldsTheCatalogueOrForAStrangeName) {
    std::string backup;
    ASSERT_TRUE(CreateBackup(db, &backup));
    Catalogue window;  // the window holds the files for writing
    window.folders = {db, db, db};
    window.Open();
    AddClip(window, "b.wav");
    // Taken after the write, which changes the files and may have made a backup of its own; the
    // refused restore must alter neither figure.
    const std::string held = Files();
    const std::size_t backups = Names().size();

    Status st = RestoreBackup(db, backup);
    ASSERT_FALSE(st);
    EXPECT_NE(st.message().find("ouvert par un autre programme"), std::string::npos)
        << st.message();
    EXPECT_EQ(Files(), held);
    EXPECT_EQ(Names().size(), backups);
    // The refusal comes before the restore has written its journal, so the next opening has
    // nothing to recover.
    EXPECT_FALSE(fs::exists(db + kRestoreJournal));
    // Once the files are released, the refusals below can only be due to the names.
    window.Close();

    // Joined to the backups' folder, the empty name and "." lead to that folder itself, which
    // exists; they are reported as missing all the same.
    for (const char* name : {"../sauvegardes", "2024-13-01", "", "."}) {
        Status bad = RestoreBackup(db, name);
        EXPECT_FALSE(bad) << name;
        EXPECT_NE(bad.message().find("n'existe pas"), std::string::npos) << bad.message();
    }
}

// What a restore stopped half-way leaves: the journal (complete or not) and the copies made
// beside the files, some of them renamed into place already.
struct InterruptedRestore : Backups {
    std::string backup = "2024-02-01_00-00-00";
    std::string restored = std::string(512, 'P');
    // Runs after the constructor of Backups, which empties the backups' folder; made any earlier,
    // these two would be lost.
    InterruptedRestore() {
        HandMadeBackup(backup, restored);
        HandMadeBackup("2024-03-01_18-05-09");  // the files it replaced
    }
    // Rebuilds the state on disk at a chosen point of a restore. Leave(true, 1), for example,
    // gives a finished journal, a Pages.db already replaced, and the copies of the two other files
    // still waiting.
    void Leave(bool complete, int renamed) {
        WriteFile(db + "Pages.db.restauration", restored);
        WriteFile(db + "Auteurs.db.restauration", "");
        WriteFile(db + "Sons.db.restauration", "");
        std::string journal = "sauvegarde " + backup + "\n";
        // The sizes are those of the copies written above, 512, 0 and 0. A journal without these
        // lines, or without the closing "fin", is one whose restore had not begun to replace
        // files.
        if (complete)
            journal += "avant 2024-03-01_18-05-09\nPages.db 512\nAuteurs.db 0\nSons.db 0\nfin\n";
        WriteFile(db + kRestoreJournal, journal);
        const char* files[] = {"Pages.db", "Auteurs.db", "Sons.db"};
        // A rename replaces the catalogue's file and removes the copy in one step, so with a
        // complete journal a missing copy means a file already in place.
        for (int k = 0; k < renamed; ++k)
            fs::rename(db + files[k] + ".restauration", db + files[k]);
    }
    // True while a copy or the journal remains; a recovery has to clear them all, whether it
    // finished the restore or undid it.
    bool LeftBehind() const {
        for (const char* f :
             {"Pages.db.restauration", "Auteurs.db.restauration", "Sons.db.restauration"})
            if (fs::exists(db + f)) return true;
        return fs::exists(db + kRestoreJournal);
    }
};

TEST_F(InterruptedRestore, TheNextOpeningFinishesOrUndoesItAndSaysSo) {
    const std::string current = Files();
    const std::string after = restored;  // Auteurs.db and Sons.db of the backup are empty
    const struct {
        bool complete;
        int renamed;
        std::string files;
        const char* notice;
    } cases[] = {
        {false, 0, current,
         "(sauvegarde « 2024-02-01_00-00-00 ») avait été interrompue avant "
         "de remplacer les fichiers : elle a été annulée"},
        {true, 0, after,
         "elle a été terminée. Le catalogue est celui de la sauvegarde « "
         "2024-02-01_00-00-00 » ; les fichiers qu'elle a remplacés sont dans la "
         "sauvegarde « 2024-03-01_18-05-09 »."},
        {true, 1, after, "elle a été terminée"},
        {true, 2, after, "elle a été terminée"},
        {true, 3, after, "elle a été terminée"},
    };
    for (const auto& c : cases) {
        // The previous case may have replaced the files, so the original contents are cut back out
        // of the joined string: 512 bytes of pages, 260 of authors, then the sounds.
        WriteFile(db + "Pages.db", current.substr(0, 512));
        WriteFile(db + "Auteurs.db", current.substr(512, 260));
        WriteFile(db + "Sons.db", current.substr(772));
        ASSERT_EQ(Files(), current);
        Leave(c.complete, c.renamed);
        Catalogue cat;
        cat.folders = {db, db, db};
        cat.Open();
        // Open has done the recovery by itself; no separate call is needed.
        EXPECT_FALSE(cat.RestoreUnfinished());
        EXPECT_NE(cat.RestoreNotice().find(c.notice), std::string::npos)
            << c.renamed << ": " << cat.RestoreNotice();
        EXPECT_EQ(Files(), c.files) << c.renamed;
        EXPECT_FALSE(LeftBehind()) << c.renamed;
        cat.Close();
        cat.Open();  // told once
        EXPECT_EQ(cat.RestoreNotice(), "");
    }
}

TEST_F(InterruptedRestore, ACopyChangedSinceStopsEverythingUntilMended) {
    Leave(true, 1);
    // The journal gives this copy 0 bytes and it now has 7. Pages.db is already replaced, so the
    // restore can be neither completed from the copies nor dropped without leaving a mixed
    // catalogue.
    WriteFile(db + "Sons.db.restauration", "changé");
    Catalogue cat(Access::ReadOnly);
    cat.folders = {db, db, dir.folder() + "html/"};
    cat.Open();
    ASSERT_TRUE(cat.RestoreUnfinished());
    EXPECT_NE(cat.RestoreNotice().find("n'est plus celle que la restauration a faite"),
              std::string::npos)
        << cat.RestoreNotice();
    EXPECT_TRUE(fs::exists(db + kRestoreJournal));  // tried again at the next opening
    // The generation refuses a catalogue that may mix two.
    GenerationRun run(nullptr);
    const GenerationResult r =
        run.Run(cat, RegionalSettings::French(), SiteSettings{}, "01/03/2024");
    EXPECT_EQ(r.outcome, GenerationResult::Outcome::CatalogueUnavailable);
    // The generation passes on the catalogue's own notice, word for word, as its error.
    EXPECT_EQ(r.error, cat.RestoreNotice());
    // Another restore is refused as well while this one is pending, even of the same backup.
    EXPECT_FALSE(RestoreBackup(db, backup));
}

}  // namespace

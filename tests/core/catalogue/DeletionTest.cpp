#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "CatalogueTestUtil.h"
#include "RecordFiles.h"
#include "TempDir.h"
#include "core/catalogue/Backups.h"
#include "core/catalogue/Deletion.h"

namespace fs = std::filesystem;
using namespace zib;
using zibtest::ReadAll;
using zibtest::ReadFile;
using zibtest::TempDir;

namespace {

// Four pages, four authors and five clips. Page p1 and author A1 are used by nothing;
// the last page (p3) and the last author (A3) are used, so that deleting p1 or A1 moves
// a record that others name.
//   pages:   p0 (A0, A2), p1 (-), p2 (A1), p3 (A3)
//   authors: A0 (c0, c4), A1 (-), A2 (c2), A3 (c1, c3)
struct Deletion : ::testing::Test {
    TempDir dir;
    std::string db = dir.folder();
    Catalogue c;

    Deletion() {
        detail::ForgetBackupsMadeForTesting();
        c.folders = {db, db, db};
        c.Open();
        for (const char* p : {"p0", "p1", "p2", "p3"})
            EXPECT_TRUE(c.PageFile->AddRecord({p, std::string("Page ") + p}));
        const std::pair<int, const char*> authors[] = {{0, "A0"}, {2, "A1"}, {0, "A2"}, {3, "A3"}};
        for (const auto& [page, name] : authors) EXPECT_TRUE(c.AuteurFile->AddRecord({page, name}));
        const int clips[] = {0, 3, 2, 3, 0};
        for (int k = 0; k < 5; ++k) {
            TSonRec s = zibtest::Son(clips[k], "c" + std::to_string(k) + ".wav", "Son", 2.0, 10);
            EXPECT_TRUE(c.SonFile->AddRecord(s));
        }
        c.Close();
        fs::remove_all(db + kBackupFolder);
        detail::ForgetBackupsMadeForTesting();  // a new run
        c.Open();
    }
    std::string Files() const {
        return ReadFile(db + "Pages.db") + ReadFile(db + "Auteurs.db") + ReadFile(db + "Sons.db");
    }
};

// What the catalogue says, independent of record places: each clip's author's name and
// each author's page title.
struct Meaning {
    std::map<std::string, std::string> authorOfClip;
    std::map<std::string, std::string> pageOfAuthor;
    bool dangling = false;  // a reference names no record
};

Meaning MeaningOf(const std::string& db) {
    Meaning m;
    const auto pages = ReadAll<CPageFile>(db + "Pages.db");
    const auto authors = ReadAll<CAuteurFile>(db + "Auteurs.db");
    const auto clips = ReadAll<CSonFile>(db + "Sons.db", db);
    for (const TAuteurRec& a : authors) {
        if (a.Page < 0 || a.Page >= static_cast<int>(pages.size()))
            m.dangling = true;
        else
            m.pageOfAuthor[a.Description] = pages[static_cast<std::size_t>(a.Page)].Titre;
    }
    for (const TSonRec& s : clips) {
        if (s.Auteur < 0 || s.Auteur >= static_cast<int>(authors.size()))
            m.dangling = true;
        else
            m.authorOfClip[s.Fichier] = authors[static_cast<std::size_t>(s.Auteur)].Description;
    }
    return m;
}

TEST_F(Deletion, ARecordOthersReferToIsNotDeletedAndTheRefusalCountsThem) {
    const std::string before = Files();
    const struct {
        bool page;
        int index;
        int references;
        const char* refusal;
    } cases[] = {
        {false, 0, 2,
         "L'auteur « A0 » ne peut pas être supprimé : 2 sons le nomment. Rattachez-les à un autre "
         "auteur ou supprimez-les d'abord."},
        {false, 2, 1,
         "L'auteur « A2 » ne peut pas être supprimé : 1 son le nomme. Rattachez-le à un autre "
         "auteur ou supprimez-le d'abord."},
        {true, 0, 2,
         "La page « Page p0 » ne peut pas être supprimée : 2 auteurs y sont rattachés. "
         "Rattachez-les à une autre page ou supprimez-les d'abord."},
        {true, 3, 1,
         "La page « Page p3 » ne peut pas être supprimée : 1 auteur y est rattaché. Rattachez-le "
         "à une autre page ou supprimez-le d'abord."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.refusal);
        EXPECT_EQ(k.page ? AuthorsOfPage(c, k.index) : SonsDeLAuteur(c, k.index), k.references);
        const Status st = k.page ? SupprimerPage(c, k.index) : SupprimerAuteur(c, k.index);
        EXPECT_FALSE(st);
        EXPECT_EQ(st.message(), k.refusal);
    }
    EXPECT_EQ(Files(), before);
    const auto backups = ListBackups(db);
    ASSERT_TRUE(backups);
    EXPECT_TRUE(backups->empty());  // nothing was written, nothing backed up
}

TEST_F(Deletion, TheLastAuthorMovesIntoTheFreedSlotAndItsClipsFollowIt) {
    const Meaning before = MeaningOf(db);
    const std::string files = Files();
    ASSERT_TRUE(SupprimerAuteur(c, 1));

    const auto authors = ReadAll<CAuteurFile>(db + "Auteurs.db");
    ASSERT_EQ(authors.size(), 3u);
    EXPECT_EQ(authors[1], (TAuteurRec{3, "A3"}));
    std::vector<int> clipAuthors;
    for (const TSonRec& s : ReadAll<CSonFile>(db + "Sons.db", db)) clipAuthors.push_back(s.Auteur);
    EXPECT_EQ(clipAuthors, (std::vector<int>{0, 1, 2, 1, 0}));
    const Meaning after = MeaningOf(db);
    EXPECT_FALSE(after.dangling);
    EXPECT_EQ(after.authorOfClip, before.authorOfClip);
    // The dialog's cursor stands on the slot, holding the author moved, as after a clip's
    // deletion.
    EXPECT_EQ(c.AuteurFile->Current(), 1);
    EXPECT_EQ(c.AuteurFile->Buffer().Description, "A3");
    EXPECT_EQ(c.AuteurFile->Count(), 3);

    // The backup was taken before the first write: it holds the catalogue as it was.
    const auto backups = ListBackups(db);
    ASSERT_TRUE(backups);
    ASSERT_EQ(backups->size(), 1u);
    const std::string b = db + kBackupFolder + "/" + (*backups)[0] + "/";
    EXPECT_EQ(ReadFile(b + "Pages.db") + ReadFile(b + "Auteurs.db") + ReadFile(b + "Sons.db"),
              files);
}

TEST_F(Deletion, APageMovedTakesItsAuthorsAlongAndTheLastRecordIsSimplyDropped) {
    const Meaning before = MeaningOf(db);
    ASSERT_TRUE(SupprimerPage(c, 1));  // p3 moves into slot 1; A3 follows it
    auto pages = ReadAll<CPageFile>(db + "Pages.db");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1].Emplacement, "p3");
    EXPECT_EQ(ReadAll<CAuteurFile>(db + "Auteurs.db")[3], (TAuteurRec{1, "A3"}));
    const Meaning after = MeaningOf(db);
    EXPECT_FALSE(after.dangling);
    EXPECT_EQ(after.pageOfAuthor, before.pageOfAuthor);

    // The last author and then the last page, once nothing names them: no record moves,
    // and the cursor stands one past the new last record.
    ASSERT_TRUE(SupprimerAuteur(c, 1));                  // A1 (not last): A3 moves to 1
    for (int k = c.SonFile->Count() - 1; k >= 0; --k) {  // only the clips of A0 stay
        c.SonFile->GoToRecord(k);
        if (c.SonFile->Buffer().Auteur != 0) {
            ASSERT_TRUE(c.SonFile->DeleteRecord());
        }
    }
    ASSERT_EQ(SonsDeLAuteur(c, 2), 0);
    ASSERT_TRUE(SupprimerAuteur(c, 2));  // A2, the last author now
    EXPECT_EQ(c.AuteurFile->Count(), 2);
    EXPECT_EQ(c.AuteurFile->Current(), 2);
    EXPECT_EQ(c.AuteurFile->Buffer().Description, "A2");
    ASSERT_EQ(AuthorsOfPage(c, 2), 0);  // p2 lost its author A1
    ASSERT_TRUE(SupprimerPage(c, 2));
    pages = ReadAll<CPageFile>(db + "Pages.db");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].Emplacement, "p3");
    EXPECT_FALSE(MeaningOf(db).dangling);
    EXPECT_EQ(fs::file_size(db + "Pages.db"), 2 * TPageRec::kSize);
}

TEST_F(Deletion, AnIndexOutsideTheFileIsRefused) {
    for (int index : {-1, 4}) {
        EXPECT_EQ(SupprimerAuteur(c, index).message(),
                  "L'auteur n° " + std::to_string(index + 1) + " n'existe pas.");
        EXPECT_EQ(SupprimerPage(c, index).message(),
                  "La page n° " + std::to_string(index + 1) + " n'existe pas.");
    }
}

// The process is ended right after the k-th write that reaches the disk, for every k:
// whatever the moment, no author, page or clip is lost and no reference names nothing.
int gWritesLeft = 0;

TEST_F(Deletion, AStopAfterAnyWriteLosesNothingAndLeavesNoDanglingReference) {
    const Meaning before = MeaningOf(db);
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE("stopped after write " + std::to_string(k));
        const std::string pages = ReadFile(db + "Pages.db"), authors = ReadFile(db + "Auteurs.db"),
                          clips = ReadFile(db + "Sons.db");
        c.Close();
        pid_t pid = ::fork();
        if (pid == 0) {
            gWritesLeft = k;
            detail::SetAfterWriteHookForTesting([] {
                if (--gWritesLeft == 0) ::_exit(0);
            });
            Catalogue child;
            child.folders = {db, db, db};
            child.Open();
            const bool page = k % 2 == 0;  // both deletions, in turn
            (void)(page ? SupprimerPage(child, 1) : SupprimerAuteur(child, 1));
            ::_exit(3);  // every write done
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        const Meaning after = MeaningOf(db);
        EXPECT_FALSE(after.dangling);
        EXPECT_EQ(after.authorOfClip, before.authorOfClip);
        for (const auto& [author, page] : before.pageOfAuthor) {
            if (k % 2 == 1 && author == "A1") continue;  // the author being deleted
            ASSERT_TRUE(after.pageOfAuthor.count(author)) << author;
            EXPECT_EQ(after.pageOfAuthor.at(author), page) << author;
        }
        // Back to the start for the next stop.
        zibtest::WriteFile(db + "Pages.db", pages);
        zibtest::WriteFile(db + "Auteurs.db", authors);
        zibtest::WriteFile(db + "Sons.db", clips);
        c.Open();
    }
}

// A write that fails half-way is reported, and says in what state it left the catalogue.
TEST_F(Deletion, AFailureBetweenTheStepsIsReportedWithWhatItLeft) {
    static std::string clips;
    clips = db + "Sons.db";
    detail::SetAfterWriteHookForTesting([] { fs::remove(clips); });  // after the author's move
    const Status st = SupprimerAuteur(c, 1);
    detail::SetAfterWriteHookForTesting(nullptr);
    EXPECT_FALSE(st);
    EXPECT_NE(st.message().find("La suppression s'est arrêtée en chemin ; rien n'est perdu : "
                                "l'enregistrement n° 4 figure aussi à la place n° 2."),
              std::string::npos)
        << st.message();
    EXPECT_EQ(c.AuteurFile->Count(), 4);  // not shortened: A3 stands in both places
}

}  // namespace

// The run as a whole: the publication date, the refusals before anything is written,
// files that cannot be written, long texts and the way each file is replaced.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SiteFixture.h"
#include "core/generation/LinkCheck.h"
#include "core/generation/PublicationRecord.h"

using namespace zib;
using zibtest::SiteFixture;

namespace {

struct Small : SiteFixture {
    ScopedClock clock{EncodeDateTime(1997, 12, 15, 10, 30, 0)};
    Small() {
        Page("p", "P");
        Page("q", "Q");
        Auteur(0, "A");
        Son(0, "a.wav", "a", EncodeDate(1997, 12, 1), 20000000);
    }
};

}  // namespace

TEST(Run, BlankDateBecomesToday) {
    Small s;
    GenerationResult r = s.Run(" \t ");
    ASSERT_TRUE(r.AllWritten());
    EXPECT_TRUE(r.dateTextFilled);
    EXPECT_EQ(r.dateText, "15/12/1997");
    EXPECT_EQ(s.run.DateLimite, EncodeDate(1997, 12, 15));
}

TEST(Run, DateWithATimeKeepsIt) {
    Small s;
    GenerationResult r = s.Run("02/12/1997 08:15");
    ASSERT_TRUE(r.AllWritten());
    EXPECT_FALSE(r.dateTextFilled);
    EXPECT_EQ(r.dateText, "02/12/1997 08:15");
    EXPECT_EQ(s.run.DateLimite, EncodeDateTime(1997, 12, 2, 8, 15, 0));
}

TEST(Run, RefusalsLeaveEveryFileAsItWas) {
    struct Case {
        const char* what;
        std::string date;
        int authors;
        GenerationResult::Outcome outcome;
        std::string error;
    };
    const Case cases[] = {
        {"a date that cannot be read", "32/12/1997", 1, GenerationResult::Outcome::BadDate,
         "'32/12/1997' n'est pas une date et heure correcte"},
        {"more authors than the tables hold", "01/12/1997", 122,
         GenerationResult::Outcome::TooManyAuthors,
         "Constantes mal dimensionnées : le catalogue compte 122 auteurs, la génération n'en "
         "accepte que 121."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SiteFixture s;
        s.Page("p", "P");
        for (int i = 0; i < c.authors; ++i) s.Auteur(0, "A" + std::to_string(i));
        zibtest::WriteFile(s.html + "index.html", "ancien");
        s.run.DateLimite = 1234.0;
        GenerationResult r = s.Run(c.date);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.Message(), c.error);
        EXPECT_FALSE(r.AllWritten());
        EXPECT_EQ(s.HtmlFiles(), std::vector<std::string>{"index.html"});
        EXPECT_EQ(s.Html("index.html"), "ancien");
        EXPECT_TRUE(s.progress.empty());
        if (c.outcome == GenerationResult::Outcome::BadDate) {
            EXPECT_EQ(s.run.DateLimite, 1234.0);
        }
    }
}

TEST(Run, ExactlyMaxAuteursAuthorsIsAccepted) {
    SiteFixture s;
    s.Page("p", "P");
    for (int i = 0; i < 121; ++i) s.Auteur(0, "A" + std::to_string(i));
    s.Son(120, "z.wav", "Le dernier", EncodeDate(1997, 12, 1), 10);
    ASSERT_TRUE(s.Run("01/01/1990").AllWritten());
    EXPECT_NE(s.Html("p.html").find("Le dernier"), std::string::npos);
}

TEST(Run, CatalogueThatCannotBeOpenedIsRefused) {
    zibtest::TempDir dir;
    Catalogue catalogue(Access::ReadOnly);
    catalogue.folders = {dir.folder() + "absent/", dir.folder(), dir.folder()};
    catalogue.Open();
    GenerationRun run;
    GenerationResult r =
        run.Run(catalogue, RegionalSettings::French(), SiteSettings{}, "01/12/1997");
    EXPECT_EQ(r.outcome, GenerationResult::Outcome::CatalogueUnavailable);
    EXPECT_NE(r.error.find("Sons.db"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Run, FileThatCannotBeWrittenIsReportedAndTheOthersAreWritten) {
    Small s;
    // A folder stands where q.html goes: it cannot be replaced by a file.
    std::filesystem::create_directory(s.html + "q.html");
    GenerationResult r = s.Run("01/12/1997");
    EXPECT_EQ(r.outcome, GenerationResult::Outcome::Completed);
    EXPECT_FALSE(r.AllWritten());
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].path, s.html + "q.html");
    EXPECT_FALSE(r.failures[0].reason.empty());
    // The index's link to it is then a missing file.
    EXPECT_EQ(r.missingFiles, (std::vector<MissingLink>{{"q.html", "index.html"}}));
    EXPECT_EQ(r.Message(), "Génération terminée, mais ce fichier n'a pas pu être écrit :\n" +
                               s.html + "q.html : " + r.failures[0].reason +
                               "\n\nAttention, ce fichier cité par les pages manque au site :\n"
                               "q.html (cité par index.html)");
    for (const char* name :
         {"macros", ".zibulons-publication", "p.html", "p-old.html", "q-old.html", "index.html",
          "nouveautes.html", "nouveautes.xml", "vieilleries.html"})
        EXPECT_TRUE(std::filesystem::is_regular_file(s.html + name)) << name;
    // No temporary file is left behind: the nine above, info.html and encouragements.html.
    EXPECT_EQ(s.HtmlFiles().size(), 11u);
}

TEST(Run, ArchiveKeepsTheBlocksOfAnOldPageThatCannotBeWritten) {
    // The archive page takes each author's block of old clips from the author's old page
    // as written; where that page could not be written, the block is made again.
    Small s;
    s.Auteur(1, "B");
    s.Son(1, "b.wav", "b \xC3\xA9t\xC3\xA9", EncodeDate(1997, 11, 20), 20000000);
    ASSERT_TRUE(s.Run("01/12/1997").AllWritten());
    const std::string archive = s.Html("vieilleries.html");
    ASSERT_NE(archive.find("b &#233;t&#233;<br>"), std::string::npos);
    ASSERT_NE(archive.find("\r\na<br>"), std::string::npos);

    std::filesystem::remove(s.html + "p-old.html");
    std::filesystem::create_directory(s.html + "p-old.html");
    GenerationResult r = s.Run("01/12/1997");
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].path, s.html + "p-old.html");
    EXPECT_EQ(s.Html("vieilleries.html"), archive);
}

TEST(Run, ManyPagesWithoutAuthorsKeepNoFileOpen) {
    // The archive page reads its blocks back from the old pages' files, which stay open
    // until the index is written: only those of pages with authors, or a catalogue of many
    // pages would run out of descriptors.
    Small s;
    for (int k = 0; k < 300; ++k) s.Page("vide" + std::to_string(k), "Vide");
    auto openFds = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    };
    const std::size_t beforeName = openFds();
    std::size_t during = 0;
    GenerationRun run([&](const std::string& step) {
        if (step == "Génération de l'index") during = openFds();
    });
    GenerationResult r =
        run.Run(s.catalogue, RegionalSettings::French(), zibtest::TestSite(), "01/12/1997");
    EXPECT_TRUE(r.AllWritten()) << r.Message();
    ASSERT_GT(during, 0u);
    // The old page of "p" (the one with an author), the lock file, the catalogue's
    // read-ahead and the like: a handful, not one per page.
    EXPECT_LT(during, beforeName + 16);
    EXPECT_NE(s.Html("vieilleries.html").find("\r\na<br>"), std::string::npos);
}

TEST(Run, MissingHtmlFolderListsEveryFile) {
    Small s;
    std::filesystem::remove_all(s.html);
    GenerationResult r = s.Run("01/12/1997");
    std::vector<std::string> names;
    for (const auto& f : r.failures) names.push_back(f.path.substr(s.html.size()));
    // The record of the publication comes last: a run stopped before it leaves no new
    // record beside pages that were not written.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "macros", "p-old.html", "q-old.html", "p.html", "q.html",
                         "nouveautes.html", "nouveautes.xml", "vieilleries.html", "index.html",
                         "images/", "info.html", "encouragements.html", ".zibulons-publication"}));
    EXPECT_NE(r.Message().find("ces 13 fichiers n'ont pas pu être écrits"), std::string::npos);
}

// The record of the publication replaces the upload script of older versions; when the new
// record cannot be written, the one of an earlier run is not left to describe the new pages.
TEST(Run, RecordOfThePublicationThatCannotBeWrittenTakesTheOldOneAway) {
    {
        SCOPED_TRACE("the script of an older version goes");
        Small s;
        zibtest::WriteFile(s.html + "upload.lftp", "ancien script");
        GenerationResult r = s.Run("01/12/1997");
        ASSERT_TRUE(r.AllWritten()) << r.Message();
        EXPECT_FALSE(s.Exists("upload.lftp"));
        Result<PublicationRecord> record = ReadPublicationRecord(s.html);
        ASSERT_TRUE(record) << record.message();
        EXPECT_EQ(record->htmlFolder, s.html);
        EXPECT_EQ(record->catalogue.size(), 3u);
        EXPECT_TRUE(std::find(record->siteFiles.begin(), record->siteFiles.end(), "index.html") !=
                    record->siteFiles.end());
    }
    {
        SCOPED_TRACE("the record cannot replace what stands there");
        Small s;
        std::filesystem::create_directories(s.html + ".zibulons-publication/x");
        GenerationResult r = s.Run("01/12/1997");
        ASSERT_EQ(r.failures.size(), 1u) << r.Message();
        EXPECT_EQ(r.failures[0].path, s.html + ".zibulons-publication");
        EXPECT_NE(r.failures[0].reason.find("l'ancien enregistrement n'a pas pu être supprimé"),
                  std::string::npos)
            << r.failures[0].reason;
        EXPECT_TRUE(s.Exists("index.html"));
    }
}

// Two generations into one HTML folder: the second is refused before it writes anything,
// and the temporary files it finds may be the first one's, so it leaves them.
TEST(Run, SecondGenerationIntoTheSameFolderIsRefused) {
    Small s;
    zibtest::WriteFile(s.html + "index.html", "ancien");
    zibtest::WriteFile(s.html + ".zibulons-999999-3.tmp", "en cours");
    // The other generation's hold: the same lock file through another open file description.
    const int other = ::open((s.html + kGenerationLockName).c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    GenerationResult r = s.Run("01/12/1997");
    EXPECT_EQ(r.outcome, GenerationResult::Outcome::FolderBusy);
    EXPECT_EQ(r.Message(), "Une autre génération écrit déjà dans le dossier « " + s.html +
                               " » : rien n'a été écrit. Attendez qu'elle se termine, puis "
                               "relancez la génération.");
    EXPECT_FALSE(r.AllWritten());
    EXPECT_EQ(s.HtmlFiles(), (std::vector<std::string>{".zibulons-999999-3.tmp",
                                                       ".zibulons-generation.lock", "index.html"}));
    EXPECT_EQ(s.Html("index.html"), "ancien");
    ::close(other);

    // Once the other one ends, a run goes through and leaves no lock file behind.
    ASSERT_TRUE(s.Run("01/12/1997").AllWritten());
    EXPECT_FALSE(s.Exists(kGenerationLockName));
    // A lock file left by a stopped run holds nothing.
    zibtest::WriteFile(s.html + kGenerationLockName, "");
    ASSERT_TRUE(s.Run("01/12/1997").AllWritten());
}

// The temporary files of a run that was stopped are removed by the next run in the folder;
// files that only look alike are left alone.
TEST(Run, LeftoverTemporaryFilesAreRemoved) {
    Small s;
    const std::vector<std::string> leftovers = {".zibulons-4242-0.tmp", ".zibulons-1-17.tmp"};
    const std::vector<std::string> others = {".zibulons-.tmp",     ".zibulons-12.tmp",
                                             ".zibulons-1-2x.tmp", "a.zibulons-1-2.tmp",
                                             ".zibulons-1-2.tmp~", ".zibulons--2.tmp"};
    for (const auto& name : leftovers) zibtest::WriteFile(s.html + name, "reste");
    for (const auto& name : others) zibtest::WriteFile(s.html + name, "autre");
    std::filesystem::create_directory(s.html + ".zibulons-7-7.tmp");
    ASSERT_TRUE(s.Run("01/12/1997").AllWritten());
    for (const auto& name : leftovers) EXPECT_FALSE(s.Exists(name)) << name;
    for (const auto& name : others) EXPECT_TRUE(s.Exists(name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(s.html + ".zibulons-7-7.tmp"));
}

TEST(Run, PageNameThatLeavesTheHtmlFolderIsNotWritten) {
    Small s;
    s.Page("../dehors", "Dehors");
    GenerationResult r = s.Run("01/12/1997");
    EXPECT_TRUE(r.failures.empty());
    EXPECT_FALSE(r.AllWritten());
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0],
              "Page n° 3 (« ../dehors ») : L'emplacement ne doit pas contenir de "
              "« / » : il désigne un fichier du dossier, pas un chemin. Ses "
              "fichiers ne sont pas écrits.");
    EXPECT_FALSE(std::filesystem::exists(s.dir.folder() + "dehors.html"));
    EXPECT_FALSE(std::filesystem::exists(s.dir.folder() + "dehors-old.html"));
}

TEST(Run, AssembledTextsAreNotCut) {
    SiteFixture s;
    ScopedClock clock(EncodeDate(1997, 12, 15));
    const std::string stem(240, 'e');
    const std::string title(255, 't');
    const std::string description(250, 'd');
    const std::string fileName(250, 'f');
    s.Page(stem, title);
    s.Auteur(0, description);
    s.Son(0, fileName, "Son", EncodeDate(1997, 12, 10), 1000);
    s.Son(0, "vieux.wav", "Vieux", EncodeDate(1997, 1, 1), 20000000);
    ASSERT_TRUE(s.Run("01/12/1997").AllWritten());
    EXPECT_NE(s.Html(stem + "-old.html")
                  .find("<title>Les zibulons de l'Info - " + title + " - Vieilleries</title>"),
              std::string::npos);
    const std::string current = s.Html(stem + ".html");
    EXPECT_NE(current.find("<td width=85%><a href=\"sons/" + fileName + "\">Son</a></td>\r\n"),
              std::string::npos);
    EXPECT_NE(
        current.find("<td width=90%><strong>" + description + "</strong></td><td align=center"),
        std::string::npos);
    const std::string index = s.Html("index.html");
    EXPECT_NE(
        index.find("<a href=\"" + stem + ".html\">" + title + "</a></strong> <font size=-2>["),
        std::string::npos);
    EXPECT_NE(index.find("<a href=\"" + stem + "-old.html\">Vieilleries</a>"), std::string::npos);
}

TEST(Run, LongMacroLineAndLongAddressesAreNotCut) {
    SiteFixture s;
    const std::string fileName(255, 'f');
    s.Page("p", "P");
    s.Auteur(0, "A");
    s.Son(0, fileName, "Son", EncodeDate(1997, 12, 10), 20000000);
    SiteSettings site = zibtest::TestSite();
    site.otherSites[1] = "http://" + std::string(200, 'w') + ".example.net/";
    ASSERT_TRUE(s.RunWith(site, "01/12/1997").AllWritten());
    EXPECT_NE(s.Html("macros").find("\r\n   rm " + fileName + "\r\n"), std::string::npos);
    EXPECT_NE(
        s.Html("index.html")
            .find("<a href=\"" + site.otherSites[1] + "\">" + site.otherSites[1] + "</a></p>"),
        std::string::npos);
}

// The run as a whole: the publication date, the refusals before anything is written,
// files that cannot be written, long texts and the way each file is replaced.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "SiteFixture.h"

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
    auto run = s.MakeRun();
    GenerationResult r = run->Run(" \t ");
    ASSERT_TRUE(r.AllWritten());
    EXPECT_TRUE(r.dateTextFilled);
    EXPECT_EQ(r.dateText, "15/12/1997");
    EXPECT_EQ(run->DateLimite, EncodeDate(1997, 12, 15));
}

TEST(Run, DateWithATimeKeepsIt) {
    Small s;
    auto run = s.MakeRun();
    GenerationResult r = run->Run("02/12/1997 08:15");
    ASSERT_TRUE(r.AllWritten());
    EXPECT_FALSE(r.dateTextFilled);
    EXPECT_EQ(r.dateText, "02/12/1997 08:15");
    EXPECT_EQ(run->DateLimite, EncodeDateTime(1997, 12, 2, 8, 15, 0));
}

TEST(Run, RefusalsLeaveEveryFileAsItWas) {
    struct Case {
        const char* what;
        std::string date;
        int auteurs;
        GenerationResult::Outcome outcome;
        std::string error;
    };
    const Case cases[] = {
        {"a date that cannot be read", "32/12/1997", 1, GenerationResult::Outcome::BadDate,
         "'32/12/1997' n'est pas une date et heure correcte"},
        {"more authors than the tables hold", "01/12/1997", 122,
         GenerationResult::Outcome::TooManyAuthors, "Constantes mal dimensionnées"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SiteFixture s;
        s.Page("p", "P");
        for (int i = 0; i < c.auteurs; ++i) s.Auteur(0, "A" + std::to_string(i));
        zibtest::WriteFile(s.html + "index.html", "ancien");
        auto run = s.MakeRun();
        run->DateLimite = 1234.0;
        GenerationResult r = run->Run(c.date);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.Message(), c.error);
        EXPECT_FALSE(r.AllWritten());
        EXPECT_EQ(s.HtmlFiles(), std::vector<std::string>{"index.html"});
        EXPECT_EQ(s.Html("index.html"), "ancien");
        EXPECT_TRUE(s.progress.empty());
        if (c.outcome == GenerationResult::Outcome::BadDate) {
            EXPECT_EQ(run->DateLimite, 1234.0);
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
    GenerationRun run(catalogue, RegionalSettings::French(), SiteSettings{});
    GenerationResult r = run.Run("01/12/1997");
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
    for (const char* name : {"macros", "upload.lftp", "p.html", "p-old.html", "q-old.html",
                             "index.html", "nouveautes.html", "vieilleries.html"})
        EXPECT_TRUE(std::filesystem::is_regular_file(s.html + name)) << name;
    // No temporary file is left behind: the eight above, info.html and encouragements.html.
    EXPECT_EQ(s.HtmlFiles().size(), 10u);
}

TEST(Run, MissingHtmlFolderListsEveryFile) {
    Small s;
    std::filesystem::remove_all(s.html);
    GenerationResult r = s.Run("01/12/1997");
    std::vector<std::string> names;
    for (const auto& f : r.failures) names.push_back(f.path.substr(s.html.size()));
    EXPECT_EQ(names, (std::vector<std::string>{"macros", "upload.lftp", "p-old.html", "q-old.html",
                                               "p.html", "q.html", "nouveautes.html",
                                               "vieilleries.html", "index.html", "images/",
                                               "info.html", "encouragements.html"}));
    EXPECT_NE(r.Message().find("ces 12 fichiers n'ont pas pu être écrits"), std::string::npos);
}

TEST(Run, PageNameThatLeavesTheHtmlFolderIsNotWritten) {
    Small s;
    s.Page("../dehors", "Dehors");
    GenerationResult r = s.Run("01/12/1997");
    ASSERT_EQ(r.failures.size(), 2u);
    EXPECT_EQ(r.failures[0].path, s.html + "../dehors-old.html");
    EXPECT_EQ(r.failures[1].path, s.html + "../dehors.html");
    EXPECT_FALSE(std::filesystem::exists(s.dir.folder() + "dehors.html"));
    EXPECT_FALSE(std::filesystem::exists(s.dir.folder() + "dehors-old.html"));
}

TEST(Run, AssembledTextsAreNotCut) {
    SiteFixture s;
    ScopedClock clock(EncodeDate(1997, 12, 15));
    const std::string emplacement(240, 'e');
    const std::string titre(255, 't');
    const std::string description(250, 'd');
    const std::string fichier(250, 'f');
    s.Page(emplacement, titre);
    s.Auteur(0, description);
    s.Son(0, fichier, "Son", EncodeDate(1997, 12, 10), 1000);
    s.Son(0, "vieux.wav", "Vieux", EncodeDate(1997, 1, 1), 20000000);
    ASSERT_TRUE(s.Run("01/12/1997").AllWritten());
    EXPECT_NE(s.Html(emplacement + "-old.html")
                  .find("<title>Les zibulons de l'Info - " + titre + " - Vieilleries</title>"),
              std::string::npos);
    const std::string current = s.Html(emplacement + ".html");
    EXPECT_NE(current.find("<td width=85%><a href=\"sons/" + fichier + "\">Son</a></td>\r\n"),
              std::string::npos);
    EXPECT_NE(
        current.find("<td width=90%><strong>" + description + "</strong></td><td align=center"),
        std::string::npos);
    const std::string index = s.Html("index.html");
    EXPECT_NE(index.find("<a href=\"" + emplacement + ".html\">" + titre +
                         "</a></strong> <font size=-2>["),
              std::string::npos);
    EXPECT_NE(index.find("<a href=\"" + emplacement + "-old.html\">Vieilleries</a>"),
              std::string::npos);
}

TEST(Run, LongMacroLineAndLongAddressesAreNotCut) {
    SiteFixture s;
    const std::string fichier(255, 'f');
    s.Page("p", "P");
    s.Auteur(0, "A");
    s.Son(0, fichier, "Son", EncodeDate(1997, 12, 10), 20000000);
    SiteSettings site = zibtest::TestSite();
    site.otherSites[1] = "http://" + std::string(200, 'w') + ".example.net/";
    ASSERT_TRUE(s.MakeRun(site)->Run("01/12/1997").AllWritten());
    EXPECT_NE(s.Html("macros").find("\r\n   rm " + fichier + "\r\n"), std::string::npos);
    EXPECT_NE(
        s.Html("index.html")
            .find("<a href=\"" + site.otherSites[1] + "\">" + site.otherSites[1] + "</a></p>"),
        std::string::npos);
}

TEST(OutputFile, ReplacesTheTargetOnlyWhenComplete) {
    zibtest::TempDir dir;
    zibtest::WriteFile(dir.file("page.html"), "ancien");
    {
        OutputFile out(dir.folder(), "page.html");
        out.Line("nouveau");
        // Given up before Commit (the run was interrupted): the old file stays.
    }
    EXPECT_EQ(zibtest::ReadFile(dir.file("page.html")), "ancien");
    {
        OutputFile out(dir.folder(), "page.html");
        // More than one block, so that part of the text is already in the temporary file.
        const std::string line(1000, 'x');
        for (int k = 0; k < 600; ++k) out.Line(line);
        EXPECT_EQ(zibtest::ReadFile(dir.file("page.html")), "ancien");
        std::string reason;
        ASSERT_TRUE(out.Commit(reason)) << reason;
    }
    EXPECT_EQ(zibtest::ReadFile(dir.file("page.html")).size(), 600u * 1002u);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"page.html"});
}

TEST(OutputFile, NewFileIsReadableByOthers) {
    zibtest::TempDir dir;
    const mode_t old = ::umask(022);
    {
        OutputFile out(dir.folder(), "index.html");
        out.Line("x");
        std::string reason;
        ASSERT_TRUE(out.Commit(reason));
    }
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("index.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

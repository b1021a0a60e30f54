// A catalogue that came from elsewhere: records that break the catalogue's rules are left
// out of every generated file and reported by name; links are percent-encoded; pages whose
// files collide are reported instead of overwriting each other.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "OneProcessor.h"
#include "SiteFixture.h"
#include "SlowedReader.h"
#include "WavFiles.h"
#include "core/generation/PublicationRecord.h"

using namespace zib;
using zibtest::SiteFixture;

namespace {

// The names of the clips a record of the publication lists, in its order.
std::vector<std::string> PublishedNames(const PublicationRecord& record) {
    std::vector<std::string> names;
    for (const PublicationRecord::Clip& clip : record.clips) names.push_back(clip.name);
    return names;
}

struct Hostile : SiteFixture {
    ScopedClock clock{EncodeDateTime(1997, 12, 15, 10, 30, 0)};
    const double day = EncodeDate(1997, 12, 10);

    static TSonRec Rec(std::string fileName, std::string description, double date, int size) {
        TSonRec r;
        r.Auteur = 0;
        r.Fichier = std::move(fileName);
        r.Description = std::move(description);
        r.DateAjout = date;
        r.Taille = size;
        return r;
    }
};

}  // namespace

TEST(CatalogueRules, ClipsWithoutADescriptionAreListedAsTheOthers) {
    // Sons.db from elsewhere may hold empty descriptions, even none but empty ones: the
    // ordering then has no description bytes at all to move; the second author, without
    // old clips, has an empty block of them.
    Hostile s;
    s.Page("p", "P");
    s.Auteur(0, "A");
    s.Auteur(0, "Sans sons anciens");
    s.WriteSons({
        Hostile::Rec("neuf.wav", "", s.day, 1000),
        Hostile::Rec("vieux.wav", "", EncodeDate(1990, 1, 1), 20000000),
    });
    GenerationResult r = s.Run("01/12/1997");
    EXPECT_EQ(r.outcome, GenerationResult::Outcome::Completed);
    EXPECT_TRUE(r.failures.empty()) << r.Message();
    EXPECT_TRUE(r.problems.empty()) << r.Message();
    EXPECT_NE(s.Html("p.html").find("<a href=\"sons/neuf.wav\"></a>"), std::string::npos);
    EXPECT_NE(s.Html("p-old.html").find("<br>"), std::string::npos);
    EXPECT_EQ(s.Html("p-old.html").find("vieux"), std::string::npos);
}

TEST(CatalogueRules, HostileClipsAreLeftOutOfEveryFileAndReportedByName) {
    Hostile s;
    s.Page("p", "P");
    s.Auteur(0, "A");
    // An old clip that is not published, so that macros and the script remove it.
    s.WriteSons({
        Hostile::Rec("bon.wav", "Bon", s.day, 1000),
        Hostile::Rec("../../secret.txt", "Dehors", s.day, 1000),
        Hostile::Rec("/etc/passwd", "Absolu", s.day, 1000),
        Hostile::Rec("x.wav\nrm -rf /", "Saut", s.day, 1000),
        Hostile::Rec("..", "Parent", s.day, 1000),
        Hostile::Rec("desc.wav", "Une\tdescription", s.day, 1000),
        Hostile::Rec("ancien.wav", "Ancien", -1e300, 20000000),
        Hostile::Rec("nan.wav", "NaN", std::numeric_limits<double>::quiet_NaN(), 1000),
        Hostile::Rec("moins.wav", "Moins", s.day, -20000000),
        Hostile::Rec("vieux.wav", "Vieux", EncodeDate(1990, 1, 1), 20000000),
    });
    GenerationResult r = s.Run("01/12/1997");
    EXPECT_EQ(r.outcome, GenerationResult::Outcome::Completed);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_FALSE(r.AllWritten());
    ASSERT_EQ(r.problems.size(), 8u) << r.Message();
    EXPECT_EQ(r.problems[0].rfind("Son n° 2 (« ../../secret.txt ») : Le nom de fichier ne doit pas "
                                  "contenir de « / »",
                                  0),
              0u);
    EXPECT_EQ(r.problems[2].rfind("Son n° 4 (« x.wav^Jrm -rf / ») : ", 0), 0u);
    EXPECT_EQ(r.problems[5].rfind("Son n° 7 (« ancien.wav ») : La date d'ajout", 0), 0u);
    EXPECT_EQ(r.problems[7],
              "Son n° 9 (« moins.wav ») : La taille du fichier est négative "
              "(-20000000).");
    EXPECT_NE(r.Message().find("Génération terminée\nCes 8 éléments du catalogue ont été "
                               "écartés :\nSon n° 2"),
              std::string::npos);

    // Only the two good clips reach the pages and the scripts.
    const std::string page = s.Html("p.html") + s.Html("p-old.html") + s.Html("nouveautes.html") +
                             s.Html("vieilleries.html");
    EXPECT_NE(page.find("<a href=\"sons/bon.wav\">Bon</a>"), std::string::npos);
    EXPECT_NE(page.find("Vieux<br>"), std::string::npos);
    for (const char* absent :
         {"secret", "passwd", "Saut", "Parent", "description", "Ancien", "NaN", "Moins"})
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
    EXPECT_EQ(s.Html("macros"),
              zibtest::Crlf({"macro .open.kiro", "   lcd", "   lcd private/kiro/sons",
                             "   cd /sons", "   rm vieux.wav", "   put *.wav", "   lcd ..",
                             "   cd ..", "   put *.html", "end"}));
    Result<PublicationRecord> record = ParsePublicationRecord(s.Html(kPublicationRecordName));
    ASSERT_TRUE(record) << record.message();
    EXPECT_EQ(PublishedNames(*record), std::vector<std::string>{"bon.wav"});
    EXPECT_EQ(record->leftOut, r.problems);
    // The index counts what is published, never a negative size.
    EXPECT_NE(
        s.Html("index.html").find(" fichiers dont 1 disponibles,<br>soit 0ko, soit 0 minutes"),
        std::string::npos);
}

using zibtest::Readers;
using zibtest::SlowedReader;

TEST(CatalogueRules, LargeCatalogueKeepsFileOrderOfClipsAndReports) {
    // Enough clips for Sons.db to be read by several threads at once, block by block: the
    // clips, their texts and the reports must come out in file order across the blocks,
    // whichever reader took each, as one reader gives them.
    for (const Readers readers : zibtest::kReaders) {
        SCOPED_TRACE(zibtest::ReadersName(readers));
        const SlowedReader slowed(readers);
        Hostile s;
        s.Page("p", "P");
        s.Auteur(0, "A");
        constexpr int kSons = 10000;
        const std::vector<int> bad = {
            1, kSons / 2 - 1, kSons / 2, kSons - 1500, kSons - 1000, kSons - 500, kSons - 2};
        std::vector<TSonRec> records;
        for (int k = 0; k < kSons; ++k) {
            const bool hostile = std::find(bad.begin(), bad.end(), k) != bad.end();
            // One clip a day, oldest first; long descriptions on some, to shift the texts.
            records.push_back(Hostile::Rec((hostile ? "x/" : "s") + std::to_string(k) + ".wav",
                                           "S" + std::to_string(k) + std::string(k % 7 * 30, 'e'),
                                           EncodeDate(1980, 1, 1) + k, 2000000));
        }
        s.WriteSons(records);
        GenerationResult r = s.Run("01/12/1997");
        ASSERT_EQ(r.problems.size(), bad.size()) << r.Message();
        for (std::size_t b = 0; b < bad.size(); ++b)
            EXPECT_EQ(r.problems[b].rfind("Son n° " + std::to_string(bad[b] + 1) + " (« x/", 0), 0u)
                << r.problems[b];

        Result<PublicationRecord> record = ParsePublicationRecord(s.Html(kPublicationRecordName));
        ASSERT_TRUE(record) << record.message();
        // The newest four fit in the budget, newest first.
        EXPECT_EQ(PublishedNames(*record),
                  (std::vector<std::string>{"s9999.wav", "s9997.wav", "s9996.wav", "s9995.wav"}));
        std::vector<std::string> removed;
        std::string macros = zibtest::Crlf(
            {"macro .open.kiro", "   lcd", "   lcd private/kiro/sons", "   cd /sons"});
        for (int k = 0; k <= kSons - 6; ++k) {
            if (std::find(bad.begin(), bad.end(), k) != bad.end()) continue;
            removed.push_back("s" + std::to_string(k) + ".wav");
            macros += "   rm " + removed.back() + "\r\n";
        }
        macros += zibtest::Crlf({"   put *.wav", "   lcd ..", "   cd ..", "   put *.html", "end"});
        EXPECT_EQ(s.Html("macros"), macros);
        // The old page lists the descriptions newest first, each with its own text.
        const std::string old = s.Html("p-old.html");
        const std::size_t a = old.find("S9994" + std::string(9994 % 7 * 30, 'e') + "<br>");
        const std::size_t b = old.find("S5001" + std::string(5001 % 7 * 30, 'e') + "<br>");
        const std::size_t c = old.find("S4998" + std::string(4998 % 7 * 30, 'e') + "<br>");
        ASSERT_NE(a, std::string::npos);
        ASSERT_NE(b, std::string::npos);
        ASSERT_NE(c, std::string::npos);
        EXPECT_LT(a, b);
        EXPECT_LT(b, c);
        EXPECT_EQ(old.find("S4999"), std::string::npos);
        // The archive page shows the author's block of old clips as the old page does.
        const std::string block = old.substr(old.find("<p>&nbsp;</p>"), 4000);
        EXPECT_NE(s.Html("vieilleries.html").find(block), std::string::npos);
    }
}

TEST(CatalogueRules, LargeCatalogueOfEqualDatesKeepsFileOrder) {
    // Enough clips for the reading and the ordering to be shared by the run's threads (up to
    // eight slices where the processors allow), with only three dates among them and five
    // authors taking turns: the clips of one date must stay in file order (reversed where
    // the lists go oldest first) across the blocks and slices of the file and across the
    // slices of the list in date order.
    for (const Readers readers : zibtest::kReaders) {
        SCOPED_TRACE(zibtest::ReadersName(readers));
        const SlowedReader slowed(readers);
        Hostile s;
        s.Page("p", "P");
        for (int a = 0; a < 5; ++a) s.Auteur(0, "A" + std::to_string(a));
        constexpr int kSons = 40000;
        std::vector<TSonRec> records;
        for (int k = 0; k < kSons; ++k) {
            // Times of day that make the dates differ in most of their bits: the sort takes
            // several passes.
            const double date = EncodeDate(1990, 1, 1) + k % 3 + (k % 3 + 1) * 0.2345678901;
            TSonRec r = Hostile::Rec("s" + std::to_string(k) + ".wav",
                                     "S" + std::to_string(k) + ".", date, 2000000);
            r.Auteur = k % 5;
            records.push_back(r);
        }
        s.WriteSons(records);
        GenerationResult r = s.Run("01/12/1997");
        ASSERT_TRUE(r.AllWritten()) << r.Message();

        // The newest day does not fit in the budget: nothing is published, and every clip is
        // removed oldest first, the clips of one date last in the file first.
        std::vector<std::string> removed;
        for (int date = 0; date < 3; ++date)
            for (int k = kSons - 1; k >= 0; --k)
                if (k % 3 == date) removed.push_back("s" + std::to_string(k) + ".wav");
        Result<PublicationRecord> record = ParsePublicationRecord(s.Html(kPublicationRecordName));
        ASSERT_TRUE(record) << record.message();
        EXPECT_TRUE(record->clips.empty());
        std::string removals;
        for (const std::string& name : removed) removals += "   rm " + name + "\r\n";
        EXPECT_NE(s.Html("macros").find(removals), std::string::npos);
        // The author's old page: newest first, the clips of one date in file order.
        const std::string old = s.Html("p-old.html");
        std::size_t from = 0;
        for (int date = 2; date >= 0; --date)
            for (int k = 0; k < kSons; ++k) {
                if (k % 3 != date || k % 5 != 2) continue;
                const std::size_t at = old.find("\nS" + std::to_string(k) + ".<br>", from);
                ASSERT_NE(at, std::string::npos) << "clip " << k;
                from = at;
            }
    }
}

TEST(CatalogueRules, LargeCatalogueWrittenByThreadsAtOnceGivesWhatOneThreadGives) {
    // Enough clips for the run's threads to share the reading, the ordering and the files,
    // each file written by whichever thread is free: the site, the failures in the order
    // the files come, the missing links each with the first page that names it, and the
    // index's totals (real durations from three pages) must be those of a run held to one
    // processor, which has no helper and writes one file after the other.
    Hostile s;
    for (const char* page : {"p", "q", "r"}) s.Page(page, page);
    for (int a = 0; a < 3; ++a) s.Auteur(a, "Auteur " + std::to_string(a));
    std::vector<TSonRec> records;
    for (int k = 0; k < 10000; ++k) {
        TSonRec r = Hostile::Rec("v" + std::to_string(k) + ".wav", "Vieux " + std::to_string(k),
                                 EncodeDate(1980, 1, 1) + k / 4, 5000000);
        r.Auteur = k % 3;
        if (k == 9) r.Description += " <img src=\"manque-vieux.gif\">";  // page p
        if (k == 14) r.Description += " <img src=\"manque-r.gif\">";     // page r
        records.push_back(r);
    }
    for (int k = 0; k < 6; ++k) {  // new and published, two per page, with real durations
        const std::string name = "n" + std::to_string(k) + ".wav";
        zibtest::WriteWav(s.wav + name, 44100, 16, 2, 0.1 + 0.37 * k);
        TSonRec r = Hostile::Rec(name, "Neuf " + std::to_string(k), s.day - k * 0.01, 100000);
        r.Auteur = k % 3;
        if (k == 0) r.Description += " <img src=\"manque-neuf.gif\">";  // p.html, the news
        records.push_back(r);
    }
    s.WriteSons(records);
    // Three files that cannot take their names: an old page, a current page and the archive.
    auto obstacles = [&] {
        for (const char* name : {"r-old.html", "q.html", "vieilleries.html"})
            std::filesystem::create_directories(s.html + name);
    };
    auto site = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(s.html))
            if (e.is_regular_file())
                files[e.path().filename().string()] = s.Html(e.path().filename());
        return files;
    };
    obstacles();
    const GenerationResult whole = s.Run("01/12/1997");
    const auto pages = site();

    std::vector<std::string> failed;
    for (const GenerationFailure& f : whole.failures)
        failed.push_back(f.path.substr(s.html.size()));
    EXPECT_EQ(failed, (std::vector<std::string>{"r-old.html", "q.html", "vieilleries.html"}));
    std::vector<std::string> missing;
    for (const MissingLink& m : whole.missingFiles) missing.push_back(m.target + " " + m.page);
    // The index names the three files that could not be written.
    EXPECT_EQ(missing,
              (std::vector<std::string>{"manque-neuf.gif p.html", "manque-r.gif r-old.html",
                                        "manque-vieux.gif p-old.html", "q.html index.html",
                                        "r-old.html index.html", "vieilleries.html index.html"}));
    EXPECT_EQ(whole.clipsPublished, 6);
    EXPECT_NE(pages.at("index.html").find("dont 6 disponibles"), std::string::npos);

    std::filesystem::remove_all(s.html);
    std::filesystem::create_directories(s.html);
    obstacles();
    const GenerationResult alone = [&] {
        const zibtest::OneProcessor one;
        return s.Run("01/12/1997");
    }();
    EXPECT_EQ(site(), pages);
    EXPECT_EQ(alone.failures.size(), whole.failures.size());
    for (std::size_t k = 0; k < alone.failures.size() && k < whole.failures.size(); ++k)
        EXPECT_EQ(alone.failures[k], whole.failures[k]);
    EXPECT_EQ(alone.missingFiles, whole.missingFiles);
    EXPECT_EQ(alone.problems, whole.problems);
}

TEST(CatalogueRules, LinksArePercentEncodedAndTextsPassThrough) {
    Hostile s;
    s.Page("les pages & co", "Titre <i>x</i>");
    s.Page("simple", "Simple");
    s.Auteur(0, "A");
    s.Son(0, "x.wav\" onmouseover=\"alert(1)", "<i>Desc</i> & co", s.day, 1000);
    s.Son(0, "été #1 100%.wav", "Accents", s.day, 1000);
    ASSERT_TRUE(s.Run("01/12/1997").AllWritten());
    const std::string page = s.Html("les pages & co.html");
    EXPECT_NE(page.find("<a href=\"sons/x.wav%22%20onmouseover%3D%22alert%281%29\"><i>Desc</i> & "
                        "co</a>"),
              std::string::npos);
    EXPECT_NE(page.find("<a href=\"sons/%C3%A9t%C3%A9%20%231%20100%25.wav\">Accents</a>"),
              std::string::npos);
    EXPECT_EQ(page.find("onmouseover=\""), std::string::npos);
    const std::string index = s.Html("index.html");
    EXPECT_NE(index.find("<a href=\"les%20pages%20%26%20co.html\">Titre <i>x</i></a>"),
              std::string::npos);
    EXPECT_NE(index.find("<a href=\"les%20pages%20%26%20co-old.html\">Vieilleries</a>"),
              std::string::npos);
    EXPECT_NE(index.find("<a href=\"simple.html\">Simple</a>"), std::string::npos);
}

TEST(CatalogueRules, CollidingPagesKeepTheFirstAndReportTheOthers) {
    Hostile s;
    s.Page("x", "Première");
    s.Page("index", "Index");
    s.Page("x-old", "Collision avec x");
    s.Page("x", "Double");
    s.Page("nouveautes", "N");
    s.Page("vieilleries", "V");
    s.Page("a\nb", "Saut");
    s.Page("y", "Y");
    s.Auteur(0, "A");
    s.Son(0, "a.wav", "a", s.day, 1000);
    GenerationResult r = s.Run("01/12/1997");
    EXPECT_TRUE(r.failures.empty());
    ASSERT_EQ(r.problems.size(), 6u) << r.Message();
    EXPECT_EQ(r.problems[0],
              "Page n° 2 (« index ») : le fichier « index.html » est déjà celui de "
              "l'index du site. Ses fichiers ne sont pas écrits.");
    EXPECT_EQ(r.problems[1],
              "Page n° 3 (« x-old ») : le fichier « x-old.html » est déjà celui de "
              "la page n° 1 (« x »). Ses fichiers ne sont pas écrits.");
    EXPECT_EQ(r.problems[2].rfind("Page n° 4 (« x ») : le fichier « x.html »", 0), 0u);
    EXPECT_EQ(r.problems[5].rfind("Page n° 7 (« a^Jb ») : L'emplacement contient un caractère", 0),
              0u);
    EXPECT_EQ(s.HtmlFiles(),
              (std::vector<std::string>{kPublicationRecordName, "encouragements.html", "index.html",
                                        "info.html", "macros", "nouveautes.html", "nouveautes.xml",
                                        "vieilleries.html", "x-old.html", "x.html", "y-old.html",
                                        "y.html"}));
    // The first page keeps its files, the index and news keep theirs.
    EXPECT_NE(s.Html("x.html").find("<title>Les zibulons de l'Info - Premi&#232;re</title>"),
              std::string::npos);
    EXPECT_EQ(s.Html("index.html").rfind("<html><head><title>Les zibulons de l'Info</title>", 0),
              0u);
    EXPECT_EQ(s.Html("index.html").find("Collision"), std::string::npos);
}

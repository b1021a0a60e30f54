// The disk selection: which clips stay published, the cut date, and what the macro file
// and the pages make of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>

#include "SiteFixture.h"
#include "core/generation/PublicationRecord.h"
#include "core/util/HelperThread.h"

using namespace zib;
using zibtest::Crlf;
using zibtest::SiteFixture;

namespace {

struct Clip {
    TDateTime date;
    int size;
};

// One page "p", one author, the clips "c0.wav", "c1.wav"... in the order given.
struct OneAuthor : SiteFixture {
    ScopedClock clock{EncodeDate(2000, 1, 1)};
    explicit OneAuthor(const std::vector<Clip>& clips) {
        Page("p", "P");
        Auteur(0, "Auteur");
        for (std::size_t k = 0; k < clips.size(); ++k)
            Son(0, "c" + std::to_string(k) + ".wav", "clip " + std::to_string(k), clips[k].date,
                clips[k].size);
    }
    GenerationResult Run() { return SiteFixture::Run("01/01/1999"); }
    std::string RemovalLines() const {
        std::string macros = Html("macros");
        std::string out;
        for (std::size_t at = macros.find("   rm "); at != std::string::npos;
             at = macros.find("   rm ", at + 1))
            out += macros.substr(at + 6, macros.find('\r', at) - at - 6) + " ";
        return out;
    }
};

// A moment in December 1997. Without an hour it is midnight, the same value as a cut date on that
// day, which the boundary cases rely on.
TDateTime Dec(int day, int hour = 0) { return EncodeDateTime(1997, 12, day, hour, 0, 0); }

}  // namespace

TEST(Selection, WorkedExample) {
    // A 10/12 14:00, B 08/12 18:00, C 08/12 09:00, D 05/12: the walk takes A, B and C and
    // stops at 10 000 000 bytes; C's day and everything before it is not published.
    OneAuthor s(
        {{Dec(10, 14), 4000000}, {Dec(8, 18), 4000000}, {Dec(8, 9), 2000000}, {Dec(5), 1000000}});
    ASSERT_TRUE(s.Run().AllWritten());
    EXPECT_EQ(s.run.DateCoupure, EncodeDate(1997, 12, 9));
    EXPECT_EQ(s.RemovalLines(), "c3.wav c2.wav c1.wav ");
    const std::string current = s.Html("p.html");
    EXPECT_NE(current.find("sons/c0.wav"), std::string::npos);
    EXPECT_EQ(current.find("clip 1"), std::string::npos);
    EXPECT_NE(s.Html("p-old.html").find("clip 1<br>\r\nclip 2<br>\r\nclip 3<br>\r\n"),
              std::string::npos);
}

TEST(Selection, BudgetBoundariesAndTheCutDate) {
    struct Case {
        const char* what;
        std::vector<Clip> clips;
        TDateTime cutDate;
        const char* removed;
    };
    const Case cases[] = {
        {"9 909 043 bytes so far: the next clip is still taken",
         {{Dec(10), 9909043}, {Dec(9), 1}, {Dec(8), 1}},
         Dec(10),
         "c2.wav c1.wav "},
        {"9 909 044 bytes so far: the walk stops",
         {{Dec(10), 9909044}, {Dec(9), 1}, {Dec(8), 1}},
         Dec(11),
         "c2.wav c1.wav c0.wav "},
        {"a newest clip bigger than the budget: nothing is published",
         {{Dec(10, 12), 50000000}, {Dec(9), 1}},
         Dec(11),
         "c1.wav c0.wav "},
        {"the clips of the crossing clip's day are unpublished, also those taken before it",
         {{Dec(10, 15), 5000000}, {Dec(10, 10), 5000000}, {Dec(9), 1}},
         Dec(11),
         "c2.wav c1.wav c0.wav "},
        {"every clip fits: all are published, the oldest day included",
         {{Dec(10, 12), 1000}, {Dec(9, 15), 1000}},
         Dec(9),
         ""},
        {"every clip fits with 9 909 043 bytes in all",
         {{Dec(10), 9909042}, {Dec(9, 8), 1}},
         Dec(9),
         ""},
        {"the oldest clip brings the total to the budget: its day is not published",
         {{Dec(10), 9909043}, {Dec(9, 8), 1}},
         Dec(10),
         "c1.wav "},
        {"a clip dated exactly at the cut date is published",
         {{Dec(11), 5}, {Dec(10, 12), 9909044}, {Dec(9), 1}},
         Dec(11),
         "c2.wav c1.wav "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OneAuthor s(c.clips);
        ASSERT_TRUE(s.Run().AllWritten());
        EXPECT_EQ(FormatShortDate(s.run.DateCoupure, RegionalSettings::French()),
                  FormatShortDate(c.cutDate, RegionalSettings::French()));
        EXPECT_EQ(s.run.DateCoupure, c.cutDate);
        EXPECT_EQ(s.RemovalLines(), c.removed);
    }
}

TEST(Selection, EveryClipFittingLeavesTheArchiveEmpty) {
    OneAuthor s({{Dec(10, 12), 1000}, {Dec(9, 15), 1000}});
    ASSERT_TRUE(s.Run().AllWritten());
    EXPECT_EQ(s.Html("p-old.html").find("clip"), std::string::npos);
    EXPECT_EQ(s.Html("vieilleries.html").find("clip"), std::string::npos);
    // The archive names the last day it covers, the day before the cut date: the cut is 09/12,
    // hence 08/12. The 2000 bytes on the index are divided by 1024 and rounded down to 1 ko.
    EXPECT_NE(s.Html("vieilleries.html").find("jusqu'au 08/12/1997 "), std::string::npos);
    const std::string current = s.Html("p.html");
    EXPECT_NE(current.find("sons/c0.wav"), std::string::npos);
    EXPECT_NE(current.find("sons/c1.wav"), std::string::npos);
    EXPECT_NE(s.Html("index.html").find("2 fichiers dont 2 disponibles,<br>soit 1ko"),
              std::string::npos);
}

TEST(Selection, EmptyCatalogue) {
    OneAuthor s({});
    ASSERT_TRUE(s.Run().AllWritten());
    EXPECT_EQ(s.run.DateCoupure, EncodeDate(3000, 1, 1));
    EXPECT_EQ(s.Html("macros"),
              Crlf({"macro .open.kiro", "   lcd", "   lcd private/kiro/sons", "   cd /sons",
                    "   put *.wav", "   lcd ..", "   cd ..", "   put *.html", "end"}));
    // The author without clips gets an empty section on the old pages only.
    const std::string emptySection =
        "<p>&nbsp;</p><table border=0 width=100% bgcolor=#008080><tr>\r\n<td "
        "width=100%><strong>Auteur</strong></td>"
        "\r\n<tr></table><table border=0 width=100%>\r\n</table>\r\n";
    EXPECT_NE(s.Html("vieilleries.html")
                  .find("jusqu'au 31/12/2999 <img src=\"images/oldest.gif\"></b></center><p>"
                        "&nbsp;</p>\r\n" +
                        emptySection + "<p>&nbsp;</p><hr"),
              std::string::npos);
    EXPECT_NE(s.Html("p-old.html").find(emptySection), std::string::npos);
    EXPECT_EQ(s.Html("p.html").find("Auteur"), std::string::npos);
    EXPECT_EQ(s.Html("nouveautes.html").find("Auteur"), std::string::npos);
    const std::string index = s.Html("index.html");
    EXPECT_NE(index.find("Actuellement, 0 fichiers dont 0 disponibles,<br>soit 0ko, soit 0 minutes "
                         "et 0 secondes"),
              std::string::npos);
    EXPECT_NE(index.find("<img src=\"images/oldest.gif\"> \r\nAuteur<br>\r\n"), std::string::npos);
}

TEST(Selection, ClipsOfNoAuthorOrOfUnknownSizeAreLeftOutAndNamed) {
    // Two authors. A clip naming no existing author would be on no page while it took the
    // budget; a clip of unknown size (-1; here also a 3 GiB file, too large for the record)
    // would count as room in it. Each is left out and named; the real clip is published.
    OneAuthor s({});
    s.Auteur(0, "Deuxième");
    const std::int32_t outside[] = {5, 121, 122, -1, -5, INT32_MIN, INT32_MAX};
    for (std::size_t k = 0; k < std::size(outside); ++k)
        s.Son(outside[k], "x" + std::to_string(k) + ".wav", "Hors catalogue", Dec(10), 9909043);
    s.Son(1, "b.wav", "Taille inconnue", Dec(10), -1);
    {
        std::ofstream big(s.wav + "g.wav");
        big.seekp((std::int64_t{3} << 30) - 1);
        big.put('\0');
    }
    s.Son(1, "g.wav", "Trop gros", Dec(10), 0);  // measured when stored: -1
    s.Son(0, "a.wav", "Du vrai auteur", Dec(9), 1000);
    const GenerationResult r = s.Run();
    ASSERT_EQ(r.outcome, GenerationResult::Outcome::Completed);
    const std::string noPage = " Il n'est sur aucune page : il n'est pas publié.";
    const std::string unknown =
        " : Sa taille n'est pas connue (-1) : son fichier n'a pas pu être mesuré, ou il dépasse "
        "2\u00A0147\u00A0483\u00A0647 octets. Il n'est pas publié.";
    const std::vector<std::string> expected = {
        "Son n° 1 (« x0.wav ») : Son auteur n° 6 n'existe pas (le catalogue compte 2 auteurs)." +
            noPage,
        "Son n° 2 (« x1.wav ») : Son auteur n° 122 n'existe pas (le catalogue compte 2 auteurs)." +
            noPage,
        "Son n° 3 (« x2.wav ») : Son auteur n° 123 n'existe pas (le catalogue compte 2 auteurs)." +
            noPage,
        "Son n° 4 (« x3.wav ») : Il n'a pas d'auteur (valeur enregistrée : -1)." + noPage,
        "Son n° 5 (« x4.wav ») : Il n'a pas d'auteur (valeur enregistrée : -5)." + noPage,
        "Son n° 6 (« x5.wav ») : Il n'a pas d'auteur (valeur enregistrée : -2147483648)." + noPage,
        "Son n° 7 (« x6.wav ») : Son auteur n° 2147483648 n'existe pas (le catalogue compte 2 "
        "auteurs)." +
            noPage,
        "Son n° 8 (« b.wav »)" + unknown,
        "Son n° 9 (« g.wav »)" + unknown,
    };
    EXPECT_EQ(r.problems, expected);
    // Only the real clip is left: it fits, and is published.
    EXPECT_EQ(r.clipsPublished, 1);
    EXPECT_EQ(r.bytesPublished, 1000);
    EXPECT_EQ(s.RemovalLines(), "");
    EXPECT_NE(s.Html("p.html").find("sons/a.wav"), std::string::npos);
    for (const char* page : {"p.html", "p-old.html", "nouveautes.html", "vieilleries.html",
                             "index.html", "macros", "upload.lftp"}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(s.Html(page).find("Hors catalogue"), std::string::npos);
        EXPECT_EQ(s.Html(page).find("put b.wav"), std::string::npos);
        EXPECT_EQ(s.Html(page).find("g.wav\""), std::string::npos);
    }
}

TEST(Selection, EqualDatesKeepTheirCatalogueOrder) {
    OneAuthor s({{Dec(5), 1}, {Dec(5), 1}, {Dec(5), 1}, {Dec(6), 1}});
    ASSERT_TRUE(s.Run().AllWritten());
    // Ties must not be reversed by the newest-first order: after c3, the only clip of 06/12, the
    // next row has to be c0, the first of the three added for 05/12.
    EXPECT_NE(s.Html("p.html").find(
                  "c3.wav\">clip 3</a></td>\r\n<td width=5% align=center>0</td><td width=5% "
                  "align=center>-0,01</td></tr>\r\n<tr>\r\n<td width=5%><font "
                  "size=-4>05/12/1997</font></td>\r\n<td width=85%><a href=\"sons/c0.wav\">"),
              std::string::npos);
    const std::string page = s.Html("p.html");
    EXPECT_LT(page.find("c0.wav"), page.find("c1.wav"));
    EXPECT_LT(page.find("c1.wav"), page.find("c2.wav"));
}

// The lists against a plain stable sort: newest first, equal dates (0 and -0 among them)
// in catalogue order, each author's list the same order restricted to the author, and
// every entry still carrying its own texts. Small enough for one slice, and large enough
// for every slice of the helpers, each clip added as the readers add it, or read from a
// Sons.db by the threads block by block.
TEST(Selection, ListsFollowTheDatesThenTheCatalogueOrder) {
    // Dates that only the ordering meets (records read from Sons.db with them are left
    // out), then dates a record may hold, with equal ones.
    const TDateTime added[] = {Dec(5),       Dec(5, 12),  -3.25,   0.0,    -0.0,
                               Dec(5),       1e-300,      -1e-300, Dec(1), 0.0,
                               std::nan(""), Dec(31, 23), -3.25,   3.0e6};
    const TDateTime stored[] = {Dec(5), Dec(5, 12), Dec(4), Dec(5),      Dec(1),    Dec(4), Dec(2),
                                Dec(5), Dec(3, 1),  Dec(3), Dec(31, 23), Dec(1, 1), Dec(3), Dec(6)};
    const int authors[] = {0, 1, 2, -1, 120, 121, 3000};
    enum class Way { Added, AddedShared, ReadShared };
    // One slice of 4 096 entries or more per thread, up to eight: every count of slices.
    std::vector<std::pair<int, Way>> cases{{300, Way::Added}, {50000, Way::ReadShared}};
    for (int slices = 2; slices <= 8; ++slices)
        cases.push_back({4096 * slices + 7, Way::AddedShared});
    for (const auto& [count, way] : cases) {
        SCOPED_TRACE(count);
        std::vector<TSonRec> recs;
        for (int i = 0; i < count; ++i) {
            TSonRec r;
            r.Auteur = authors[(i * 5) % 7];
            // A record naming no author (-1) is left out when read; one beyond the slots
            // (121, 3000) is read here as if the catalogue had that many authors.
            if (way == Way::ReadShared && r.Auteur < 0) r.Auteur = 7;
            r.DateAjout = (way == Way::ReadShared ? stored : added)[(i * 7 + i / 14) % 14];
            r.Fichier = "c" + std::to_string(i) + ".wav";
            r.Description = "clip " + std::to_string(i);
            r.Taille = i;
            recs.push_back(r);
        }
        HelperThread workers(way != Way::Added, 7);
        ClipsAsRead clips;
        zibtest::SiteFixture s;
        if (way == Way::ReadShared) {
            s.WriteSons(recs);
            ClipReading reading = ReadClips(*s.catalogue.SonFile, workers, 3001);
            ASSERT_TRUE(reading.leftOut.empty());
            clips = std::move(reading.clips);
        } else {
            for (const TSonRec& r : recs) clips.Add(r);
        }
        const ClipTable table = OrderClips(std::move(clips), workers);

        auto date = [](const TSonRec& r) { return std::isnan(r.DateAjout) ? 0.0 : r.DateAjout; };
        std::vector<int> expected(recs.size());
        for (std::size_t i = 0; i < recs.size(); ++i) expected[i] = static_cast<int>(i);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b) { return date(recs[a]) > date(recs[b]); });
        std::vector<int> got;
        for (std::uint32_t k : table.TousLesSons()) got.push_back(table.Entries()[k].Taille);
        ASSERT_EQ(got, expected);
        for (std::uint32_t k : table.TousLesSons()) {
            const SonEntry& e = table.Entries()[k];
            ASSERT_EQ(table.Fichier(e), "c" + std::to_string(e.Taille) + ".wav");
            ASSERT_EQ(table.Description(e), "clip " + std::to_string(e.Taille));
            ASSERT_EQ(e.position, static_cast<std::uint32_t>(e.Taille));
        }
        for (int a = 0; a < GenerationRun::MaxAuteurs; ++a) {
            std::vector<int> mine, listed;
            for (int i : expected)
                if (recs[i].Auteur == a) mine.push_back(i);
            for (const SonEntry& e : table.SonsParAuteur(a)) listed.push_back(e.Taille);
            ASSERT_EQ(listed, mine) << "author " << a;
        }
        // The file names from the oldest on: TousLesSons reversed.
        ClipTable::OldestNames names = table.FromOldest();
        for (std::size_t k = table.TousLesSons().size(); k-- > 0;)
            ASSERT_EQ(names.Next(), table.Fichier(table.Entries()[table.TousLesSons()[k]]));
    }
}

// The clips of the current pages end before DateMax (31/12/2999): a clip dated from then on,
// up to the year 9999 that a record may hold, is on no page and never sent, nor is it kept
// on the server.
TEST(Selection, ClipsFromDateMaxOnAreNeitherShownNorSent) {
    const TDateTime dateMax = DateMaxValue();
    OneAuthor s({{dateMax - 0.5, 1000},
                 {dateMax, 1000},
                 {EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), 1000},
                 {EncodeDate(1999, 6, 1), 1000}});
    ASSERT_TRUE(s.Run().AllWritten());
    Result<PublicationRecord> record = ReadPublicationRecord(s.html);
    ASSERT_TRUE(record) << record.message();
    std::vector<std::string> sent;
    for (const PublicationRecord::Clip& clip : record->clips) sent.push_back(clip.name);
    EXPECT_EQ(sent, (std::vector<std::string>{"c0.wav", "c3.wav"}));
    const std::string page = s.Html("p.html");
    EXPECT_NE(page.find("sons/c0.wav"), std::string::npos);
    EXPECT_NE(page.find("sons/c3.wav"), std::string::npos);
    EXPECT_EQ(page.find("clip 1"), std::string::npos);
    EXPECT_EQ(page.find("clip 2"), std::string::npos);
}

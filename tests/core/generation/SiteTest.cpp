// A whole run over a small catalogue, every generated file compared byte for byte.

#include <gtest/gtest.h>

#include "SiteFixture.h"
#include "TimeZone.h"
#include "core/generation/PublicationRecord.h"

using namespace zib;
using zibtest::Crlf;
using zibtest::Footer;
using zibtest::SiteFixture;

namespace {

// Three pages (the last without authors), six authors (one without clips, one attached to
// no page), eight clips stored out of date order, one of them without an author: that one,
// I 06/12 (500), is left out of everything and named.
//
// Newest first: E 12/12 10:00 (100 000), G 11/12 08:00 (200 000), A 10/12 14:00 (4 000 000),
// B 08/12 18:00 (4 000 000), C 08/12 09:00 (2 000 000), D 05/12 (1 000 000), H 01/01/1997
// (136). The disk selection takes E, G, A, B and C (10 300 000 bytes): the cut date is
// 09/12/1997, so E, G and A are published.
struct SmallSite : SiteFixture {
    // The footers show 15/12/1997 because of this fixed time. It falls after every clip's date,
    // and the byte-for-byte comparisons below need a run day that does not change.
    ScopedClock clock{EncodeDateTime(1997, 12, 15, 10, 30, 0)};
    // The feed writes its times with their offset from UTC. Under Paris time the December clips
    // come out as +01:00, whatever zone the machine running the test is in.
    zibtest::ScopedTimeZone zone{zibtest::kParisTime};
    // The base fixture has already created the folders and opened the catalogue when this body
    // runs. Pages, authors and clips refer to one another by position from 0, so inserting or
    // reordering a line here shifts the numbers used by the lines after it.
    SmallSite() {
        // Pages take the numbers 0, 1 and 2 in this order, and the first argument of each Auteur
        // call below is such a number. The stem gives the file names: "alpha" yields alpha.html
        // and alpha-old.html.
        Page("alpha", "Les Alphas");
        Page("beta", "Les Bêtas");
        Page("vide", "Page vide");
        // Authors take the numbers 0 to 5 in this order, and the clips name them by it: Son(4,
        // ...) belongs to Écureuil and Son(5, ...) to Vieux.
        Auteur(0, "Zorglub");
        // The markup in this name checks two treatments: the HTML pages carry the tags through
        // unchanged, while the feed drops them and gives "Gaston Lagaffe".
        Auteur(1, "Gaston <i>Lagaffe</i>");
        Auteur(0, "Sans son");
        // Only pages 0 to 2 exist, so page 5 attaches this author to none of them. His clip d.wav
        // still counts as unpublished: it gets a removal line and a section in vieilleries.html.
        Auteur(5, "Orphelin");
        Auteur(0, "Écureuil");
        Auteur(0, "Vieux");
        // B fits the budget by itself, yet it ends up unpublished because it shares its day,
        // 08/12, with the clip that crosses the limit.
        Son(1, "b.wav", "Bravo", EncodeDateTime(1997, 12, 8, 18, 0, 0), 4000000);
        Son(3, "d.wav", "Delta", EncodeDate(1997, 12, 5), 1000000);
        Son(0, "a.wav", "Alpha un", EncodeDateTime(1997, 12, 10, 14, 0, 0), 4000000);
        // The oldest clip, so the first of the removal lines. Its author has nothing else, which
        // gives Vieux a section on the old pages and none on the current ones.
        Son(5, "h.wav", "Hache", EncodeDate(1997, 1, 1), 136);
        // The description's tags are kept in the link on the HTML pages and removed from the
        // feed's entry title, which reads "Eh oui".
        Son(4, "e.wav", "Eh <i>oui</i>", EncodeDateTime(1997, 12, 12, 10, 0, 0), 100000);
        // This is the clip that ends the selection. The running total is 4 300 000 bytes after A,
        // 8 300 000 after B and 10 300 000 here, so the whole of 08/12 is dropped and the cut date
        // becomes 09/12.
        Son(0, "c.wav", "Charlie", EncodeDateTime(1997, 12, 8, 9, 0, 0), 2000000);
        Son(1, "g.wav", "Golf", EncodeDateTime(1997, 12, 11, 8, 0, 0), 200000);
        // Added eighth, hence "Son n° 8" in the message Written expects: that number counts from 1
        // in catalogue order. Moving this line changes the expected text.
        Son(-1, "i.wav", "India", EncodeDate(1997, 12, 6), 500);
        // These files are empty. The sizes the pages and the publication record show are those
        // given to Son above.
        for (const char* f :
             {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "g.wav", "h.wav", "i.wav"})
            Wav(f);
    }
};

// The run wrote everything, and left out the clip without an author only.
bool Written(const GenerationResult& r) {
    // The whole list of problems is compared, so the check fails when a further clip is left out
    // as well as when i.wav is not reported.
    return r.outcome == GenerationResult::Outcome::Completed && r.failures.empty() &&
           r.problems == std::vector<std::string>{
                             "Son n° 8 (« i.wav ») : Il n'a pas d'auteur (valeur enregistrée : "
                             "-1). Il n'est sur aucune page : il n'est pas publié."};
}

// These two cells follow the author's name on the current and news pages. The old pages have no
// size or duration column, and there the name cell takes the full width instead of 90%.
const std::string kHeadingCols =
    "<td align=center width=5%>Taille</td><td align=center width=5%>Dur&#233;e</td>";

}  // namespace

// One run is checked from all sides: its result, the macro file, the publication record, the
// pages, the feed, the index, the list of files and the progress messages. With the cut at 09/12
// and the news from 11/12, E and G are new, A is published but not new, and B, C, D and H are old.
TEST(Site, EveryFileOfASmallCatalogue) {
    SmallSite s;
    // The date from which clips count as new, that day included: G, of 11/12 at 08:00, is news,
    // and A, of 10/12, is not.
    GenerationResult r = s.Run("11/12/1997");
    // This has to be an ASSERT: the next check reads r.problems[0], which exists only if the clip
    // left out was reported.
    ASSERT_TRUE(Written(r)) << r.Message();
    EXPECT_EQ(r.Message(),
              "Génération terminée\nCet élément du catalogue a été écarté :\n" + r.problems[0]);
    // A date was given to the run, so the result returns that same text and does not flag it as
    // filled in.
    EXPECT_FALSE(r.dateTextFilled);
    EXPECT_EQ(r.dateText, "11/12/1997");

    // Removal lines: every unpublished clip, oldest first; not the clip left out.
    EXPECT_EQ(s.Html("macros"),
              Crlf({"macro .open.kiro", "   lcd", "   lcd private/kiro/sons", "   cd /sons",
                    "   rm h.wav", "   rm d.wav", "   rm c.wav", "   rm b.wav", "   put *.wav",
                    "   lcd ..", "   cd ..", "   put *.html", "end"}));

    // The record of the publication lists exactly the published clips, with their sizes, and
    // the clips left out.
    Result<PublicationRecord> record = ParsePublicationRecord(s.Html(kPublicationRecordName));
    // The record is dereferenced just below, so the test stops here if it could not be parsed.
    ASSERT_TRUE(record) << record.message();
    // Newest first, the reverse direction of the removal lines in the macro file.
    EXPECT_EQ(record->clips, (std::vector<PublicationRecord::Clip>{
                                 {"e.wav", 100000}, {"g.wav", 200000}, {"a.wav", 4000000}}));
    // The record holds the same texts as the run's result, word for word.
    EXPECT_EQ(record->leftOut, r.problems);
    // H, D, C and B. The clip left out is in neither count: 4 unpublished, 3 published and i.wav
    // make up the 8 records.
    EXPECT_EQ(r.clipsUnpublished, 4);
    EXPECT_EQ(r.clipsPublished, 3);
    EXPECT_EQ(r.bytesPublished, 4300000);

    // Sans son and Vieux have no published clip, so they get no section. Sizes are whole ko
    // rounded down: 4 000 000 / 1024 = 3906. Durations leave out 136 bytes and are rounded to two
    // decimals: (4 000 000 - 136) / 11025 = 362,80 seconds. A new clip shows an image where an
    // older one shows its date.
    EXPECT_EQ(s.Html("alpha.html"),
              Crlf({"<html><head><title>Les zibulons de l'Info - Les Alphas</title></head><body "
                    "background=\"images/zqzlogo.gif\"><center><b>Les Alphas</b></center>",
                    "<p>&nbsp;</p><table border=0 width=100% bgcolor=#008080><tr>",
                    "<td width=90%><strong>Zorglub</strong></td>" + kHeadingCols,
                    "<tr></table><table border=0 width=100%>", "<tr>",
                    "<td width=5%><font size=-4>10/12/1997</font></td>",
                    "<td width=85%><a href=\"sons/a.wav\">Alpha un</a></td>",
                    "<td width=5% align=center>3906</td><td width=5% align=center>362,80</td></tr>",
                    "</table>", "<p>&nbsp;</p><table border=0 width=100% bgcolor=#008080><tr>",
                    "<td width=90%><strong>&#201;cureuil</strong></td>" + kHeadingCols,
                    "<tr></table><table border=0 width=100%>", "<tr>",
                    "<td width=5%><img src=\"images/new.gif\"></td>",
                    "<td width=85%><a href=\"sons/e.wav\">Eh <i>oui</i></a></td>",
                    "<td width=5% align=center>97</td><td width=5% align=center>9,06</td></tr>",
                    "</table>", Footer("15/12/1997")}));

    // Old clips are plain descriptions without link, date or size, since their files are removed
    // from the server. Écureuil, whose only clip is published, and Sans son, who has none, do not
    // appear.
    EXPECT_EQ(
        s.Html("alpha-old.html"),
        Crlf({"<html><head><title>Les zibulons de l'Info - Les Alphas - "
              "Vieilleries</title></head><body "
              "background=\"images/zqzlogo.gif\"><center><b>Les Alphas - Vieilleries</b></center>",
              "<p>&nbsp;</p><table border=0 width=100% bgcolor=#008080><tr>",
              "<td width=100%><strong>Zorglub</strong></td>",
              "<tr></table><table border=0 width=100%>", "Charlie<br>", "</table>",
              "<p>&nbsp;</p><table border=0 width=100% bgcolor=#008080><tr>",
              "<td width=100%><strong>Vieux</strong></td>",
              "<tr></table><table border=0 width=100%>", "Hache<br>", "</table>",
              Footer("15/12/1997")}));

    // Bravo is absent because it is unpublished. Golf gives 200 000 / 1024 = 195 ko and (200 000 -
    // 136) / 11025 = 18,13 seconds.
    EXPECT_EQ(
        s.Html("beta.html"),
        Crlf({"<html><head><title>Les zibulons de l'Info - Les B&#234;tas</title></head><body "
              "background=\"images/zqzlogo.gif\"><center><b>Les B&#234;tas</b></center>",
              "<p>&nbsp;</p><table border=0 width=100% bgcolor=#008080><tr>",
              "<td width=90%><strong>Gaston <i>Lagaffe</i></strong></td>" + kHeadingCols,
              "<tr></table><table border=0 width=100%>", "<tr>",
              "<td width=5%><img src=\"images/new.gif\"></td>",
              "<td width=85%><a href=\"sons/g.wav\">Golf</a></td>",
              "<td width=5% align=center>195</td><td width=5% align=center>18,13</td></tr>",
              "</table>", Footer("15/12/1997")}));

    // A page without authors: its first line, then the footer.
    EXPECT_EQ(s.Html("vide.html"),
              Crlf({"<html><head><title>Les zibulons de l'Info - Page vide</title></head><body "
                    "background=\"images/zqzlogo.gif\"><center><b>Page vide</b></center>",
                    Footer("15/12/1997")}));
    // The old page of an empty page is written too, since the index links to it as to the others.
    EXPECT_EQ(
        s.Html("vide-old.html"),
        Crlf({"<html><head><title>Les zibulons de l'Info - Page vide - "
              "Vieilleries</title></head><body "
              "background=\"images/zqzlogo.gif\"><center><b>Page vide - Vieilleries</b></center>",
              Footer("15/12/1997")}));

    // Authors from all pages come in catalogue order, not by date: Gaston (1) precedes Écureuil
    // (4) although Écureuil's clip is newer. The feed below orders the same two clips the other
    // way round.
    EXPECT_EQ(
        s.Html("nouveautes.html"),
        Crlf({"<html><head><title>Les zibulons de l'Info - Les nouveaut&#233;s</title></head><body "
              "background=\"images/zqzlogo.gif\"><center><b><img src=\"images/new.gif\"> Les "
              "nouveaut&#233;s &#224; "
              "compter du 11/12/1997 <img src=\"images/new.gif\"></b></center><p>&nbsp;</p>",
              "<p>&nbsp;</p><table border=0 width=100% bgcolor=#008080><tr>",
              "<td width=90%><strong>Gaston <i>Lagaffe</i></strong></td>" + kHeadingCols,
              "<tr></table><table border=0 width=100%>", "<tr>",
              "<td width=5%><img src=\"images/new.gif\"></td>",
              "<td width=85%><a href=\"sons/g.wav\">Golf</a></td>",
              "<td width=5% align=center>195</td><td width=5% align=center>18,13</td></tr>",
              "</table>", "<p>&nbsp;</p><table border=0 width=100% bgcolor=#008080><tr>",
              "<td width=90%><strong>&#201;cureuil</strong></td>" + kHeadingCols,
              "<tr></table><table border=0 width=100%>", "<tr>",
              "<td width=5%><img src=\"images/new.gif\"></td>",
              "<td width=85%><a href=\"sons/e.wav\">Eh <i>oui</i></a></td>",
              "<td width=5% align=center>97</td><td width=5% align=center>9,06</td></tr>",
              "</table>", Footer("15/12/1997")}));

    // Its feed: the same clips, newest first, whatever their authors.
    EXPECT_EQ(s.Html("nouveautes.xml"),
              Crlf({"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                    "<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:lang=\"fr\">",
                    "  <title>Les zibulons de l'Info - Les nouveaut&#233;s</title>",
                    "  <link rel=\"alternate\" type=\"text/html\" "
                    "href=\"http://zibulons.example.net/kiro/nouveautes.html\"/>",
                    "  <link rel=\"self\" type=\"application/atom+xml\" "
                    "href=\"http://zibulons.example.net/kiro/nouveautes.xml\"/>",
                    "  <id>http://zibulons.example.net/kiro/nouveautes.xml</id>",
                    "  <updated>1997-12-12T10:00:00+01:00</updated>",
                    "  <entry>",
                    "    <title>Eh oui</title>",
                    "    <link href=\"http://zibulons.example.net/kiro/sons/e.wav\"/>",
                    "    <id>tag:zibulons.example.net,1997-12-12:sons/e.wav</id>",
                    "    <updated>1997-12-12T10:00:00+01:00</updated>",
                    "    <author><name>&#201;cureuil</name></author>",
                    "  </entry>",
                    "  <entry>",
                    "    <title>Golf</title>",
                    "    <link href=\"http://zibulons.example.net/kiro/sons/g.wav\"/>",
                    "    <id>tag:zibulons.example.net,1997-12-11:sons/g.wav</id>",
                    "    <updated>1997-12-11T08:00:00+01:00</updated>",
                    "    <author><name>Gaston Lagaffe</name></author>",
                    "  </entry>",
                    "</feed>"}));

    // Every author with an unpublished clip, the one attached to no page included; the
    // clip without an author is on no page.
    auto oldSection = [](const std::string& who, const std::string& what) {
        // Room for a single description, which is enough here because each author in the archive
        // has exactly one unpublished clip. The lines have no ending yet: Crlf adds it to the
        // whole page.
        return std::vector<std::string>{
            "<p>&nbsp;</p><table border=0 width=100% bgcolor=#008080><tr>",
            "<td width=100%><strong>" + who + "</strong></td>",
            "<tr></table><table border=0 width=100%>", what + "<br>", "</table>"};
    };
    // The page names the last day it covers, which is the day before the cut date: 09/12 gives
    // 08/12/1997.
    std::vector<std::string> archive = {
        "<html><head><title>Les zibulons de l'Info - Les vieilleries</title></head><body "
        "background=\"images/zqzlogo.gif\"><center><b><img src=\"images/oldest.gif\"> Toutes les "
        "vieilleries "
        "jusqu'au 08/12/1997 <img src=\"images/oldest.gif\"></b></center><p>&nbsp;</p>"};
    // The sections follow the author numbers 0, 1, 3 and 5, not the dates of the clips. The first
    // element spells out std::pair because the type of the list is deduced from it; the bare
    // braces after it could not supply one.
    for (auto [who, what] : {std::pair{"Zorglub", "Charlie"},
                             {"Gaston <i>Lagaffe</i>", "Bravo"},
                             {"Orphelin", "Delta"},
                             {"Vieux", "Hache"}}) {
        auto sec = oldSection(who, what);
        archive.insert(archive.end(), sec.begin(), sec.end());
    }
    archive.push_back(Footer("15/12/1997"));
    EXPECT_EQ(s.Html("vieilleries.html"), Crlf(archive));

    // Sizes are read back from the finished files, in whole ko rounded down. The index must
    // therefore agree with what the run really left in the folder, and a change in a page's length
    // needs no edit here.
    auto ko = [&](const std::string& name) { return std::to_string(s.Html(name).size() / 1024); };
    // 3 clips on the current pages, 4 300 000 bytes: 4199 ko, (4 300 000 - 3 x 136) / 11025
    // = 389 seconds.
    EXPECT_EQ(
        s.Html("index.html"),
        Crlf(
            {"<html><head><title>Les zibulons de l'Info</title></head><body "
             "background=\"images/zqzlogo.gif\"><center><a href=\"info.html\">Informations "
             "concernant le "
             "site</a> | <a href=\"encouragements.html\">Vos encouragements et "
             "f&#233;licitations</a><br>Si vous "
             "souhaitez &#234;tre inform&#233;(e) d'une mise &#224; jour de ces pages, envoyez moi "
             "un "
             "mail<p>&nbsp;</p>",
             "<font size=+1><b>Actuellement, 8 fichiers dont 3 disponibles,<br>soit 4199ko, soit 6 "
             "minutes et "
             "29 secondes</font><p>&nbsp;</p>",
             "<img src=\"images/new.gif\"> <a href=\"nouveautes.html\">Les nouveaut&#233;s &#224; "
             "compter du "
             "11/12/1997</a> <font size=-2>[" +
                 ko("nouveautes.html") +
                 " ko]</font> <img src=\"images/new.gif\"><br><img src=\"images/oldest.gif\"> <a "
                 "href=\"vieilleries.html\">Toutes les vieilleries jusqu'au 08/12/1997</a> <font "
                 "size=-2>[" +
                 ko("vieilleries.html") +
                 " ko]</font> <img src=\"images/oldest.gif\"></b></center><p>&nbsp;</p>",
             "<p>&nbsp;</p><table border=0 cellspacing=0 width=100% "
             "bgcolor=#008080><tr><td><strong><a "
             "href=\"alpha.html\">Les Alphas</a></strong> <font size=-2>[" +
                 ko("alpha.html") +
                 " ko]</font></td><td align=right><a href=\"alpha-old.html\">Vieilleries</a> <font "
                 "size=-2>[" +
                 ko("alpha-old.html") + " ko]</font></td></tr></table>",
             "<img src=\"images/new.gif\"> ", "&#201;cureuil<br>", "<img src=\"images/old.gif\"> ",
             "Zorglub<br>", "<img src=\"images/oldest.gif\"> ", "Sans son, ", "Vieux<br>",
             "<p>&nbsp;</p><table border=0 cellspacing=0 width=100% "
             "bgcolor=#008080><tr><td><strong><a "
             "href=\"beta.html\">Les B&#234;tas</a></strong> <font size=-2>[" +
                 ko("beta.html") +
                 " ko]</font></td><td align=right><a href=\"beta-old.html\">Vieilleries</a> <font "
                 "size=-2>[" +
                 ko("beta-old.html") + " ko]</font></td></tr></table>",
             "<img src=\"images/updated.gif\"> ", "Gaston <i>Lagaffe</i><br>",
             "<p>&nbsp;</p><table border=0 cellspacing=0 width=100% "
             "bgcolor=#008080><tr><td><strong><a "
             "href=\"vide.html\">Page vide</a></strong> <font size=-2>[" +
                 ko("vide.html") +
                 " ko]</font></td><td align=right><a href=\"vide-old.html\">Vieilleries</a> <font "
                 "size=-2>[" +
                 ko("vide-old.html") + " ko]</font></td></tr></table>",
             "<p>&nbsp;</p><table border=0 width=100%><tr><td width=100% "
             "bgcolor=\"#008080\"><strong>D'autres "
             "sites</strong></td></tr></table><p><img src=\"images/lien.gif\"><a "
             "href=\"http://un.example.net/\">http://un.example.net/</a></p><p><img "
             "src=\"images/lien.gif\"><a "
             "href=\"http://deux.example.net/\">http://deux.example.net/</a></p><p><img "
             "src=\"images/lien.gif\"><a "
             "href=\"http://trois.example.net/\">http://trois.example.net/</a></p>",
             Footer("15/12/1997")}));

    // Nothing else in the folder: no temporary file is left behind.
    EXPECT_EQ(s.HtmlFiles(), (std::vector<std::string>{
                                 kPublicationRecordName, "alpha-old.html", "alpha.html",
                                 "beta-old.html", "beta.html", "encouragements.html", "index.html",
                                 "info.html", "macros", "nouveautes.html", "nouveautes.xml",
                                 "vide-old.html", "vide.html", "vieilleries.html"}));
    // The news and archive pages are written before the index.
    EXPECT_EQ(s.progress, (std::vector<std::string>{
                              "Recherche des premiers et derniers sons pour chaque auteur",
                              "Sélection des sons à publier en fonction de l'espace disque",
                              "Génération du fichier macro NcFtp", "Génération des nouveautés",
                              "Génération des vieilleries", "Génération de l'index"}));
}

// The index prints the sizes of two pages generated by the same run. Planting oversized files
// under their names shows whether the index measured the new pages or the ones they replace.
TEST(Site, IndexShowsThisRunsNewsAndArchiveSizes) {
    SmallSite s;
    // What a previous run left: pages far bigger than this run's.
    zibtest::WriteFile(s.html + "nouveautes.html", std::string(50 * 1024, 'x'));
    // The two planted sizes differ from each other, so a mix-up between the two pages would show
    // as well.
    zibtest::WriteFile(s.html + "vieilleries.html", std::string(70 * 1024, 'x'));
    ASSERT_TRUE(Written(s.Run("11/12/1997")));
    const std::size_t news = s.Html("nouveautes.html").size() / 1024;
    const std::size_t archive = s.Html("vieilleries.html").size() / 1024;
    // If a real page happened to measure 50 or 70 ko, the searches below would succeed even with
    // the old sizes. These two checks keep the test meaningful if the small catalogue ever grows.
    ASSERT_NE(news, 50u);
    ASSERT_NE(archive, 70u);
    const std::string index = s.Html("index.html");
    // The searched text starts with the date that closes the link, which ties each size to its own
    // page: 11/12/1997 for the news, 08/12/1997 for the archive.
    EXPECT_NE(index.find(Cp1252("11/12/1997</a> <font size=-2>[" + std::to_string(news) + " ko]")),
              std::string::npos);
    EXPECT_NE(index.find("08/12/1997</a> <font size=-2>[" + std::to_string(archive) + " ko]"),
              std::string::npos);
}

TEST(Site, IndexTotalsCountTheCurrentPagesOnly) {
    // The news page lists G and E, the archive page B, C, D and H: none of them may be added
    // to the totals of the current pages (E, G, A).
    SmallSite s;
    // This news date lies before the oldest clip, H of 01/01/1997, unlike the 11/12/1997 of the
    // first test. The totals must come out the same in both.
    ASSERT_TRUE(Written(s.Run("01/01/1990")));
    // The 8 counts every record of the catalogue, the one left out included. For the 3 published
    // clips, 4 300 000 / 1024 gives 4199 ko, and 389 whole seconds are 6 x 60 + 29.
    EXPECT_NE(
        s.Html("index.html")
            .find("8 fichiers dont 3 disponibles,<br>soit 4199ko, soit 6 minutes et 29 secondes"),
        std::string::npos);
}

// A run must not depend on what an earlier one left, whether files in the folder or dates kept in
// the run object.
TEST(Site, ASecondRunGivesTheSameFiles) {
    // Both runs use this one fixture, so the second works over the first one's files with the same
    // run object. The fixed clock keeps the footers equal.
    SmallSite s;
    ASSERT_TRUE(Written(s.Run("11/12/1997")));
    std::vector<std::string> first;
    // HtmlFiles returns sorted names, so both vectors hold the contents in the same order and can
    // be compared entry by entry.
    for (const auto& n : s.HtmlFiles()) first.push_back(s.Html(n));
    ASSERT_TRUE(Written(s.Run("11/12/1997")));
    std::vector<std::string> second;
    for (const auto& n : s.HtmlFiles()) second.push_back(s.Html(n));
    // The macro file, the feed and the publication record are included. A file added or lost by
    // the second run changes the length of the vector and fails here too.
    EXPECT_EQ(first, second);
}

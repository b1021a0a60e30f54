// The HTML blocks: a clip's entry in each window, an author's section, the footer.

#include <gtest/gtest.h>

#include "SiteFixture.h"
#include "core/generation/PageWriters.h"
#include "core/util/HelperThread.h"

using namespace zib;
using zibtest::Crlf;
using zibtest::SiteFixture;

namespace {

TDateTime Nov(int day, int hour = 0) { return EncodeDateTime(1997, 11, day, hour, 0, 0); }

// The texts are written here in UTF-8 and converted, since the records hold Cp1252.
TSonRec Rec(int author, const std::string& fileName, const std::string& description, TDateTime date,
            int size) {
    TSonRec r;
    r.Auteur = author;
    r.Fichier = Cp1252(fileName);
    r.Description = Cp1252(description);
    r.DateAjout = date;
    r.Taille = size;
    return r;
}

// A model of one clip: cut date 10/11/1997, publication date 05/11/1997.
struct Blocks {
    SiteModel model;
    // Kept from one call of Son to the next: EcrireSon adds to it and nothing here resets it.
    ClipTally tally;
    Blocks() {
        model.site = zibtest::TestSite();
        model.regional = RegionalSettings::French();
        model.DateCoupure = Nov(10);
        model.DateLimite = Nov(5);
    }
    // Puts a catalogue of this single clip into the model, replacing that of the previous call,
    // then writes its entry for the window from start to end. The dates of the model stay as the
    // test set them, so a test may change them between calls.
    std::string Son(const TSonRec& rec, TDateTime start, TDateTime end) {
        ClipsAsRead clips;
        clips.Add(rec);
        HelperThread alone(false);
        // The clip must be in the model before the writing: EcrireSon takes the entry from the
        // ordered list, not from rec.
        model.clips = OrderClips(std::move(clips), alone);
        TextWriter out;
        out.UseCharacterReferences(true);  // as in every page
        EcrireSon(model, model.clips.Entries()[0], out, start, end, tally);
        return out.Text();
    }
};

// The model of a run over the fixture's catalogue, as the run builds it.
SiteModel ModelOf(SiteFixture& s, TDateTime DateLimite) {
    // The model is returned by value, so a test can overwrite its dates before calling a writer.
    HelperThread alone(false);
    std::vector<std::string> problems, leftOut;
    return BuildSiteModel(s.catalogue, s.regional, s.site, DateLimite, alone, {}, problems,
                          leftOut);
}

}  // namespace

TEST(Blocks, ClipEntryInEachWindow) {
    struct Case {
        const char* what;
        TDateTime date;
        int size;
        // With both flags false the window is the current one, from the cut date 10/11 to DateMax.
        // No case sets both; the choice of start below would then take the news window.
        bool newsWindow;  // [DateLimite, DateMax) instead of the current or old window
        bool oldWindow;   // [DateMin, DateCoupure)
        // Empty when the clip lies outside the window; the tally must then stay unchanged too.
        std::vector<std::string> lines;
    };
    // Sizes are shown in whole units of 1024 bytes, cut and not rounded: 100000 / 1024 is 97.66
    // and gives 97, 1024 gives 1, and 136 gives 0.
    const Case cases[] = {
        {"published and new: image and link; 100 000 bytes give 97 ko and 9,06 s",
         Nov(12, 9),
         100000,
         false,
         false,
         {"<tr>", "<td width=5%><img src=\"images/new.gif\"></td>",
          "<td width=85%><a href=\"sons/f.wav\">Desc <i>ri</i>ption</a></td>",
          "<td width=5% align=center>97</td><td width=5% align=center>9,06</td></tr>"}},
        {"before the news window: nothing, and nothing counted", Nov(4, 23), 0, true, false, {}},
        {"on the news page but no longer published: image, no link",
         Nov(6, 8),
         1024,
         true,
         false,
         {"<tr>", "<td width=5%><img src=\"images/new.gif\"></td>",
          "<td width=85%>Desc <i>ri</i>ption</td>",
          "<td width=5% align=center>1</td><td width=5% align=center>0,08</td></tr>"}},
        {"added on the publication day itself: new",
         Nov(5),
         136,
         true,
         false,
         {"<tr>", "<td width=5%><img src=\"images/new.gif\"></td>",
          "<td width=85%>Desc <i>ri</i>ption</td>",
          "<td width=5% align=center>0</td><td width=5% align=center>0,00</td></tr>"}},
        {"an old window: the description only",
         Nov(3),
         5000,
         false,
         true,
         {"Desc <i>ri</i>ption<br>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Blocks for each case, so neither the clip nor the tally of one case reaches the
        // next.
        Blocks b;
        const TDateTime start = c.newsWindow  ? b.model.DateLimite
                                : c.oldWindow ? SiteModel::DateMin
                                              : Nov(10);
        const TDateTime end = c.oldWindow ? b.model.DateCoupure : b.model.DateMax;
        // Starting from values other than zero tells adding from overwriting: the first case must
        // end at 8 clips and 1000 + 100000 = 101000 bytes.
        b.tally.clips = 7;
        b.tally.bytes = 1000;
        // This call has to come before the two tally checks, as it is what updates the tally.
        EXPECT_EQ(b.Son(Rec(0, "f.wav", "Desc <i>ri</i>ption", c.date, c.size), start, end),
                  Crlf(c.lines));
        EXPECT_EQ(b.tally.clips, c.lines.empty() ? 7 : 8);
        EXPECT_EQ(b.tally.bytes, c.lines.empty() ? 1000 : 1000 + c.size);
    }
}

TEST(Blocks, ClipOlderThanThePublicationDateShowsItsDate) {
    Blocks b;
    // The clip of 12/11 is now older than the publication date, so its date takes the place of the
    // image. It is still past the cut date 10/11, so it keeps its link.
    b.model.DateLimite = Nov(20);
    EXPECT_EQ(b.Son(Rec(0, "f.wav", "D", Nov(12, 9), 0), Nov(10), b.model.DateMax),
              Crlf({"<tr>", "<td width=5%><font size=-4>12/11/1997</font></td>",
                    "<td width=85%><a href=\"sons/f.wav\">D</a></td>",
                    "<td width=5% align=center>0</td><td width=5% align=center>-0,01</td></tr>"}));
    // The page date keeps its fixed form, with the regional separator, whatever the short
    // date format.
    RegionalSettings rs = RegionalSettings::French();
    // A format with the year first shows that the order day, month, year does not come from it:
    // only the separator changes, giving 12-11-1997.
    rs.shortDateFormat = "yyyy-mm-dd";
    rs.dateSeparator = "-";
    rs.decimalSeparator = ".";
    b.model.regional = rs;
    const std::string row =
        b.Son(Rec(0, "f.wav", "D", Nov(12, 9), 100000), Nov(10), b.model.DateMax);
    EXPECT_NE(row.find("<font size=-4>12-11-1997</font>"), std::string::npos);
    EXPECT_NE(row.find(">9.06</td>"), std::string::npos);
}

// A window takes in its start and leaves out its end, so windows that follow one another, such as
// the old and the current one around the cut date, never list a clip twice.
TEST(Blocks, WindowBoundsOfAClip) {
    Blocks b;
    EXPECT_NE(b.Son(Rec(0, "f.wav", "D", Nov(10), 1), Nov(10), Nov(12)),
              "");  // at DateDebut: listed
    EXPECT_EQ(b.Son(Rec(0, "f.wav", "D", Nov(12), 1), Nov(10), Nov(12)), "");  // at DateFin: not
    // One hour before the window opens.
    EXPECT_EQ(b.Son(Rec(0, "f.wav", "D", Nov(9, 23), 1), Nov(10), Nov(12)), "");
}

TEST(Blocks, AuthorSection) {
    SiteFixture s;
    s.Page("p", "P");
    s.Auteur(0, "Avec");
    s.Auteur(0, "Sans");
    s.Son(0, "un.wav", "Un", Nov(1), 10);
    s.Son(0, "cinq.wav", "Cinq", Nov(5), 10);
    s.Son(0, "dix.wav", "Dix", Nov(10), 10);
    SiteModel model = ModelOf(s, Nov(1));
    // Replaces the cut date that came with the model: dix.wav, dated exactly 10/11, falls in the
    // current window, the clips of 1/11 and 5/11 in the old one.
    model.DateCoupure = Nov(10);
    // The lambda holds the model by reference, so the cut date changed further down is seen by the
    // calls after it. The writer and the tally are new at each call.
    auto section = [&](std::int32_t i, TDateTime start, TDateTime end) {
        TextWriter out;
        out.UseCharacterReferences(true);  // as in every page
        ClipTally tally;
        EcrireAuteur(model, i, out, start, end, tally);
        return out.Text();
    };
    const std::string heading = "<p>&nbsp;</p><table border=0 width=100% bgcolor=#008080><tr>";
    // Ends the table of the heading and opens that of the clips; it is there even when no row
    // follows.
    const std::string table = "<tr></table><table border=0 width=100%>";

    // The author's dates enclose the window, but no clip lies in it: heading, empty table.
    EXPECT_EQ(section(0, Nov(2), Nov(4)),
              Crlf({heading, "<td width=100%><strong>Avec</strong></td>", table, "</table>"}));
    // The first clip only touches the window's end: the same.
    EXPECT_EQ(section(0, Nov(1) - 10, Nov(1)),
              Crlf({heading, "<td width=100%><strong>Avec</strong></td>", table, "</table>"}));
    // A current window: the heading with the size and duration columns, then the rows.
    EXPECT_EQ(section(0, Nov(10), model.DateMax),
              Crlf({heading,
                    "<td width=90%><strong>Avec</strong></td><td align=center "
                    "width=5%>Taille</td><td align=center "
                    "width=5%>Dur&#233;e</td>",
                    table, "<tr>", "<td width=5%><img src=\"images/new.gif\"></td>",
                    "<td width=85%><a href=\"sons/dix.wav\">Dix</a></td>",
                    "<td width=5% align=center>0</td><td width=5% align=center>-0,01</td></tr>",
                    "</table>"}));
    // Newest first, old window.
    EXPECT_EQ(section(0, SiteModel::DateMin, Nov(10)),
              Crlf({heading, "<td width=100%><strong>Avec</strong></td>", table, "Cinq<br>",
                    "Un<br>", "</table>"}));
    // Entirely outside the window: nothing.
    EXPECT_EQ(section(0, Nov(10, 1), Nov(30)), "");

    // An author without clips: only in a window from DateMin to past DateMax.
    EXPECT_EQ(section(1, SiteModel::DateMin, Nov(10)), "");
    EXPECT_EQ(section(1, Nov(1), model.DateMax), "");
    // Dates count in days, so this is one day past DateMax: the window below then covers the whole
    // range of dates, and the author without clips gets a heading and an empty table.
    model.DateCoupure = model.DateMax + 1;
    EXPECT_EQ(section(1, SiteModel::DateMin, model.DateCoupure),
              Crlf({heading, "<td width=100%><strong>Sans</strong></td>", table, "</table>"}));
}

TEST(Blocks, Footer) {
    SiteFixture s;
    // Must be set before ModelOf, which builds the model from the site's settings.
    s.site.webmasterEmail = "moi@exemple.example";
    SiteModel model = ModelOf(s, EncodeDate(2003, 1, 1));
    // A fixed day keeps the text the same whenever the test runs. It differs from the publication
    // date 01/01/2003, so a footer that took the wrong one of the two would show.
    model.TodaysDate = EncodeDate(2003, 2, 1);
    TextWriter out;
    out.UseCharacterReferences(true);  // as in every page
    EcrirePiedDePage(model, out);
    EXPECT_EQ(
        out.Text(),
        Crlf({"<p>&nbsp;</p><hr size=\"1\" width=\"75%\"><font size=-1><p "
              "align=\"center\">Derni&#232;re "
              "modification le 01/02/2003 - <a "
              "href=\"mailto:moi@exemple.example\">moi@exemple.example</a></p></font></body></"
              "html>"}));
}

TEST(Blocks, NewsAndArchiveHeadingsWithATime) {
    SiteFixture s;
    // Holds the clock at 15/12/1997, four days after the publication date given to the run.
    ScopedClock clock(EncodeDate(1997, 12, 15));
    s.Page("p", "P");
    s.Auteur(0, "A");
    // The only clip: dated before the publication date, it stays out of the news, and its date is
    // the one that closes the heading of the archive page.
    s.Son(0, "a.wav", "a", Nov(3), 20000000);
    // The spaces around the date are accepted, and the time typed without seconds comes out as
    // 12:30:00.
    GenerationResult r = s.Run(" 11/12/1997 12:30 ");
    ASSERT_TRUE(r.AllWritten());
    const std::string heading =
        Cp1252("Les nouveaut&#233;s &#224; compter du 11/12/1997 12:30:00 <img");
    // The same heading is looked for twice: followed by an image on the news page, and as the text
    // of a link in the index.
    EXPECT_NE(s.Html("nouveautes.html").find(heading), std::string::npos);
    EXPECT_NE(s.Html("index.html")
                  .find(Cp1252("Les nouveaut&#233;s &#224; compter du 11/12/1997 12:30:00</a>")),
              std::string::npos);
    // A publication date later than every clip: the first line and the footer.
    const std::string news = s.Html("nouveautes.html");
    // Each line ends in one '\n', so two of them leave no room for an author's section.
    EXPECT_EQ(std::count(news.begin(), news.end(), '\n'), 2);
    EXPECT_NE(s.Html("vieilleries.html").find("Toutes les vieilleries jusqu'au 03/11/1997 <img"),
              std::string::npos);
}

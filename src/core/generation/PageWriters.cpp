/*
 * Builds the HTML pages of the sound site and its upload macro file, sending the text to a
 * TextWriter that may be memory or a file. The clip pages share one path: the page picks a date
 * window, EcrireAuteur writes an author's block for that window, and EcrireSon writes the clips
 * and adds them to a ClipTally. GenererPage can record where its old blocks lie, so that
 * GenererVieilleries copies them instead of writing them again. GenererIndex prints totals handed
 * to it and the sizes of pages on disk, so it has to run after those pages are in place.
 */
#include "core/generation/PageWriters.h"

#include <algorithm>

#include "core/catalogue/CatalogueFiles.h"
#include "core/generation/NewsFeed.h"
#include "core/generation/OldBlocks.h"
#include "core/text/Cp1252.h"
#include "core/text/PercentEncode.h"

namespace zib {

namespace {

// The program's texts with accents, in Windows-1252, made once.
struct Texts {
    std::string duration = Cp1252("<td align=center width=5%>Durée</td>");
    std::string footer = Cp1252("<p align=\"center\">Dernière modification le ");
    std::string newsTitle = Cp1252("<title>Les zibulons de l'Info - Les nouveautés</title>");
    std::string newsOf = Cp1252("Les nouveautés à compter du ");
    std::string encouragements =
        Cp1252("<a href=\"encouragements.html\">Vos encouragements et félicitations</a>");
    std::string informed = Cp1252(
        "<br>Si vous souhaitez être informé(e) d'une mise à jour de ces pages, envoyez moi un "
        "mail");
};

// The local static is built on the first call, and C++ guarantees that this happens once even when
// several threads write pages at the same time. After that the texts are only read.
const Texts& T() {
    static const Texts texts;
    return texts;
}

// A regional text (UTF-8) as page text (Windows-1252).
std::string PageText(std::string text) {
    // ASCII bytes are the same in UTF-8 and Windows-1252, so such a text needs no conversion. The
    // input must still be UTF-8: a text that was converted already must not come back through
    // here.
    if (IsAscii(text)) return text;
    return Cp1252(text);
}

// A file size in ko: -1 (no file) shows as 0.
std::int64_t Ko(std::int64_t bytes) { return bytes / 1024; }

}  // namespace

// ---- Blocks ----

void EcrirePiedDePage(const SiteModel& model, TextWriter& out) {
    // The footer closes body and html, so it has to be the last thing written to a page. The
    // paragraph it closes is opened inside T().footer.
    const std::string email = PageText(model.site.webmasterEmail);
    out.Line("<p>&nbsp;</p><hr size=\"1\" width=\"75%\"><font size=-1>", T().footer,
             PageText(FormatPageDate(model.TodaysDate, model.regional)), " - ",
             "<a href=\"mailto:", email, "\">", email, "</a>", "</p></font></body></html>");
}

// Writes one clip if its date lies in the window, which includes DateDebut and excludes DateFin.
// Two windows that meet at a date therefore never both show a clip of that date. A clip outside
// the window leaves both the page and the tally untouched.
void EcrireSon(const SiteModel& model, const SonEntry& clip, TextWriter& out, TDateTime DateDebut,
               TDateTime DateFin, ClipTally& tally) {
    const TDateTime d = clip.DateAjout;
    if (d < DateDebut || d >= DateFin) return;
    ++tally.clips;
    tally.bytes += clip.Taille;
    // The old windows pass model.DateCoupure itself as DateFin, so an exact comparison recognises
    // them. Such a clip is one plain line, without table cells, size or link, but it has already
    // been counted in the tally.
    if (DateFin == model.DateCoupure) {  // an old window: the clip is no longer published
        out.PutText(model.Description(clip), clip.descriptionAscii);
        out.Line("<br>");
        return;
    }
    out.Line("<tr>");
    out.Put("<td width=5%>");
    if (d >= model.DateLimite) {
        out.Put("<img src=\"images/new.gif\">");
    } else {
        out.Put("<font size=-4>");
        out.Put(PageText(FormatPageDate(d, model.regional)));
        out.Put("</font>");
    }
    out.Line("</td>");
    // A window that starts before DateCoupure and ends after it, as the news window may, can hold
    // clips on both sides. Those before the cut get the bare description, since a link would lead
    // to a sound that is no longer published.
    if (d >= model.DateCoupure) {
        out.Put("<td width=85%><a href=\"sons/");
        out.Put(PercentEncode(model.Fichier(clip)));
        out.Put("\">");
        out.PutText(model.Description(clip), clip.descriptionAscii);
        out.Line("</a></td>");
    } else {
        out.Put("<td width=85%>");
        out.PutText(model.Description(clip), clip.descriptionAscii);
        out.Line("</td>");
    }
    out.Put("<td width=5% align=center>");
    out.PutInt(clip.Taille / 1024);
    out.Put("</td>");
    out.Put("<td width=5% align=center>");
    // The estimate takes the WAV header off the size and divides the sound data by the bytes per
    // second. The cast comes before the division, so fractions of a second are kept.
    double duration = static_cast<double>(clip.Taille - EnTeteWav) / OctetsParSeconde;
    // Only a published clip (shown with its link) shows its real duration: the news page
    // may also list clips that are no longer published, and keeps their size figure.
    if (const std::optional<double> real =
            d >= model.DateCoupure ? model.RealDuration(clip) : std::optional<double>()) {
        duration = *real;
        ++tally.realClips;
        // These bytes are tallied apart because GenererIndex takes the measured clips out of its
        // estimate by size and adds their real seconds instead. A clip counted here without its
        // bytes would be counted twice there.
        tally.realBytes += clip.Taille;
        tally.realDurations.push_back(duration);
    }
    out.Put(PageText(FormatFixed2(duration, model.regional)));
    out.Line("</td>", "</tr>");
}

void EcrireAuteur(const SiteModel& model, std::int32_t i, TextWriter& out, TDateTime DateDebut,
                  TDateTime DateFin, ClipTally& tally) {
    // The author number is checked before it serves as an index or reaches the model's date
    // functions, so an author beyond kMaxAuteurs simply has no block.
    if (i < 0 || i >= kMaxAuteurs) return;
    // Both bounds are inclusive here, unlike the test of each clip.
    if (model.DateDernier(i) < DateDebut || model.DatePremier(i) > DateFin) return;
    const TAuteurRec& author = model.Auteurs[static_cast<std::size_t>(i)];
    out.Line("<p>&nbsp;</p>", "<table border=0 width=100% bgcolor=#008080><tr>");
    // The size and duration headings are written only when the window goes past DateCoupure. This
    // has to agree with EcrireSon, which writes those two cells only when DateFin differs from
    // DateCoupure.
    if (DateFin > model.DateCoupure)
        out.Line("<td width=90%><strong>", author.Description, "</strong></td>",
                 "<td align=center width=5%>Taille</td>", T().duration);
    else
        out.Line("<td width=100%><strong>", author.Description, "</strong></td>");
    out.Line("<tr></table><table border=0 width=100%>");
    // The list is newest first: the clips of the window are the ones between the first
    // clip older than DateFin and the first clip older than DateDebut.
    const std::span<const SonEntry> list = model.SonsParAuteur(i);
    // The binary search is correct only while the list stays sorted by falling date. With dates 9,
    // 7, 5, 3 and a window from 4 to 8, it skips 9 and lands on 7; the loop then writes 7 and 5
    // and stops at 3.
    auto clip = std::partition_point(list.begin(), list.end(),
                                     [&](const SonEntry& s) { return s.DateAjout >= DateFin; });
    for (; clip != list.end() && clip->DateAjout >= DateDebut; ++clip)
        EcrireSon(model, *clip, out, DateDebut, DateFin, tally);
    out.Line("</table>");
}

// ---- Page files ----

void GenererPage(const SiteModel& model, std::int32_t j, bool Vieilleries, TextWriter& out,
                 ClipTally& tally, std::vector<OldBlockSpan>* blocks) {
    // The page number is used unchecked, so the caller must pass a valid index into model.Pages.
    const TPageRec& page = model.Pages[static_cast<std::size_t>(j)];
    const std::string title = Vieilleries ? page.Titre + " - Vieilleries" : page.Titre;
    // The two windows meet at DateCoupure: a clip dated exactly then belongs to the current page
    // and not to the "Vieilleries" one.
    const TDateTime start = Vieilleries ? model.DateMin : model.DateCoupure;
    const TDateTime end = Vieilleries ? model.DateCoupure : model.DateMax;
    out.Line("<html><head>", "<title>Les zibulons de l'Info - ", title, "</title>",
             "</head><body background=\"images/zqzlogo.gif\">", "<center><b>", title,
             "</b></center>");
    for (std::size_t i = 0; i < model.Auteurs.size(); ++i) {
        if (model.Auteurs[i].Page != j) continue;
        // Position counts the bytes already sent to the file as well as those still in the buffer,
        // so the span holds offsets in the finished page. An author with nothing in the window
        // writes nothing and gets a span of length 0.
        const std::uint64_t begin = out.Position();
        EcrireAuteur(model, static_cast<std::int32_t>(i), out, start, end, tally);
        // The archive page lists the same block (DateMin to DateCoupure) for this author.
        if (Vieilleries && blocks && i < static_cast<std::size_t>(kMaxAuteurs))
            blocks->push_back({static_cast<std::int32_t>(i), begin,
                               static_cast<std::size_t>(out.Position() - begin)});
    }
    EcrirePiedDePage(model, out);
}

// ---- News and archive pages ----

void GenererNouveautes(const SiteModel& model, TextWriter& out) {
    // EcrireAuteur needs a tally, but this one is dropped at the end: the clips listed here also
    // stand on their authors' pages, and must not be added to a total again.
    ClipTally tally;
    out.Line("<html><head>", T().newsTitle, "</head><body background=\"images/zqzlogo.gif\">",
             "<center><b><img src=\"images/new.gif\"> ", T().newsOf,
             PageText(DateTimeToStr(model.DateLimite, model.regional)),
             " <img src=\"images/new.gif\"></b></center>", "<p>&nbsp;</p>");
    for (std::size_t i = 0; i < model.Auteurs.size(); ++i)
        EcrireAuteur(model, static_cast<std::int32_t>(i), out, model.DateLimite, model.DateMax,
                     tally);
    EcrirePiedDePage(model, out);
}

void GenererVieilleries(const SiteModel& model, TextWriter& out, const OldBlocks* copies) {
    ClipTally tally;
    // The window stops before DateCoupure, so the title shows that date less one.
    out.Line("<html><head>", "<title>Les zibulons de l'Info - Les vieilleries</title>",
             "</head><body background=\"", "images/", "zqzlogo.gif\">", "<center><b><img src=\"",
             "images/", "oldest.gif\"> ", "Toutes les vieilleries jusqu'au ",
             PageText(FormatShortDate(model.DateCoupure - 1, model.regional)), " <img src=\"",
             "images/", "oldest.gif\"></b></center>", "<p>&nbsp;</p>");
    for (std::size_t i = 0; i < model.Auteurs.size(); ++i) {
        const auto author = static_cast<std::int32_t>(i);
        // A block that cannot be copied is written afresh with the same window as GenererPage uses
        // for old clips, so the page reads the same either way. CopyInto must leave nothing behind
        // when it returns false, or the author would appear twice.
        if (!copies || !copies->CopyInto(author, out))
            EcrireAuteur(model, author, out, model.DateMin, model.DateCoupure, tally);
    }
    EcrirePiedDePage(model, out);
}

// ---- Index page ----

void GenererIndex(const SiteModel& model, TextWriter& out, const IndexTotals& totals) {
    const std::string& base = model.BaseHTML;
    out.Line("<html><head>", "<title>Les zibulons de l'Info</title>", "</head><body background=\"",
             "images/", "zqzlogo.gif\"><center>",
             "<a href=\"info.html\">Informations concernant le site</a>", " | ", T().encouragements,
             T().informed, "<p>&nbsp;</p>");

    // One header is taken off for each clip. The cast makes the product 64 bits wide, and the
    // integer division drops the fraction of a second.
    std::int64_t seconds =
        (totals.TailleTotale - static_cast<std::int64_t>(EnTeteWav) * totals.NombreSons) /
        OctetsParSeconde;
    if (totals.realClips > 0) {  // the other clips' figure from their sizes, plus these
        const std::int64_t bySize =
            totals.TailleTotale - totals.realBytes -
            static_cast<std::int64_t>(EnTeteWav) * (totals.NombreSons - totals.realClips);
        // Say a header is 50 bytes and a second 1000 bytes. Three clips total 9150 bytes, and one
        // of them, of 3050 bytes, really lasts 2.5 s. The other two give (9150 - 3050 - 100) /
        // 1000 = 6 s, the sum is 8.5, and 8 is kept.
        seconds = static_cast<std::int64_t>(static_cast<double>(bySize) / OctetsParSeconde +
                                            totals.realSeconds);
    }
    out.Put("<font size=+1><b>Actuellement, ");
    out.PutInt(model.soundFileCount);
    out.Put(" fichiers dont ");
    out.PutInt(totals.NombreSons);
    out.Put(" disponibles,<br>soit ");
    out.PutInt(totals.TailleTotale / 1024);
    out.Put("ko, soit ");
    // The total is split into whole minutes and the rest: 125 seconds read "2 minutes et 5
    // secondes".
    out.PutInt(seconds / 60);
    out.Put(" minutes et ");
    out.PutInt(seconds % 60);
    out.Line(" secondes", "</font><p>&nbsp;</p>");

    out.Put("<img src=\"");
    out.Put("images/");
    out.Put("new.gif\"> <a href=\"nouveautes.html\">");
    out.Put(T().newsOf);
    out.Put(PageText(DateTimeToStr(model.DateLimite, model.regional)));
    out.Put("</a> <font size=-2>[");
    // The size is read from the disk at this moment. The page must already have its final name, or
    // the index shows the size of the previous copy.
    out.PutInt(Ko(FileSizeOf(base + "nouveautes.html")));
    out.Put(" ko]</font> <img src=\"");
    out.Put("images/");
    out.Put("new.gif\"><br>");
    out.Put("<img src=\"");
    out.Put("images/");
    out.Put("oldest.gif\"> <a href=\"vieilleries.html\">");
    out.Put("Toutes les vieilleries jusqu'au ");
    out.Put(PageText(FormatShortDate(model.DateCoupure - 1, model.regional)));
    out.Put("</a> <font size=-2>[");
    out.PutInt(Ko(FileSizeOf(base + "vieilleries.html")));
    out.Put(" ko]</font> <img src=\"");
    out.Put("images/");
    out.Put("oldest.gif\">");
    out.Line("</b></center><p>&nbsp;</p>");

    // An empty group gives no line at all, not even its image. Otherwise every name but the last
    // is followed by a comma, and the last by a line break, which is why back() is reached only
    // after the empty test.
    auto ecrireListeAuteurs = [&](const std::vector<const std::string*>& list, const char* image) {
        if (list.empty()) return;
        out.Line("<img src=\"images/", image, ".gif\"> ");
        for (std::size_t k = 0; k + 1 < list.size(); ++k) out.Line(*list[k], ", ");
        out.Line(*list.back(), "<br>");
    };

    // The lists are cleared for each page rather than made again, which keeps their memory. They
    // point at descriptions inside the model, which must not change while the index is written.
    std::vector<const std::string*> newer, updated, older, oldest;
    for (std::size_t j = 0; j < model.Pages.size(); ++j) {
        if (!model.PageWritten(j)) continue;  // reported by ChoosePages, and written nowhere
        newer.clear();
        updated.clear();
        older.clear();
        oldest.clear();
        for (std::size_t i = 0;
             i < model.Auteurs.size() && i < static_cast<std::size_t>(kMaxAuteurs); ++i) {
            if (model.Auteurs[i].Page != static_cast<std::int32_t>(j)) continue;
            const std::string* description = &model.Auteurs[i].Description;
            const auto a = static_cast<std::int32_t>(i);
            // The author's last clip chooses the pair of groups, then a second date the group.
            // With DateLimite at 100 and DateCoupure at 50: clips from 110 to 120 are newer, from
            // 30 to 110 updated, from 30 to 70 older, and from 30 to 40 oldest.
            if (model.DateDernier(a) >= model.DateLimite)
                (model.DatePremier(a) >= model.DateLimite ? newer : updated).push_back(description);
            else
                (model.DateDernier(a) >= model.DateCoupure ? older : oldest).push_back(description);
        }
        const TPageRec& page = model.Pages[j];
        // Both values are bytes, whatever their names say; Ko divides them when they are printed.
        // The path uses Emplacement as it is, while the links below need its percent-encoded form.
        const std::int32_t kbOld = FileSizeOf(base + page.Emplacement + "-old.html");
        const std::int32_t kbCurrent = FileSizeOf(base + page.Emplacement + ".html");
        out.Put("<p>&nbsp;</p>");
        out.Put("<table border=0 cellspacing=0 width=100% bgcolor=#008080><tr><td>");
        const std::string lien = PercentEncode(page.Emplacement);
        out.Put("<strong><a href=\"");
        out.Put(lien);
        out.Put(".html\">");
        out.Put(page.Titre);
        out.Put("</a></strong> <font size=-2>[");
        out.PutInt(Ko(kbCurrent));
        out.Put(" ko]</font></td><td align=right>");
        out.Put("<a href=\"");
        out.Put(lien);
        out.Put("-old.html\">");
        out.Put("Vieilleries</a> <font size=-2>[");
        out.PutInt(Ko(kbOld));
        out.Put(" ko]</font></td>");
        out.Line("</tr></table>");
        ecrireListeAuteurs(newer, "new");
        ecrireListeAuteurs(updated, "updated");
        ecrireListeAuteurs(older, "old");
        ecrireListeAuteurs(oldest, "oldest");
    }

    out.Put("<p>&nbsp;</p><table border=0 width=100%>");
    out.Put("<tr><td width=100% bgcolor=\"#008080\"><strong>D'autres sites");
    out.Put("</strong></td></tr></table>");
    for (const std::string& address : model.site.otherSites) {
        const std::string a = PageText(address);
        out.Put("<p><img src=\"images/lien.gif\"><a href=\"");
        out.Put(a);
        out.Put("\">");
        out.Put(a);
        out.Put("</a></p>");
    }
    // The pieces since the "D'autres sites" table were put without line ends, so the table and the
    // links form a single line that ends here.
    out.EndLine();
    EcrirePiedDePage(model, out);
}

// ---- Upload macro file ----

void GenererMacros(const SiteModel& model, TextWriter& out) {
    // The order of the commands matters: the rm lines act in the remote sound folder entered just
    // before, and come ahead of the put that sends the sounds. Both sides then go up one folder,
    // where the pages are sent.
    out.Line("macro .open.kiro");
    out.Line("   lcd");
    out.Line("   lcd private/kiro/sons");
    out.Line("   cd /sons");
    // Oldest first, every clip that is not published.
    model.ForEachUnpublishedName([&](std::string_view fileName) { out.Line("   rm ", fileName); });
    out.Line("   put *.wav");
    out.Line("   lcd ..");
    out.Line("   cd ..");
    out.Line("   put *.html");
    out.Line("end");
}

// ---- Starter pages ----

namespace {

std::string Mail(const SiteModel& model) {
    const std::string email = PageText(model.site.webmasterEmail);
    return "<a href=\"mailto:" + email + "\">" + email + "</a>";
}

// Only the literal goes through Cp1252. Mail returns Windows-1252 text already, so it is appended
// after the conversion; inside the call, an address with accents would be converted twice.
std::string StarterFooter(const SiteModel& model) {
    return Cp1252(
               "<p>&nbsp;</p><hr size=\"1\" width=\"75%\"><font size=-1><p "
               "align=\"center\"><a href=\"index.html\">Retour à l'accueil</a> - ") +
           Mail(model) + "</p></font></body></html>";
}

// The title is expected in UTF-8 and is converted here, so callers pass their literals
// unconverted.
void StarterHead(TextWriter& out, const char* title) {
    out.Line("<html><head><title>Les zibulons de l'Info - ", Cp1252(title), "</title>",
             "</head><body background=\"images/zqzlogo.gif\">", "<center><b>", Cp1252(title),
             "</b></center>", "<p>&nbsp;</p>");
}

}  // namespace

void WriteInfoPage(const SiteModel& model, TextWriter& out) {
    StarterHead(out, "Informations concernant le site");
    out.Line(
        Cp1252("<p>Ce site rassemble de courts extraits sonores des zibulons, au format "
               "WAV, classés par page et par personnage. Cliquez sur la description "
               "d'un son pour l'écouter ou l'enregistrer.</p>"));
    out.Line(
        Cp1252("<p>La place est comptée : les sons les plus récents sont en ligne, les "
               "plus anciens quittent le site et restent cités dans les <a "
               "href=\"vieilleries.html\">vieilleries</a>.</p>"));
    // This legend explains the four images that GenererIndex puts before its groups of authors. A
    // change to the rule that sorts authors there has to be carried over to these sentences.
    out.Line(
        Cp1252("<p><img src=\"images/new.gif\"> un son ou un personnage nouveau<br>"
               "<img src=\"images/updated.gif\"> un personnage qui a de nouveaux sons<br>"
               "<img src=\"images/old.gif\"> un personnage sans nouveau son<br>"
               "<img src=\"images/oldest.gif\"> un personnage dont les sons ne sont "
               "plus en ligne</p>"));
    // The link itself uses the bare feed name, relative to the page, while the text shown to the
    // visitor is the full public address to paste into a reader.
    out.Line(Cp1252("<p>Pour suivre l'arrivée des nouveaux sons dans un lecteur de flux, "
                    "abonnez-vous au flux des nouveautés : <a href=\"") +
             kNewsFeedName + "\">" + PublicUrl(model.site.publicAddress, kNewsFeedName) +
             "</a></p>");
    out.Line(Cp1252("<p>Pour une question, une remarque ou pour être prévenu(e) des mises à "
                    "jour, écrivez au webmestre : "),
             Mail(model), "</p>");
    out.Line(StarterFooter(model));
}

void WriteEncouragementsPage(const SiteModel& model, TextWriter& out) {
    StarterHead(out, "Vos encouragements et félicitations");
    out.Line(Cp1252("<p>Cette page rassemble les messages des visiteurs du site. Pour y "
                    "voir le vôtre, envoyez-le au webmestre : "),
             Mail(model), "</p>");
    // The page is written with this fixed line and takes no messages from the model.
    out.Line("<p>Aucun message pour le moment.</p>");
    out.Line(StarterFooter(model));
}

}  // namespace zib

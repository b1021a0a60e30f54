// The writers of the generated files: the HTML blocks shared by every page (footer,
// author section, clip entry), the page files, the news and archive pages, the index
// page and the upload macro file.
//
// Every text of the program with an accent goes through Cp1252(): the files are
// Windows-1252. Texts are assembled in full: nothing the program puts together is cut.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/generation/GenerationRun.h"
#include "core/generation/NewsFeed.h"
#include "core/text/Cp1252.h"
#include "core/text/PercentEncode.h"
#include "core/upload/LftpScript.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

// The program's texts with accents, in Windows-1252, made once.
struct Texts {
    std::string duree = Cp1252("<td align=center width=5%>Durée</td>");
    std::string pied = Cp1252("<p align=\"center\">Dernière modification le ");
    std::string titreNouveautes = Cp1252("<title>Les zibulons de l'Info - Les nouveautés</title>");
    std::string nouveautesDu = Cp1252("Les nouveautés à compter du ");
    std::string encouragements =
        Cp1252("<a href=\"encouragements.html\">Vos encouragements et félicitations</a>");
    std::string informe = Cp1252(
        "<br>Si vous souhaitez être informé(e) d'une mise à jour de ces pages, envoyez moi un "
        "mail");
};

const Texts& T() {
    static const Texts texts;
    return texts;
}

// A file size in ko: -1 (no file) shows as 0.
std::int64_t Ko(std::int64_t bytes) { return bytes / 1024; }

}  // namespace

GenerationRun::Redaction GenerationRun::Propre() {
    Redaction r;
    r.tampon = &tampon_;
    r.echecs = &failures_;
    r.liens = &liens_;
    r.nombre = NombreSons;
    r.taille = TailleTotale;
    r.nombreReels = NombreSonsReels;
    r.tailleReels = TailleSonsReels;
    r.dureeReels = DureeSonsReels;
    return r;
}

void GenerationRun::Rendre(const Redaction& r) {
    NombreSons = r.nombre;
    TailleTotale = r.taille;
    NombreSonsReels = r.nombreReels;
    TailleSonsReels = r.tailleReels;
    DureeSonsReels = r.dureeReels;
}

template <class Write>
void GenerationRun::WriteFileWith(const std::string& name, Redaction& r, Write write,
                                  int* relecture) {
    OutputFile out(catalogue_.folders.BaseHTML, name, std::move(*r.tampon));
    if (anciens_) out.RemoveOldCopyWith(*anciens_);
    // The pages are pure ASCII, and their links are checked at the end of the run; the
    // macro file and the upload script keep their bytes.
    if (name.ends_with(".html")) {
        out.UseCharacterReferences(true);
        out.ScanLinks(*r.liens, name);
    }
    write(out);
    if (relecture) *relecture = out.ReadBack();
    std::string reason;
    if (!out.Commit(reason)) {
        r.echecs->push_back({Cp1252ToUtf8(out.Path()), reason});
        if (relecture && *relecture >= 0) {
            ::close(*relecture);
            *relecture = -1;
        }
    }
    *r.tampon = out.ReleaseBuffer();
}

// ---- Blocks ----

void GenerationRun::EcrirePiedDePage(TextWriter& out) const {
    const std::string email = PageText(site_.webmasterEmail);
    out.Line("<p>&nbsp;</p><hr size=\"1\" width=\"75%\"><font size=-1>", T().pied,
             PageText(FormatPageDate(DateDuJour, regional_)), " - ", "<a href=\"mailto:", email,
             "\">", email, "</a>", "</p></font></body></html>");
}

void GenerationRun::EcrireAuteur(std::int32_t i, const TAuteurRec& auteur, TextWriter& out,
                                 TDateTime DateDebut, TDateTime DateFin) {
    Redaction r = Propre();
    EcrireAuteur(r, i, auteur, out, DateDebut, DateFin);
    Rendre(r);
}

void GenerationRun::EcrireAuteur(Redaction& r, std::int32_t i, const TAuteurRec& auteur,
                                 TextWriter& out, TDateTime DateDebut, TDateTime DateFin) {
    if (i < 0 || i >= MaxAuteurs) return;
    // The old clips' block, which an author's "-old.html" page and the archive page both
    // show during a run: made once (characters already as references) for the old page, and
    // copied from that page's file for the archive page (its links were scanned in the old
    // page, which the run's link check takes first). Anywhere else, or where the old page
    // could not be written or read back, the block is made where it goes.
    const bool ancien = !blocsAnciens_.empty() && DateDebut == DateMin && DateFin == DateCoupure;
    if (ancien) {
        BlocAncien& bloc = blocsAnciens_[static_cast<std::size_t>(i)];
        if (bloc.page >= 0) {
            const int fichier = relectures_[static_cast<std::size_t>(bloc.page)];
            if (fichier >= 0 && out.PutScannedFromFile(fichier, bloc.debut, bloc.longueur)) {
                r.nombre += bloc.nombre;
                r.taille += bloc.taille;
                return;
            }
        } else if (r.pageVieille >= 0) {
            // Written straight into the old page: where it lies there is all the archive page
            // needs.
            const std::int32_t nombre = r.nombre;
            const std::int64_t taille = r.taille;
            const std::uint64_t debut = out.Position();
            EcrireBlocAuteur(r, i, auteur, out, DateDebut, DateFin);
            bloc.page = r.pageVieille;
            bloc.debut = debut;
            bloc.longueur = static_cast<std::size_t>(out.Position() - debut);
            bloc.nombre = r.nombre - nombre;
            bloc.taille = r.taille - taille;
            return;
        }
    }
    EcrireBlocAuteur(r, i, auteur, out, DateDebut, DateFin);
}

void GenerationRun::EcrireBlocAuteur(Redaction& r, std::int32_t i, const TAuteurRec& auteur,
                                     TextWriter& out, TDateTime DateDebut, TDateTime DateFin) {
    // Both bounds are inclusive here, unlike the test of each clip.
    if (DateDernier[i] < DateDebut || DatePremier[i] > DateFin) return;
    out.Line("<p>&nbsp;</p>", "<table border=0 width=100% bgcolor=#008080><tr>");
    if (DateFin > DateCoupure)
        out.Line("<td width=90%><strong>", auteur.Description, "</strong></td>",
                 "<td align=center width=5%>Taille</td>", T().duree);
    else
        out.Line("<td width=100%><strong>", auteur.Description, "</strong></td>");
    out.Line("<tr></table><table border=0 width=100%>");
    // The list is newest first: the clips of the window are the ones between the first
    // clip older than DateFin and the first clip older than DateDebut.
    const std::span<const SonEntry> liste = SonsParAuteur[i];
    auto son = std::partition_point(liste.begin(), liste.end(),
                                    [&](const SonEntry& s) { return s.DateAjout >= DateFin; });
    for (; son != liste.end() && son->DateAjout >= DateDebut; ++son)
        if (son->Auteur == i) EcrireSon(r, *son, out, DateDebut, DateFin);
    out.Line("</table>");
}

void GenerationRun::EcrireSon(const SonEntry& son, TextWriter& out, TDateTime DateDebut,
                              TDateTime DateFin) {
    Redaction r = Propre();
    EcrireSon(r, son, out, DateDebut, DateFin);
    Rendre(r);
}

void GenerationRun::EcrireSon(Redaction& r, const SonEntry& son, TextWriter& out,
                              TDateTime DateDebut, TDateTime DateFin) {
    const TDateTime d = son.DateAjout;
    if (d < DateDebut || d >= DateFin) return;
    ++r.nombre;
    r.taille += son.Taille;
    if (DateFin == DateCoupure) {  // an old window: the clip is no longer published
        out.PutText(Description(son), son.descriptionAscii);
        out.Line("<br>");
        return;
    }
    out.Line("<tr>");
    out.Put("<td width=5%>");
    if (d >= DateLimite) {
        out.Put("<img src=\"images/new.gif\">");
    } else {
        out.Put("<font size=-4>");
        out.Put(PageText(FormatPageDate(d, regional_)));
        out.Put("</font>");
    }
    out.Line("</td>");
    if (d >= DateCoupure) {
        out.Put("<td width=85%><a href=\"sons/");
        out.Put(PercentEncode(Fichier(son)));
        out.Put("\">");
        out.PutText(Description(son), son.descriptionAscii);
        out.Line("</a></td>");
    } else {
        out.Put("<td width=85%>");
        out.PutText(Description(son), son.descriptionAscii);
        out.Line("</td>");
    }
    out.Put("<td width=5% align=center>");
    out.PutInt(son.Taille / 1024);
    out.Put("</td>");
    out.Put("<td width=5% align=center>");
    double duree = static_cast<double>(son.Taille - EnTeteWav) / OctetsParSeconde;
    // Only a published clip (shown with its link) has its file read: the news page may also
    // list clips that are no longer published, by the thousand, and keeps their size figure.
    if (const std::optional<double> reelle =
            d >= DateCoupure ? DureeReelle(son) : std::optional<double>()) {
        duree = *reelle;
        ++r.nombreReels;
        r.tailleReels += son.Taille;
        r.dureeReels += duree;
        if (r.durees) r.durees->push_back(duree);
    }
    out.Put(PageText(FormatFixed2(duree, regional_)));
    out.Line("</td>", "</tr>");
}

// ---- Page files ----

void GenerationRun::GenererPage(std::int32_t j, const TPageRec& page, bool Vieilleries) {
    Redaction r = Propre();
    EcrirePage(r, j, page, Vieilleries);
    Rendre(r);
}

void GenerationRun::EcrirePage(Redaction& r, std::int32_t j, const TPageRec& page,
                               bool Vieilleries) {
    const std::string name = page.Emplacement + (Vieilleries ? "-old.html" : ".html");
    const std::string titre = Vieilleries ? page.Titre + " - Vieilleries" : page.Titre;
    const TDateTime debut = Vieilleries ? DateMin : DateCoupure;
    const TDateTime fin = Vieilleries ? DateCoupure : DateMax;
    // During a run, an old page keeps its authors' blocks of old clips for the archive page,
    // which reads them back from the page's file: the file stays open for it, but only that
    // of a page with authors (a run has at most MaxAuteurs of them, whatever its pages).
    const bool garde = Vieilleries && !blocsAnciens_.empty() && j >= 0 &&
                       static_cast<std::size_t>(j) < relectures_.size() &&
                       std::any_of(Auteurs.begin(), Auteurs.end(),
                                   [&](const TAuteurRec& a) { return a.Page == j; });
    r.pageVieille = garde ? j : -1;
    WriteFileWith(
        name, r,
        [&](TextWriter& out) {
            out.Line("<html><head>", "<title>Les zibulons de l'Info - ", titre, "</title>",
                     "</head><body background=\"images/zqzlogo.gif\">", "<center><b>", titre,
                     "</b></center>");
            for (std::size_t i = 0; i < Auteurs.size(); ++i)
                if (Auteurs[i].Page == j)
                    EcrireAuteur(r, static_cast<std::int32_t>(i), Auteurs[i], out, debut, fin);
            EcrirePiedDePage(out);
        },
        garde ? &relectures_[static_cast<std::size_t>(j)] : nullptr);
    r.pageVieille = -1;
}

// ---- News and archive pages ----

void GenerationRun::GenererNouveautes() {
    Status("Génération des nouveautés");
    Redaction r = Propre();
    EcrireNouveautes(r);
    Rendre(r);
}

void GenerationRun::EcrireNouveautes(Redaction& r) {
    WriteFileWith("nouveautes.html", r, [&](TextWriter& out) {
        out.Line("<html><head>", T().titreNouveautes,
                 "</head><body background=\"images/zqzlogo.gif\">",
                 "<center><b><img src=\"images/new.gif\"> ", T().nouveautesDu,
                 PageText(DateTimeToStr(DateLimite, regional_)),
                 " <img src=\"images/new.gif\"></b></center>", "<p>&nbsp;</p>");
        for (std::size_t i = 0; i < Auteurs.size(); ++i)
            EcrireAuteur(r, static_cast<std::int32_t>(i), Auteurs[i], out, DateLimite, DateMax);
        EcrirePiedDePage(out);
    });
}

void GenerationRun::WriteFeed(Redaction& r) {
    // The clips of the news page's window whose author it shows, newest first; those no
    // longer published are on it without a link.
    std::vector<FeedClip> clips;
    for (const std::uint32_t k : TousLesSons) {
        const SonEntry& son = sons_[k];
        if (son.DateAjout >= DateMax) continue;
        if (son.DateAjout < DateLimite) break;
        if (son.Auteur < 0 || static_cast<std::size_t>(son.Auteur) >= Auteurs.size()) continue;
        clips.push_back({Description(son), Fichier(son), static_cast<std::uint32_t>(son.Auteur),
                         son.DateAjout, son.DateAjout >= DateCoupure});
    }
    std::vector<std::string_view> names;
    for (const TAuteurRec& auteur : Auteurs) names.push_back(auteur.Description);
    NewsFeed feed;
    feed.publicAddress = site_.publicAddress;
    feed.authorNames = names;
    feed.clips = clips;
    feed.updatedWhenEmpty = DateDuJour;
    WriteFileWith(kNewsFeedName, r, [&](TextWriter& out) { WriteNewsFeed(out, feed); });
}

void GenerationRun::GenererVieilleries() {
    Status("Génération des vieilleries");
    Redaction r = Propre();
    EcrireVieilleries(r);
    Rendre(r);
}

void GenerationRun::EcrireVieilleries(Redaction& r) {
    WriteFileWith("vieilleries.html", r, [&](TextWriter& out) {
        out.Line("<html><head>", "<title>Les zibulons de l'Info - Les vieilleries</title>",
                 "</head><body background=\"", "images/", "zqzlogo.gif\">",
                 "<center><b><img src=\"", "images/", "oldest.gif\"> ",
                 "Toutes les vieilleries jusqu'au ",
                 PageText(FormatShortDate(DateCoupure - 1, regional_)), " <img src=\"", "images/",
                 "oldest.gif\"></b></center>", "<p>&nbsp;</p>");
        for (std::size_t i = 0; i < Auteurs.size(); ++i)
            EcrireAuteur(r, static_cast<std::int32_t>(i), Auteurs[i], out, DateMin, DateCoupure);
        EcrirePiedDePage(out);
    });
}

// ---- Index page ----

void GenerationRun::GenererIndex() {
    Status("Génération de l'index");
    const std::string& base = catalogue_.folders.BaseHTML;
    Redaction r = Propre();
    WriteFileWith("index.html", r, [&](TextWriter& out) {
        out.Line("<html><head>", "<title>Les zibulons de l'Info</title>",
                 "</head><body background=\"", "images/", "zqzlogo.gif\"><center>",
                 "<a href=\"info.html\">Informations concernant le site</a>", " | ",
                 T().encouragements, T().informe, "<p>&nbsp;</p>");

        std::int64_t secondes =
            (TailleTotale - static_cast<std::int64_t>(EnTeteWav) * NombreSons) / OctetsParSeconde;
        if (NombreSonsReels > 0) {  // the other clips' figure from their sizes, plus these
            const std::int64_t parTaille =
                TailleTotale - TailleSonsReels -
                static_cast<std::int64_t>(EnTeteWav) * (NombreSons - NombreSonsReels);
            secondes = static_cast<std::int64_t>(static_cast<double>(parTaille) / OctetsParSeconde +
                                                 DureeSonsReels);
        }
        out.Put("<font size=+1><b>Actuellement, ");
        out.PutInt(catalogue_.SonFile->Count());
        out.Put(" fichiers dont ");
        out.PutInt(NombreSons);
        out.Put(" disponibles,<br>soit ");
        out.PutInt(TailleTotale / 1024);
        out.Put("ko, soit ");
        out.PutInt(secondes / 60);
        out.Put(" minutes et ");
        out.PutInt(secondes % 60);
        out.Line(" secondes", "</font><p>&nbsp;</p>");

        out.Put("<img src=\"");
        out.Put("images/");
        out.Put("new.gif\"> <a href=\"nouveautes.html\">");
        out.Put(T().nouveautesDu);
        out.Put(PageText(DateTimeToStr(DateLimite, regional_)));
        out.Put("</a> <font size=-2>[");
        out.PutInt(Ko(FileSizeOf(base + "nouveautes.html")));
        out.Put(" ko]</font> <img src=\"");
        out.Put("images/");
        out.Put("new.gif\"><br>");
        out.Put("<img src=\"");
        out.Put("images/");
        out.Put("oldest.gif\"> <a href=\"vieilleries.html\">");
        out.Put("Toutes les vieilleries jusqu'au ");
        out.Put(PageText(FormatShortDate(DateCoupure - 1, regional_)));
        out.Put("</a> <font size=-2>[");
        out.PutInt(Ko(FileSizeOf(base + "vieilleries.html")));
        out.Put(" ko]</font> <img src=\"");
        out.Put("images/");
        out.Put("oldest.gif\">");
        out.Line("</b></center><p>&nbsp;</p>");

        auto ecrireListeAuteurs = [&](const std::vector<const std::string*>& liste,
                                      const char* image) {
            if (liste.empty()) return;
            out.Line("<img src=\"images/", image, ".gif\"> ");
            for (std::size_t k = 0; k + 1 < liste.size(); ++k) out.Line(*liste[k], ", ");
            out.Line(*liste.back(), "<br>");
        };

        std::vector<const std::string*> nouveaux, misAJour, anciens, tresAnciens;
        for (std::size_t j = 0; j < Pages.size(); ++j) {
            if (!PageEcrite(j)) continue;  // reported by ChoisirPages, and written nowhere
            nouveaux.clear();
            misAJour.clear();
            anciens.clear();
            tresAnciens.clear();
            for (std::size_t i = 0; i < Auteurs.size() && i < static_cast<std::size_t>(MaxAuteurs);
                 ++i) {
                if (Auteurs[i].Page != static_cast<std::int32_t>(j)) continue;
                const std::string* description = &Auteurs[i].Description;
                if (DateDernier[i] >= DateLimite)
                    (DatePremier[i] >= DateLimite ? nouveaux : misAJour).push_back(description);
                else
                    (DateDernier[i] >= DateCoupure ? anciens : tresAnciens).push_back(description);
            }
            const TPageRec& page = Pages[j];
            const std::int32_t koVieux = FileSizeOf(base + page.Emplacement + "-old.html");
            const std::int32_t koCourant = FileSizeOf(base + page.Emplacement + ".html");
            out.Put("<p>&nbsp;</p>");
            out.Put("<table border=0 cellspacing=0 width=100% bgcolor=#008080><tr><td>");
            const std::string lien = PercentEncode(page.Emplacement);
            out.Put("<strong><a href=\"");
            out.Put(lien);
            out.Put(".html\">");
            out.Put(page.Titre);
            out.Put("</a></strong> <font size=-2>[");
            out.PutInt(Ko(koCourant));
            out.Put(" ko]</font></td><td align=right>");
            out.Put("<a href=\"");
            out.Put(lien);
            out.Put("-old.html\">");
            out.Put("Vieilleries</a> <font size=-2>[");
            out.PutInt(Ko(koVieux));
            out.Put(" ko]</font></td>");
            out.Line("</tr></table>");
            ecrireListeAuteurs(nouveaux, "new");
            ecrireListeAuteurs(misAJour, "updated");
            ecrireListeAuteurs(anciens, "old");
            ecrireListeAuteurs(tresAnciens, "oldest");
        }

        out.Put("<p>&nbsp;</p><table border=0 width=100%>");
        out.Put("<tr><td width=100% bgcolor=\"#008080\"><strong>D'autres sites");
        out.Put("</strong></td></tr></table>");
        for (const std::string& adresse : site_.otherSites) {
            const std::string a = PageText(adresse);
            out.Put("<p><img src=\"images/lien.gif\"><a href=\"");
            out.Put(a);
            out.Put("\">");
            out.Put(a);
            out.Put("</a></p>");
        }
        out.EndLine();
        EcrirePiedDePage(out);
    });
}

// ---- Clips that are not published ----

template <class Nom>
void GenerationRun::PourLesNonPublies(Nom nom) const {
    // The file names are laid out oldest first, each after its length byte: the clips that
    // are not published are the first ones.
    const std::size_t nombre = TousLesSons.size() - NombrePublies();
    const char* p = fichiers_.data();
    for (std::size_t k = 0; k < nombre; ++k) {
        const std::size_t longueur = static_cast<unsigned char>(*p);
        nom(std::string_view(p + 1, longueur));
        p += 1 + longueur;
    }
}

// ---- Upload macro file ----

void GenerationRun::GenererMacros() {
    Status("Génération du fichier macro NcFtp");
    Redaction r = Propre();
    EcrireMacros(r);
}

void GenerationRun::EcrireMacros(Redaction& r) {
    WriteFileWith("macros", r, [&](TextWriter& out) {
        out.Line("macro .open.kiro");
        out.Line("   lcd");
        out.Line("   lcd private/kiro/sons");
        out.Line("   cd /sons");
        // Oldest first, every clip that is not published.
        PourLesNonPublies([&](std::string_view fichier) { out.Line("   rm ", fichier); });
        out.Line("   put *.wav");
        out.Line("   lcd ..");
        out.Line("   cd ..");
        out.Line("   put *.html");
        out.Line("end");
    });
}

// ---- Upload script for lftp ----

void GenerationRun::GenererScriptEnvoi(GenerationResult& result) {
    ScriptEnvoi script;
    PreparerScriptEnvoi(script);
    FinirScriptEnvoi(script, result);
}

void GenerationRun::PreparerScriptEnvoi(ScriptEnvoi& script) {
    UploadPlan plan;
    plan.host = UploadHost(site_);
    plan.user = site_.login;
    plan.remoteSounds = RemoteSoundsFolder(site_);
    // The script is run later, maybe from another working folder: relative folders of
    // this run are written as the absolute folders they name now.
    std::error_code ec;
    plan.localWav = std::filesystem::absolute(ToFsPath(catalogue_.folders.BaseWAV), ec).string();
    if (!ec)
        plan.localHtml =
            std::filesystem::absolute(ToFsPath(catalogue_.folders.BaseHTML), ec).string();
    plan.skipped = sonsEcartes_;
    // TousLesSons is newest first: the published clips come first, the others after them.
    const std::size_t publies = NombrePublies();
    for (std::size_t k = 0; k < publies; ++k) {
        const SonEntry& son = sons_[TousLesSons[k]];
        ++script.clipsPublished;
        script.bytesPublished += son.Taille;
        if (son.DateAjout < DateMax) plan.upload.push_back(Cp1252ToUtf8(Fichier(son)));
    }
    const std::size_t retires = TousLesSons.size() - publies;
    script.clipsUnpublished = static_cast<std::int32_t>(retires);
    // Removed oldest first, as the macro file does. The names are converted one at a time,
    // never all held: they are asked for in order, twice.
    std::size_t suivant = 0;  // the name `p` points to (its length byte)
    const char* p = fichiers_.data();
    auto nomRetire = [&](std::size_t i, std::string& converti) -> std::string_view {
        if (i < suivant) {
            suivant = 0;
            p = fichiers_.data();
        }
        for (; suivant < i; ++suivant) p += 1 + static_cast<unsigned char>(*p);
        const std::string_view fichier(p + 1, static_cast<unsigned char>(*p));
        if (!IsAscii(fichier)) return converti = Cp1252ToUtf8(fichier);
        return fichier;  // the same in UTF-8
    };
    if (ec) {
        script.echec = "le dossier courant est introuvable : " + FrenchReason(ec.value());
        return;
    }
    // The names to remove are not checked again: each one passed the same rule
    // (VerifierFichier) when Sons.db was read, or its clip was left out of the run.
    if (zib::Status checked = CheckLftpPlan(plan, 0, nomRetire); !checked) {
        script.echec = checked.message();
        return;
    }
    // Written in full now; it takes its name only in FinirScriptEnvoi.
    script.fichier = std::make_unique<OutputFile>(catalogue_.folders.BaseHTML, kUploadScriptName,
                                                  std::move(script.tampon));
    if (anciens_) script.fichier->RemoveOldCopyWith(*anciens_);
    WriteLftpScript(plan, retires, nomRetire,
                    [&](std::string_view piece) { script.fichier->Put(piece); });
}

void GenerationRun::FinirScriptEnvoi(ScriptEnvoi& script, GenerationResult& result) {
    result.clipsPublished += script.clipsPublished;
    result.bytesPublished += script.bytesPublished;
    result.clipsUnpublished += script.clipsUnpublished;
    const std::string scriptPath = catalogue_.folders.BaseHTML + kUploadScriptName;
    std::string reason = std::move(script.echec);
    if (script.fichier) {
        const bool written = script.fichier->Commit(reason);
        script.fichier.reset();  // the temporary file goes if it was not renamed
        if (written) return;
    }
    // A script that was not brought up to date must not be run: it would upload the old
    // list of clips beside the new pages, or remove clips still published.
    if (::unlink(ToFsPath(scriptPath).c_str()) != 0 && errno != ENOENT)
        reason += " ; l'ancien script n'a pas pu être supprimé (" + FrenchReason(errno) +
                  ") : ne l'utilisez pas";
    failures_.push_back({Cp1252ToUtf8(scriptPath), std::move(reason)});
}

}  // namespace zib

// The files of the site that the catalogue does not give: the pictures of "images/" and
// the two pages the index links to (info.html, which also gives the news feed's address,
// and encouragements.html), written only where the webmaster has none; then the check of every
// local link of the pages written.

#include <sys/stat.h>

#include <cerrno>
#include <unordered_set>

#include "core/generation/GenerationRun.h"
#include "core/generation/NewsFeed.h"
#include "core/generation/SiteImages.h"
#include "core/text/Cp1252.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

bool Exists(const std::string& cp1252Path) {
    struct stat st;
    return ::lstat(ToFsPath(cp1252Path).c_str(), &st) == 0;
}

}  // namespace

template <class Write>
void GenerationRun::WriteNewFile(const std::string& folder, const std::string& name, bool page,
                                 Write write) {
    if (Exists(folder + name)) return;
    OutputFile out(folder, name, std::move(tampon_));
    out.KeepExisting();
    if (page) {
        out.UseCharacterReferences(true);
        out.ScanLinks(liens_, name);
    }
    write(out);
    std::string reason;
    if (!out.Commit(reason)) failures_.push_back({Cp1252ToUtf8(out.Path()), reason});
    tampon_ = out.ReleaseBuffer();
}

void GenerationRun::GenererFichiersDeDepart() {
    const std::string& base = catalogue_.folders.BaseHTML;
    const std::string images = base + "images/";
    if (::mkdir(ToFsPath(images).c_str(), 0777) != 0 && errno != EEXIST)
        failures_.push_back(
            {Cp1252ToUtf8(images), "impossible de créer le dossier : " + FrenchReason(errno)});
    else
        for (const EmbeddedFile& image : SiteImages())
            WriteNewFile(images, std::string(image.name), false, [&](TextWriter& out) {
                out.Put(std::string_view(reinterpret_cast<const char*>(image.bytes.data()),
                                         image.bytes.size()));
            });

    const std::string email = PageText(site_.webmasterEmail);
    const std::string mail = "<a href=\"mailto:" + email + "\">" + email + "</a>";
    const std::string pied =
        Cp1252(
            "<p>&nbsp;</p><hr size=\"1\" width=\"75%\"><font size=-1><p "
            "align=\"center\"><a href=\"index.html\">Retour à l'accueil</a> - ") +
        mail + "</p></font></body></html>";
    auto debut = [](TextWriter& out, const char* titre) {
        out.Line("<html><head><title>Les zibulons de l'Info - ", Cp1252(titre), "</title>",
                 "</head><body background=\"images/zqzlogo.gif\">", "<center><b>", Cp1252(titre),
                 "</b></center>", "<p>&nbsp;</p>");
    };
    WriteNewFile(base, "info.html", true, [&](TextWriter& out) {
        debut(out, "Informations concernant le site");
        out.Line(
            Cp1252("<p>Ce site rassemble de courts extraits sonores des zibulons, au format "
                   "WAV, classés par page et par personnage. Cliquez sur la description "
                   "d'un son pour l'écouter ou l'enregistrer.</p>"));
        out.Line(
            Cp1252("<p>La place est comptée : les sons les plus récents sont en ligne, les "
                   "plus anciens quittent le site et restent cités dans les <a "
                   "href=\"vieilleries.html\">vieilleries</a>.</p>"));
        out.Line(
            Cp1252("<p><img src=\"images/new.gif\"> un son ou un personnage nouveau<br>"
                   "<img src=\"images/updated.gif\"> un personnage qui a de nouveaux sons<br>"
                   "<img src=\"images/old.gif\"> un personnage sans nouveau son<br>"
                   "<img src=\"images/oldest.gif\"> un personnage dont les sons ne sont "
                   "plus en ligne</p>"));
        out.Line(Cp1252("<p>Pour suivre l'arrivée des nouveaux sons dans un lecteur de flux, "
                        "abonnez-vous au flux des nouveautés : <a href=\"") +
                 kNewsFeedName + "\">" + PublicUrl(site_.publicAddress, kNewsFeedName) +
                 "</a></p>");
        out.Line(Cp1252("<p>Pour une question, une remarque ou pour être prévenu(e) des mises à "
                        "jour, écrivez au webmestre : "),
                 mail, "</p>");
        out.Line(pied);
    });
    WriteNewFile(base, "encouragements.html", true, [&](TextWriter& out) {
        debut(out, "Vos encouragements et félicitations");
        out.Line(Cp1252("<p>Cette page rassemble les messages des visiteurs du site. Pour y "
                        "voir le vôtre, envoyez-le au webmestre : "),
                 mail, "</p>");
        out.Line("<p>Aucun message pour le moment.</p>");
        out.Line(pied);
    });
}

void GenerationRun::VerifierLiens(GenerationResult& result) {
    // The published clips: those of the current window, which the upload sends.
    std::unordered_set<std::string_view> publies;
    bool fait = false;
    auto publie = [&](std::string_view nom) {
        if (!fait) {
            for (const SonEntry& son : sons_)
                if (son.DateAjout >= DateCoupure && son.DateAjout < DateMax)
                    publies.insert(Fichier(son));
            fait = true;
        }
        return publies.count(nom) > 0;
    };
    result.missingFiles =
        MissingTargets(liens_, catalogue_.folders.BaseHTML, catalogue_.folders.BaseWAV, publie);
}

}  // namespace zib

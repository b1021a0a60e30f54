// zibulons generate: the generation run without the main window.

#include <ostream>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/catalogue/Catalogue.h"
#include "core/generation/GenerationRun.h"
#include "core/generation/SiteSettings.h"
#include "core/text/Cp1252.h"
#include "core/time/DateTime.h"

namespace zib::cli {

namespace {

const char* const kHelp =
    "Usage : zibulons generate [--date TEXTE] [--db DOSSIER] [--wav DOSSIER] [--html DOSSIER]\n"
    "                          [--strict]\n"
    "\n"
    "Génère le site, comme le bouton « Générer » de la fenêtre principale : le fichier\n"
    "macro d'envoi, les deux pages de chaque page du catalogue, les nouveautés, les\n"
    "vieilleries et l'index, dans le dossier HTML, ainsi que les images et les pages\n"
    "info.html et encouragements.html quand le dossier ne les a pas encore. Les sons les plus\n"
    "récents restent publiés tant qu'ils tiennent dans l'espace disque ; les plus anciens\n"
    "passent dans les vieilleries. Les fichiers cités par les pages et absents du site sont\n"
    "signalés sur la sortie d'erreur.\n"
    "\n"
    "  --date TEXTE    date de publication, au format de date court des réglages régionaux\n"
    "                  (jj/mm/aaaa en français), éventuellement suivie d'une heure : les\n"
    "                  sons ajoutés depuis cette date sont nouveaux (par défaut : aujourd'hui)\n"
    "  --db DOSSIER    dossier du catalogue : Pages.db, Auteurs.db, Sons.db\n"
    "  --wav DOSSIER   dossier des sons\n"
    "  --html DOSSIER  dossier du site généré\n"
    "  --strict        un fichier cité par les pages et absent du site est une erreur\n"
    "\n"
    "Un dossier non donné est celui qu'enregistre le programme ; la commande ne modifie ni\n"
    "les réglages ni le catalogue. La progression s'affiche sur la sortie d'erreur.\n"
    "\n"
    "Code de retour : 0 tout a été écrit, 1 un fichier au moins n'a pas été écrit (chacun\n"
    "est nommé), le catalogue est illisible ou, avec --strict, un fichier cité manque,\n"
    "2 mauvais usage ou date illisible.\n";

// A folder argument with its trailing slashes reduced to one.
bool FolderValue(std::string utf8, std::string& folder, std::string& error) {
    while (utf8.size() > 1 && utf8.back() == '/' && utf8[utf8.size() - 2] == '/') utf8.pop_back();
    return FolderFromArgument(utf8, folder, error);
}

}  // namespace

int RunGenerate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* const prefix = "zibulons generate : ";
    std::string date, db, wav, html;
    bool haveDb = false, haveWav = false, haveHtml = false, strict = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto takeValue = [&](const char* option, std::string& into, bool* have) {
            const std::string opt(option);
            if (a == opt) {
                if (i + 1 >= args.size()) return false;
                into = args[++i];
            } else if (a.rfind(opt + "=", 0) == 0) {
                into = a.substr(opt.size() + 1);
            } else {
                return false;
            }
            if (have) *have = true;
            return true;
        };
        if (a == "--help" || a == "-h") {
            out << kHelp;
            return 0;
        }
        if (a == "--strict") {
            strict = true;
            continue;
        }
        if (!takeValue("--date", date, nullptr) && !takeValue("--db", db, &haveDb) &&
            !takeValue("--wav", wav, &haveWav) && !takeValue("--html", html, &haveHtml)) {
            if (a == "--date" || a == "--db" || a == "--wav" || a == "--html")
                err << prefix << "l'option " << a << " attend une valeur.\n\n" << kHelp;
            else
                err << prefix << "argument inattendu « " << a << " ».\n\n" << kHelp;
            return 2;
        }
    }

    Folders folders;
    std::string error;
    if (!(haveDb && haveWav && haveHtml) && !StoredFolders(folders, error)) {
        err << prefix << error << "\n";
        return 1;
    }
    if ((haveDb && !FolderValue(db, folders.BaseDB, error)) ||
        (haveWav && !FolderValue(wav, folders.BaseWAV, error)) ||
        (haveHtml && !FolderValue(html, folders.BaseHTML, error))) {
        err << prefix << error << "\n";
        return 2;
    }

    // Read only: the desktop program may hold the catalogue for writing meanwhile.
    Catalogue catalogue(Access::ReadOnly);
    catalogue.folders = folders;
    catalogue.Open();

    GenerationRun run(catalogue, RegionalSettings::FromEnvironment(), SiteSettings{},
                      [&err](const std::string& text) { err << text << "\n"
                                                            << std::flush; });
    const GenerationResult result = run.Run(date);
    if (result.dateTextFilled) err << "Date de publication : " << result.dateText << "\n";

    switch (result.outcome) {
        case GenerationResult::Outcome::BadDate:
            err << prefix << result.error << "\n";
            return 2;
        case GenerationResult::Outcome::TooManyAuthors:
        case GenerationResult::Outcome::CatalogueUnavailable:
            err << prefix << result.error << "\n";
            return 1;
        case GenerationResult::Outcome::Completed:
            break;
    }
    // Every missing file named: the command line has no box to fill.
    err << result.Message(result.missingFiles.size()) << "\n";
    // What the upload will keep on the server and remove from it.
    out << "Sons publiés : " << result.clipsPublished << " (" << result.bytesPublished
        << " octets sur un budget de " << static_cast<long long>(GenerationRun::EspaceDisque)
        << ") ; sons non publiés : " << result.clipsUnpublished << "\n";
    if (strict && !result.missingFiles.empty()) return 1;
    return result.AllWritten() ? 0 : 1;
}

}  // namespace zib::cli

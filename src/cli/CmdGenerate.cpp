// zibulons generate: the generation run without the main window.

#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/catalogue/Catalogue.h"
#include "core/generation/GenerationRun.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/SiteConfig.h"
#include "core/settings/SiteSettings.h"
#include "core/settings/StartupSettings.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/text/ShortString.h"
#include "core/time/DateTime.h"

namespace zib::cli {

namespace {

const char* const kHelp =
    "Usage : zibulons generate [--date TEXTE] [--db DOSSIER] [--wav DOSSIER] [--html DOSSIER]\n"
    "                          [--strict]\n"
    "\n"
    "Génère le site, comme le bouton « Générer » de la fenêtre principale : le fichier\n"
    "macro d'envoi, les deux pages de chaque page du catalogue, les nouveautés (la page et\n"
    "son flux nouveautes.xml), les vieilleries et l'index, dans le dossier HTML, ainsi que\n"
    "les images et les pages info.html et encouragements.html quand le dossier ne les a\n"
    "pas encore. Les sons les plus récents restent publiés tant qu'ils tiennent dans\n"
    "l'espace disque ; les plus anciens passent dans les vieilleries. Les fichiers cités\n"
    "par les pages et absents du site sont signalés sur la sortie d'erreur.\n"
    "\n"
    "  --date TEXTE    date de publication, au format de date court des réglages régionaux\n"
    "                  (jj/mm/aaaa en français) ou sous la forme aaaa-mm-jj, éventuellement\n"
    "                  suivie d'une heure (hh:mm ou hh:mm:ss) : les sons ajoutés depuis\n"
    "                  cette date sont nouveaux (par défaut : aujourd'hui)\n"
    "  --db DOSSIER    dossier du catalogue : Pages.db, Auteurs.db, Sons.db\n"
    "  --wav DOSSIER   dossier des sons\n"
    "  --html DOSSIER  dossier du site généré\n"
    "  --strict        un fichier cité par les pages et absent du site est une erreur\n"
    "\n"
    "Un dossier non donné est celui qu'enregistre le programme ; la commande ne modifie ni\n"
    "les réglages ni le catalogue. La progression s'affiche sur la sortie d'erreur.\n"
    "\n";

// The forms a date may take, for the message that refuses one: the regional short date
// ("jj/mm/aaaa" in French) and the ISO form.
std::string ExpectedDateForms(const RegionalSettings& regional) {
    return AcceptedDateForms(regional, true);
}

// A date in the ISO form "aaaa-mm-jj[ hh:mm[:ss]]" (or with "T" before the time), read
// into the same date in the regional form, which the generation reads. Nothing when the
// text does not have the ISO form; an empty text when it has it but is no date.
std::optional<std::string> IsoDateAsRegional(std::string_view typed,
                                             const RegionalSettings& regional) {
    const std::string trimmed = Trim(typed);
    const std::string_view text = trimmed;
    auto digitsAt = [&](std::size_t at, std::size_t n, int& value) {
        if (at + n > text.size()) return false;
        value = 0;
        for (std::size_t k = at; k < at + n; ++k) {
            if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
            value = value * 10 + (text[k] - '0');
        }
        return true;
    };
    int year, month, day, hour = 0, minute = 0, second = 0;
    if (!digitsAt(0, 4, year) || text.size() < 10 || text[4] != '-' || !digitsAt(5, 2, month) ||
        text[7] != '-' || !digitsAt(8, 2, day))
        return std::nullopt;
    std::size_t end = 10;
    bool withTime = false;
    if (text.size() > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || !digitsAt(11, 2, hour) || text.size() < 16 ||
            text[13] != ':' || !digitsAt(14, 2, minute))
            return std::string();
        end = 16;
        if (text.size() > 16) {
            if (text[16] != ':' || !digitsAt(17, 2, second)) return std::string();
            end = 19;
        }
        withTime = true;
    }
    if (end != text.size() || !TryEncodeDate(year, month, day) ||
        !TryEncodeTime(hour, minute, second))
        return std::string();

    // Day, month and year in the regional order, the year with four digits.
    std::string order;
    for (char ch : regional.shortDateFormat) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if ((c == 'd' || c == 'm' || c == 'y') && order.find(c) == std::string::npos)
            order.push_back(c);
    }
    if (order.size() != 3) order = "dmy";
    std::string out;
    char buf[16];
    for (char c : order) {
        if (!out.empty()) out += regional.dateSeparator;
        std::snprintf(buf, sizeof buf, c == 'y' ? "%04d" : "%02d",
                      c == 'd'   ? day
                      : c == 'm' ? month
                                 : year);
        out += buf;
    }
    if (withTime) {
        std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", hour, minute, second);
        out += buf;
    }
    return out;
}

int Run(const Arguments& args, std::ostream& out, std::ostream& err) {
    // Made before anything else: the run starts its helper threads at once, as a new
    // thread is slow to start running and the run reads Sons.db with them first thing.
    GenerationRun run([&err](const std::string& text) { err << text << "\n" << std::flush; });
    Result<Folders> folders = args.CommandFolders();
    if (!folders) {
        Report(err, args, folders.message());
        return kExitBadInput;
    }

    const RegionalSettings regional = RegionalSettings::FromEnvironment();
    std::string date = args.Value("--date");
    if (std::optional<std::string> iso = IsoDateAsRegional(date, regional)) {
        if (iso->empty()) {
            Report(err, args, DateConversionError(date) + " (" + ExpectedDateForms(regional) + ")");
            return kExitBadInput;
        }
        date = *iso;
    }

    // The site's addresses and budget, as stored (defaults when absent).
    SiteSettings site;
    if (!OpenSiteSettings(args, err, site)) return kExitBadInput;

    // Read only: the desktop program may hold the catalogue for writing meanwhile.
    Catalogue catalogue(Access::ReadOnly);
    catalogue.folders = *folders;
    catalogue.Open();
    // A restore finished or undone is told; one that could be neither stops the run below.
    if (!catalogue.RestoreUnfinished() && !catalogue.RestoreNotice().empty())
        Report(err, args, catalogue.RestoreNotice());

    const GenerationResult result = run.Run(catalogue, regional, site, date);
    if (result.dateTextFilled) err << "Date de publication : " << result.dateText << "\n";

    switch (result.outcome) {
        case GenerationResult::Outcome::BadDate:
            Report(err, args, result.error + " (" + ExpectedDateForms(regional) + ")");
            return kExitBadInput;
        case GenerationResult::Outcome::TooManyAuthors:
        case GenerationResult::Outcome::CatalogueUnavailable:
        case GenerationResult::Outcome::FolderBusy:
            Report(err, args, result.error);
            return kExitFailed;
        case GenerationResult::Outcome::Completed:
            break;
    }
    // Every missing file named: the command line has no box to fill.
    err << result.Message(result.missingFiles.size()) << "\n";
    // What the upload will keep on the server and remove from it.
    out << "Sons publiés : " << GroupDigits(result.clipsPublished) << " ("
        << ExactSize(result.bytesPublished) << " sur un budget de " << ExactSize(site.diskBudget)
        << ") ; sons non publiés : " << GroupDigits(result.clipsUnpublished) << "\n";
    if (args.Has("--strict") && !result.missingFiles.empty()) return kExitFailed;
    return result.AllWritten() ? kExitDone : kExitFailed;
}

}  // namespace

const Command& GenerateCommand() {
    static const Command command{
        "generate",
        "génère le site dans le dossier HTML",
        kHelp,
        "tout a été écrit",
        "un fichier au moins n'a pas été écrit (chacun est nommé), le catalogue est illisible ou, "
        "avec --strict, un fichier cité par les pages manque",
        "date illisible",
        {{"--date", OptionKind::Text},
         {"--db", OptionKind::Folder},
         {"--wav", OptionKind::Folder},
         {"--html", OptionKind::Folder},
         {"--strict", OptionKind::Flag}},
        nullptr,
        Run,
    };
    return command;
}

}  // namespace zib::cli

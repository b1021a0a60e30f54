// zibulons import: the WAV files of the sound folder that no clip names, listed with their
// size and format, and added to the catalogue as clips of one author.

#include <cstdlib>
#include <memory>
#include <ostream>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/audio/WavInfo.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/Import.h"
#include "core/text/Cp1252.h"
#include "core/time/DateTime.h"

namespace zib::cli {

namespace {

// Lists the WAV files that no clip names and, given an author number without --dry-run, adds them
// to the catalogue as clips of that author. Run checks the number, opens the catalogue read only,
// and opens it again for writing only when clips are to be added. The files found go first to
// List, which prints them, then to ImportClips, less those whose header could not be read. Without
// --auteur the run ends by printing the authors with the numbers the option takes. The read-only
// catalogue has to be closed before the writable one is opened.
const char* const kHelp =
    "Usage : zibulons import [--auteur NUMÉRO] [--date-fichier] [--dry-run] [--db DOSSIER]\n"
    "                        [--wav DOSSIER]\n"
    "\n"
    "Liste les fichiers WAV du dossier des sons qu'aucun son du catalogue ne nomme, avec leur\n"
    "taille, leur durée et leur format ; les fichiers dont le nom ne peut pas entrer dans le\n"
    "catalogue sont listés à part, avec la raison. Avec --auteur, les ajoute au catalogue,\n"
    "datés de maintenant (ou, avec --date-fichier, de la date de modification de chaque\n"
    "fichier), avec pour description le nom du fichier sans l'extension « .wav »\n"
    "(les soulignés deviennent des espaces). Les fichiers dont l'en-tête WAV est illisible ne\n"
    "sont pas ajoutés. Sans --auteur, la commande affiche aussi les auteurs et leur numéro.\n"
    "\n"
    "  --auteur NUMÉRO  l'auteur des sons ajoutés, par son numéro (1 pour le premier)\n"
    "  --date-fichier   date chaque son de la date de modification de son fichier (heure\n"
    "                   locale) au lieu de maintenant\n"
    "  --dry-run        liste seulement, n'ajoute rien\n"
    "  --db DOSSIER     dossier du catalogue (par défaut : le dossier enregistré)\n"
    "  --wav DOSSIER    dossier des sons (par défaut : le dossier enregistré)\n"
    "\n"
    "Le catalogue ne peut pas être modifié pendant que la fenêtre du générateur le tient\n"
    "ouvert : la commande le refuse alors.\n"
    "\n";

// Prints what FindUncataloguedWavs returned and changes nothing, so Run calls it in listing, dry
// run and import alike. The folder name is kept in Windows-1252 and converted for display, while
// the names of the files found are printed without conversion.
void List(const WavNonCatalogues& found, const std::string& baseWav, std::ostream& out) {
    const RegionalSettings regional = RegionalSettings::FromEnvironment();
    if (found.fileNames.empty()) {
        out << "Aucun fichier WAV non catalogué dans " << VisibleControls(Cp1252ToUtf8(baseWav))
            << "\n";
    } else {
        out << "Fichiers WAV non catalogués dans " << VisibleControls(Cp1252ToUtf8(baseWav))
            << " :\n";
        for (const WavNonCatalogue& w : found.fileNames) {
            out << "  " << VisibleControls(w.name) << " : " << GroupThousands(w.size)
                << " octets, ";
            // A file with an unreadable header is still listed, with the error in place of its
            // format; Run leaves the same file out of the import later.
            if (w.readable)
                out << DescribeWav(w.format, regional) << "\n";
            else
                out << "illisible (" << w.error << ")\n";
        }
    }
    // Tested apart from the first list: a folder may hold nothing that can be added and still have
    // names to refuse.
    if (!found.refuses.empty()) {
        out << "Noms refusés :\n";
        for (const RefusedName& n : found.refuses)
            out << "  " << n.name << " : " << n.reason << "\n";
    }
}

int Run(const Arguments& args, std::ostream& out, std::ostream& err) {
    const bool haveAuthor = args.Has("--auteur");
    const bool dryRun = args.Has("--dry-run");
    const std::string& authorText = args.Value("--auteur");
    long number = 0;
    if (haveAuthor) {
        char* end = nullptr;
        number = std::strtol(authorText.c_str(), &end, 10);
        // The number must use up the whole text: "12x" stops at the x and is refused. A value too
        // large for a long comes back from strtol as the largest or smallest long, so the two
        // bounds refuse it without a look at errno. The upper bound also keeps number - 1 within
        // the 32 bits it is cast to below.
        if (authorText.empty() || *end != '\0' || number < 1 || number > 1000000) {
            Report(err, args,
                   "numéro d'auteur incorrect « " + authorText + " » (1 pour le premier auteur).");
            return kExitBadInput;
        }
    }
    Result<Folders> given = args.CommandFolders();
    if (!given) {
        Report(err, args, given.message());
        return kExitBadInput;
    }
    const Folders folders = *given;

    // Only an import takes the catalogue for writing; a listing reads it. An import first
    // reads it too: opened for writing, a missing file would be created empty, and a
    // refused import must leave the folder as it found it.
    const bool toAdd = haveAuthor && !dryRun;
    Catalogue read(Access::ReadOnly);
    read.folders = folders;
    read.Open();
    if (!read.RestoreNotice().empty()) Report(err, args, read.RestoreNotice());
    // The notice printed just above already gives the reason, so the run ends without another
    // message.
    if (read.RestoreUnfinished()) return 1;
    // Stays null unless clips are to be added. It is declared at this level because the reference
    // taken below must remain valid until Run returns.
    std::unique_ptr<Catalogue> writable;
    if (toAdd) {
        // A negative count means the file could not be opened, which is not the same as an empty
        // file, whose count of 0 is caught by the next test.
        if (read.AuteurFile->Count() < 0) {
            err << args.Prefix() << read.AuteurFile->OpenError() << "\n"
                << args.Prefix() << "rien n'a été ajouté.\n";
            return 1;
        }
        // Authors are numbered from 1, so the count itself is a valid number: with 5 authors, 5
        // passes and 6 is refused. The test comes before anything is opened for writing.
        if (number > read.AuteurFile->Count()) {
            err << args.Prefix() << "il n'y a pas d'auteur numéro " << number
                << " (le catalogue en a " << read.AuteurFile->Count() << ").\n";
            return kExitBadInput;
        }
        read.Close();
        writable = std::make_unique<Catalogue>(Access::ReadWrite);
        writable->folders = folders;
        writable->Open();
        // The second opening looks for an unfinished restore again, so its outcome is tested
        // again. Its notice is told only when it stops the run.
        if (writable->RestoreUnfinished()) {
            Report(err, args, writable->RestoreNotice());
            return 1;
        }
    }
    // From here on, listing and import share the same code. When clips are to be added, the
    // read-only catalogue is already closed and must not be used any more.
    Catalogue& catalogue = toAdd ? *writable : read;
    // For a listing this is the first test of the two files. For an import it catches files that
    // could be read a moment ago but cannot be opened for writing, hence the advice to close the
    // window.
    if (catalogue.SonFile->Count() < 0 || catalogue.AuteurFile->Count() < 0) {
        for (const std::string& e : catalogue.OpenErrors()) err << args.Prefix() << e << "\n";
        if (toAdd)
            err << args.Prefix()
                << "rien n'a été ajouté. Si la fenêtre du générateur est ouverte, fermez-la "
                   "avant d'importer.\n";
        return 1;
    }

    // The search uses the catalogue that will receive the clips, after it was opened for writing,
    // and not the earlier read-only one.
    const WavNonCatalogues found = FindUncataloguedWavs(*catalogue.SonFile);
    if (!found.error.empty()) {
        err << args.Prefix() << found.error << "\n";
        return 1;
    }
    List(found, folders.BaseWAV, out);

    std::vector<std::string> authors;
    // The place of a name in this list gives the author's number: the first one, at index 0, is
    // shown as 1.
    catalogue.AuteurFile->FillComboBox(authors);
    if (!haveAuthor) {
        out << "Auteurs :\n";
        for (std::size_t i = 0; i < authors.size(); ++i)
            out << "  " << i + 1 << " " << VisibleControls(Cp1252ToUtf8(authors[i])) << "\n";
        // The hint is given only when there is something to add and the user did not ask for a
        // mere listing.
        if (!dryRun && !found.fileNames.empty())
            out << "Pour ajouter ces fichiers : zibulons import --auteur NUMÉRO\n";
        return 0;
    }
    // With --dry-run the earlier test of the number was skipped, so this is where a number too
    // high is refused, after the list has been printed. It also guards the index into authors in
    // the last message.
    if (number > static_cast<long>(authors.size())) {
        err << args.Prefix() << "il n'y a pas d'auteur numéro " << number << " (le catalogue en a "
            << authors.size() << ").\n";
        return kExitBadInput;
    }
    if (dryRun) return kExitDone;

    std::vector<ClipToImport> chosenClips;
    for (const WavNonCatalogue& w : found.fileNames) {
        // An unreadable header only sets its own file aside: the others are still imported, and
        // the exit code does not change.
        if (!w.readable) {
            err << args.Prefix() << "non ajouté : " << VisibleControls(w.name)
                << " : en-tête WAV illisible (" << w.error << ").\n";
            continue;
        }
        chosenClips.push_back({w.fileName, ProposedDescription(w.fileName)});
    }
    // The number typed counts from 1 and the import from 0: author 3 is passed as 2.
    const ImportResult r =
        ImportClips(catalogue, static_cast<std::int32_t>(number - 1), chosenClips,
                    args.Has("--date-fichier") ? DateImport::FileDate : DateImport::Maintenant);
    // Added and refused names are printed before the overall status is looked at, so that a
    // failure part of the way still shows which clips went in.
    for (const std::string& name : r.added) out << "Ajouté : " << name << "\n";
    for (const RefusedName& n : r.refuses)
        err << args.Prefix() << "non ajouté : " << n.name << " : " << n.reason << ".\n";
    // French keeps the singular for 0 and 1: "0 son ajouté", "1 son ajouté", "2 sons ajoutés".
    out << r.added.size() << (r.added.size() > 1 ? " sons ajoutés" : " son ajouté")
        << " à l'auteur « "
        << VisibleControls(Cp1252ToUtf8(authors[static_cast<std::size_t>(number - 1)])) << " ».\n";
    // Only this status makes the import fail. Clips refused one by one are named on the error
    // stream and leave the exit code at 0.
    if (!r.etat) {
        err << args.Prefix() << r.etat.message() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

// The command is built on the first call and lives until the program ends, so the reference may be
// kept. The null pointer after the options stands where restore gives the name of its operand:
// import takes none.
const Command& ImportCommand() {
    static const Command command{
        "import",
        "ajoute au catalogue les fichiers WAV non catalogués",
        kHelp,
        "réussite",
        "catalogue illisible ou verrouillé, ou ajout en échec",
        "numéro d'auteur incorrect",
        {{"--auteur", OptionKind::Text},
         {"--date-fichier", OptionKind::Flag},
         {"--dry-run", OptionKind::Flag},
         {"--db", OptionKind::Folder},
         {"--wav", OptionKind::Folder}},
        nullptr,
        Run,
    };
    return command;
}

}  // namespace zib::cli

// zibulons order: the order tool without its window. Matches the descriptions of an order
// to the clips of the catalogue and, on request, copies their WAV files into a new folder
// on the desktop.

#include <algorithm>
#include <ostream>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/catalogue/Backups.h"
#include "core/catalogue/CatalogueFiles.h"
#include "core/order/OrderArchive.h"
#include "core/order/OrderMatching.h"
#include "core/text/Cp1252.h"

namespace zib::cli {

namespace {

// Matches the lines of an order to the descriptions in Sons.db, prints the WAV names found and,
// with --copy, copies those files into a new folder on the desktop. The text is read and checked
// as UTF-8 before the clips are opened; GenerateList then sorts the result into names found, loose
// matches, lines left over and clips set aside. With --approx the loose matches are added to the
// names found, and the printing, the count and the copy after that all depend on this merged list.
// Names go to the output stream, the account of the lines to the error stream.
const char* const kHelp =
    "Usage : zibulons order --descriptions FICHIER [--approx] [--copy] [--db DOSSIER]\n"
    "                       [--wav DOSSIER]\n"
    "\n"
    "Trouve les sons d'une commande : FICHIER (texte UTF-8, « - » pour l'entrée standard)\n"
    "contient une description de son par ligne, telle qu'elle se lit sur le site (sans les\n"
    "balises d'italique). Les blancs en début et en fin de ligne sont ignorés ; la casse et\n"
    "les espaces intérieurs comptent. Chaque son du catalogue, dans l'ordre du fichier des\n"
    "sons, prend la première ligne égale à sa description ; une ligne ne sert qu'une fois.\n"
    "Puis, comme la fenêtre, une seconde passe compare les lignes restantes aux sons non\n"
    "trouvés sans tenir compte de la casse, des accents, des balises d'italique ni des\n"
    "espaces répétés : ces correspondances à peu près sont listées à part, sous leur propre\n"
    "titre, et ne sont prises (affichées avec les autres, copiées avec --copy) qu'avec\n"
    "--approx.\n"
    "FICHIER est un fichier ordinaire (ni tube, ni périphérique, ni dossier) ; la commande\n"
    "ne lit pas plus de 8 Mo, de lui comme de l'entrée standard.\n"
    "\n"
    "Affiche les noms des fichiers WAV trouvés sur la sortie standard ; sur la sortie\n"
    "d'erreur, les lignes qui ne correspondent à aucun son, sous un titre, puis le nombre\n"
    "de lignes trouvées et non trouvées. Un caractère de contrôle d'une ligne s'affiche\n"
    "sous une forme visible (« ^[ » pour le caractère d'échappement).\n"
    "\n"
    "  --descriptions FICHIER  les descriptions de la commande\n"
    "  --approx                prend aussi les sons trouvés à peu près\n"
    "  --copy                  copie aussi les fichiers trouvés dans un nouveau dossier\n"
    "                          « commande zibulons N » du bureau et affiche son chemin\n"
    "  --db DOSSIER            dossier du catalogue (par défaut : le dossier enregistré)\n"
    "  --wav DOSSIER           dossier des sons (par défaut : le dossier enregistré)\n"
    "\n";

// Lines without a clip are not a failure: they are reported and the exit code stays that of
// success. The code changes only for input that cannot be used, a clip file that cannot be opened,
// or a folder or copy that fails.
int Run(const Arguments& args, std::ostream& out, std::ostream& err) {
    Result<Folders> folders = args.CommandFolders();
    if (!folders) {
        Report(err, args, folders.message());
        return kExitBadInput;
    }

    const std::string& descriptions = args.Value("--descriptions");
    // Messages call the standard input by a readable name, while ReadInput is still given the "-"
    // that was typed.
    const std::string shownName = descriptions == "-" ? "entrée standard" : descriptions;
    Result<std::string> text = ReadInput(descriptions, kMaxOrderSize);
    if (!text) {
        Report(err, args,
               "impossible de lire le fichier de descriptions « " + VisibleControls(shownName) +
                   " » : " + text.message() + ".");
        return kExitBadInput;
    }
    // Searching backwards from position 0 tests the start of the text alone. Left in place, the
    // three bytes would belong to the first line and keep it from equalling its description.
    if (text->rfind("\xEF\xBB\xBF", 0) == 0) text->erase(0, 3);  // a byte-order mark is no text
    if (const std::size_t bad = FirstInvalidUtf8(*text); bad != std::string::npos) {
        const auto line =
            1 + std::count(text->begin(), text->begin() + static_cast<long>(bad), '\n');
        Report(err, args,
               "le fichier de descriptions « " + VisibleControls(shownName) +
                   " » n'est pas un texte UTF-8 valide (ligne " + std::to_string(line) +
                   ") : enregistrez-le en UTF-8.");
        return kExitBadInput;
    }

    // A restore stopped half-way is finished or undone first, as at every opening.
    FinishRestoreIfAny(args, err, folders->BaseDB);
    // The file name is appended as it is, so BaseDB must end with its separator. The clip file is
    // opened alone, without a Catalogue, which is why the unfinished restore is dealt with by a
    // separate call just before.
    CSonFile sonFile(folders->BaseDB + "Sons.db", folders->BaseWAV, Access::ReadOnly);
    if (sonFile.Count() < 0) {
        Report(err, args, sonFile.OpenError());
        return kExitFailed;
    }
    const bool approx = args.Has("--approx");
    GeneratedList list = GenerateList(sonFile, SplitLineViews(*text), true);
    // Taken, the loose matches join the names found, after them, as the window lists them.
    if (approx)
        for (const FoundApproximately& m : list.approximate) list.fileNames.push_back(m.fileName);

    // The names in one piece; an ASCII name is the same in UTF-8.
    std::string found;
    for (const std::string& f : list.fileNames) {
        if (IsAscii(f))
            AppendVisibleControls(found, f);
        else
            AppendVisibleControls(found, Cp1252ToUtf8(f));
        found += '\n';
    }
    out << found;
    // Flushed before the report is written, so that on a terminal the names come ahead of it.
    out.flush();
    // A visitor's order is shown, never obeyed: no control character reaches the terminal.
    // The error stream writes at once what it is given: the lines go to it in one piece.
    std::string remaining;
    // Loose matches are shown with or without --approx; only the title changes, to say whether
    // they were taken.
    if (!list.approximate.empty()) {
        remaining = approx ? "Lignes trouvées à peu près (casse, accents ou espaces), prises avec "
                             "--approx :\n"
                           : "Lignes trouvées à peu près (casse, accents ou espaces), non prises "
                             "sans --approx :\n";
        // The visitor's line is already UTF-8, while the description and file name come from the
        // catalogue in Windows-1252 and need converting before they are joined to it.
        for (const FoundApproximately& m : list.approximate)
            remaining += "  " + VisibleControls(m.line) + " → " +
                         VisibleControls(Cp1252ToUtf8(m.description)) + " (" +
                         VisibleControls(Cp1252ToUtf8(m.fileName)) + ")\n";
    }
    if (!list.remainingLines.empty()) {
        remaining += "Lignes sans son correspondant :\n";
        // Each line written in place, in one piece taken at about its final size.
        std::size_t size = remaining.size() + 64;
        // Two leading spaces and a line feed make the 3 extra bytes: three lines of 10 bytes count
        // for 39. Control characters may take more room once made visible; the string then simply
        // grows.
        for (const std::string& line : list.remainingLines) size += line.size() + 3;
        remaining.reserve(size);
        for (const std::string& line : list.remainingLines) {
            remaining += "  ";
            AppendVisibleControls(remaining, line);
            remaining += '\n';
        }
    }
    // With --approx the loose matches are already among the names, so they are taken off again: 7
    // names less 2 loose ones give 5 exact. Without it they were never added and nothing is
    // subtracted.
    const std::size_t exact = list.fileNames.size() - (approx ? list.approximate.size() : 0);
    remaining +=
        "Lignes trouvées : " + std::to_string(exact) +
        (list.approximate.empty() ? std::string()
                                  : " ; à peu près : " + std::to_string(list.approximate.size())) +
        " ; lignes non trouvées : " + std::to_string(list.remainingLines.size()) + "\n";
    err << remaining;
    // These clips were set aside during matching because of their file names; the list of the same
    // name further down holds the files left out during the copy.
    for (const std::string& e : list.setAside)
        Report(err, args,
               "son écarté, son nom de fichier n'est pas valable : " + VisibleControls(e));
    err.flush();
    if (!args.Has("--copy")) return kExitDone;

    // The folder is made only now, once the matching is over, so an order that could not be read
    // leaves nothing on the desktop.
    const std::string folder = OrderFolderPath(UserDesktopFolder(), DrawOrderNumber());
    if (Status st = CreateOrderFolder(folder); !st) {
        Report(err, args, st.message());
        return kExitFailed;
    }
    std::vector<std::string> names;
    names.reserve(list.fileNames.size());
    // Converted but not passed through the visible form used for display: the copy needs the real
    // name of each file to find it.
    for (const std::string& f : list.fileNames) names.push_back(Cp1252ToUtf8(f));
    std::vector<std::string> setAside;
    // There are two levels of trouble: a failed status ends the command with an error, while a
    // file set aside is named below and the command still succeeds.
    if (Status st = CopyOrderFiles(folders->BaseWAV, folder, names, &setAside); !st) {
        Report(err, args, st.message() + ".");
        return kExitFailed;
    }
    for (const std::string& e : setAside) Report(err, args, "fichier non copié : " + e);
    out << "La commande a été générée dans le dossier\n" << folder << "\n";
    return kExitDone;
}

}  // namespace

// The third value given for --descriptions marks it as required, as the usage line shows it
// without brackets; Run therefore reads it without testing that it is there.
const Command& OrderCommand() {
    static const Command command{
        "order",
        "trouve les fichiers d'une commande et les copie",
        kHelp,
        "réussite",
        "catalogue illisible ou échec de la création du dossier ou d'une copie",
        "fichier de descriptions illisible ou qui n'est pas un texte UTF-8",
        {{"--descriptions", OptionKind::Text, true},
         {"--approx", OptionKind::Flag},
         {"--copy", OptionKind::Flag},
         {"--db", OptionKind::Folder},
         {"--wav", OptionKind::Folder}},
        nullptr,
        Run,
    };
    return command;
}

}  // namespace zib::cli

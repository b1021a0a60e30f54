// zibulons restore: the backups of the catalogue, and putting one back.

#include <ostream>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/catalogue/Backups.h"
#include "core/catalogue/Catalogue.h"
#include "core/text/Cp1252.h"

namespace zib::cli {

namespace {

// Lists the backups of the catalogue or puts one back, depending on whether a name was typed. Both
// paths first finish or undo a restore that was interrupted, so that they start from a settled
// catalogue folder. The work on the files is left to ListBackups and RestoreBackup; Run chooses
// between them and turns their results into messages and exit codes.
const char* const kHelp =
    "Usage : zibulons restore [NOM] [--db DOSSIER]\n"
    "\n"
    "Sans NOM, liste les sauvegardes du catalogue (dossier « sauvegardes » du dossier du\n"
    "catalogue), la plus récente d'abord. Le programme en fait une avant la première\n"
    "modification du catalogue de chaque exécution ; il garde les 20 plus récentes et, en\n"
    "plus, la plus récente de chacun des 30 derniers jours.\n"
    "\n"
    "Avec NOM, remet cette sauvegarde à la place de Pages.db, Auteurs.db et Sons.db ; les\n"
    "fichiers remplacés sont d'abord sauvegardés à leur tour. Refusé pendant que la fenêtre\n"
    "du générateur tient le catalogue ouvert. Une restauration interrompue (programme\n"
    "arrêté, machine éteinte) est terminée ou annulée à la prochaine ouverture du catalogue.\n"
    "\n"
    "  --db DOSSIER  dossier du catalogue (par défaut : le dossier enregistré)\n"
    "\n";

int Run(const Arguments& args, std::ostream& out, std::ostream& err) {
    Result<Folders> given = args.CommandFolders();
    if (!given) {
        Report(err, args, given.message());
        return kExitBadInput;
    }
    const Folders folders = *given;
    const std::string& name = args.Operand();
    // An empty operand selects the listing, the path that puts no backup back.
    const bool haveName = !name.empty();

    // A restore stopped half-way is finished or undone first, as at every opening.
    FinishRestoreIfAny(args, err, folders.BaseDB);

    if (!haveName) {
        const Result<std::vector<std::string>> listed = ListBackups(folders.BaseDB);
        if (!listed) {
            Report(err, args, listed.message());
            return kExitFailed;
        }
        const std::vector<std::string>& names = *listed;
        // Having no backup yet is an ordinary state and not a failure: the folder searched is
        // named and the exit code is 0.
        if (names.empty()) {
            out << "Aucune sauvegarde dans " << Cp1252ToUtf8(folders.BaseDB) << kBackupFolder
                << "/\n";
            return 0;
        }
        out << "Sauvegardes du catalogue, la plus récente d'abord :\n";
        for (const std::string& n : names) out << "  " << n << "\n";
        return 0;
    }

    // Filled in by RestoreBackup with the name of the backup made of the replaced files. It is
    // printed at the end so that the user can undo the restore by giving that name to the same
    // command.
    std::string beforeName;
    if (Status st = RestoreBackup(folders.BaseDB, name, &beforeName); !st) {
        Report(err, args, st.message());
        return kExitFailed;
    }
    out << "La sauvegarde « " << name << " » a été remise en place ; les fichiers remplacés sont "
        << "dans la sauvegarde « " << beforeName << " ».\n";
    return 0;
}

}  // namespace

// Unlike the other commands here, this one names an operand, "NOM", which Run reads with
// Operand().
const Command& RestoreCommand() {
    static const Command command{
        "restore",
        "liste les sauvegardes du catalogue ou en remet une",
        kHelp,
        "réussite",
        "restauration impossible",
        "",
        {{"--db", OptionKind::Folder}},
        "NOM",
        Run,
    };
    return command;
}

}  // namespace zib::cli

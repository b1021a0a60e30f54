// zibulons restore: the backups of the catalogue, and putting one back.

#include <ostream>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/catalogue/Backups.h"
#include "core/catalogue/Catalogue.h"
#include "core/text/Cp1252.h"

namespace zib::cli {

namespace {

const char* const kHelp =
    "Usage : zibulons restore [NOM] [--db DOSSIER]\n"
    "\n"
    "Sans NOM, liste les sauvegardes du catalogue (dossier « sauvegardes » du dossier du\n"
    "catalogue), la plus récente d'abord. Le programme en fait une avant la première\n"
    "modification du catalogue de chaque exécution et garde les 20 plus récentes.\n"
    "\n"
    "Avec NOM, remet cette sauvegarde à la place de Pages.db, Auteurs.db et Sons.db ; les\n"
    "fichiers remplacés sont d'abord sauvegardés à leur tour. Refusé pendant que la fenêtre\n"
    "du générateur tient le catalogue ouvert.\n"
    "\n"
    "  --db DOSSIER  dossier du catalogue (par défaut : le dossier enregistré)\n"
    "\n"
    "Code de retour : 0 réussite, 1 restauration impossible, 2 mauvais usage.\n";

}  // namespace

int RunRestore(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* const prefix = "zibulons restore : ";
    std::string db, nom;
    bool haveDb = false, haveNom = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << kHelp;
            return 0;
        } else if (a == "--db" && i + 1 < args.size()) {
            db = args[++i];
            haveDb = true;
        } else if (a.rfind("--db=", 0) == 0) {
            db = a.substr(5);
            haveDb = true;
        } else if (a.rfind("-", 0) != 0 && !haveNom) {
            nom = a;
            haveNom = true;
        } else {
            err << prefix << "argument inattendu « " << a << " ».\n\n" << kHelp;
            return 2;
        }
    }

    Folders folders;
    std::string error;
    if (!haveDb && !StoredFolders(folders, error)) {
        err << prefix << error << "\n";
        return 1;
    }
    if (haveDb && !FolderFromArgument(db, folders.BaseDB, error)) {
        err << prefix << error << "\n";
        return 2;
    }

    if (!haveNom) {
        const std::vector<std::string> noms = ListerSauvegardes(folders.BaseDB);
        if (noms.empty()) {
            out << "Aucune sauvegarde dans " << Cp1252ToUtf8(folders.BaseDB) << kDossierSauvegardes
                << "/\n";
            return 0;
        }
        out << "Sauvegardes du catalogue, la plus récente d'abord :\n";
        for (const std::string& n : noms) out << "  " << n << "\n";
        return 0;
    }

    std::string avant;
    if (Status st = RestaurerSauvegarde(folders.BaseDB, nom, &avant); !st) {
        err << prefix << st.message() << "\n";
        return 1;
    }
    out << "La sauvegarde « " << nom << " » a été remise en place ; les fichiers remplacés sont "
        << "dans la sauvegarde « " << avant << " ».\n";
    return 0;
}

}  // namespace zib::cli

// zibulons order: the order tool without its window. Matches the descriptions of an order
// to the clips of the catalogue and, on request, copies their WAV files into a new folder
// on the desktop.

#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/catalogue/CatalogueFiles.h"
#include "core/order/OrderArchive.h"
#include "core/order/OrderMatching.h"
#include "core/text/Cp1252.h"

namespace zib::cli {

namespace {

const char* const kHelp =
    "Usage : zibulons order --descriptions FICHIER [--copy] [--db DOSSIER] [--wav DOSSIER]\n"
    "\n"
    "Trouve les sons d'une commande : FICHIER (texte UTF-8, « - » pour l'entrée standard)\n"
    "contient une description de son par ligne, telle qu'elle se lit sur le site (sans les\n"
    "balises d'italique). Les blancs en début et en fin de ligne sont ignorés ; la casse et\n"
    "les espaces intérieurs comptent. Chaque son du catalogue, dans l'ordre du fichier des\n"
    "sons, prend la première ligne égale à sa description ; une ligne ne sert qu'une fois.\n"
    "\n"
    "Affiche les noms des fichiers WAV trouvés sur la sortie standard, puis les lignes qui\n"
    "ne correspondent à aucun son sur la sortie d'erreur.\n"
    "\n"
    "  --descriptions FICHIER  les descriptions de la commande\n"
    "  --copy                  copie aussi les fichiers trouvés dans un nouveau dossier\n"
    "                          « commande zibulons N » du bureau et affiche son chemin\n"
    "  --db DOSSIER            dossier du catalogue (par défaut : le dossier enregistré)\n"
    "  --wav DOSSIER           dossier des sons (par défaut : le dossier enregistré)\n"
    "\n"
    "Code de retour : 0 réussite, 1 catalogue illisible ou échec de la création du dossier\n"
    "ou d'une copie, 2 mauvais usage ou fichier de descriptions illisible.\n";

bool ReadDescriptions(const std::string& name, std::string& text) {
    if (name == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return !std::cin.bad();
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int RunOrder(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* const prefix = "zibulons order : ";
    std::string descriptions, db, wav;
    bool haveDescriptions = false, haveDb = false, haveWav = false, copy = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto takeValue = [&](const char* option, std::string& into, bool& have) {
            const std::string opt(option);
            if (a == opt && i + 1 < args.size()) {
                into = args[++i];
                have = true;
                return true;
            }
            if (a.rfind(opt + "=", 0) == 0) {
                into = a.substr(opt.size() + 1);
                have = true;
                return true;
            }
            return false;
        };
        if (a == "--help" || a == "-h") {
            out << kHelp;
            return 0;
        } else if (a == "--copy") {
            copy = true;
        } else if (takeValue("--descriptions", descriptions, haveDescriptions) ||
                   takeValue("--db", db, haveDb) || takeValue("--wav", wav, haveWav)) {
        } else {
            err << prefix << "argument inattendu « " << a << " ».\n\n" << kHelp;
            return 2;
        }
    }
    if (!haveDescriptions) {
        err << prefix << "l'option --descriptions est obligatoire.\n\n" << kHelp;
        return 2;
    }

    Folders folders;
    std::string error;
    if (!haveDb || !haveWav) {
        if (!StoredFolders(folders, error)) {
            err << prefix << error << "\n";
            return 1;
        }
    }
    if ((haveDb && !FolderFromArgument(db, folders.BaseDB, error)) ||
        (haveWav && !FolderFromArgument(wav, folders.BaseWAV, error))) {
        err << prefix << error << "\n";
        return 2;
    }

    std::string text;
    if (!ReadDescriptions(descriptions, text)) {
        err << prefix << "impossible de lire le fichier de descriptions « " << descriptions
            << " ».\n";
        return 2;
    }
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte-order mark is no text

    CSonFile sonFile(folders.BaseDB + "Sons.db", folders.BaseWAV, Access::ReadOnly);
    if (sonFile.Count() < 0) {
        err << prefix << sonFile.OpenError() << "\n";
        return 1;
    }
    const ListeGeneree liste = GenererListe(ConstruireListeSons(sonFile), SplitLines(text));

    std::vector<std::string> names;
    names.reserve(liste.fichiers.size());
    for (const std::string& f : liste.fichiers) {
        names.push_back(Cp1252ToUtf8(f));
        out << names.back() << "\n";
    }
    out.flush();
    for (const std::string& line : liste.lignesRestantes) err << line << "\n";
    for (const std::string& e : liste.ecartes)
        err << prefix << "son écarté, son nom de fichier n'est pas valable : " << e << "\n";
    err.flush();
    if (!copy) return 0;

    const std::string dossier = CheminDossierCommande(UserDesktopFolder(), TirerNumeroCommande());
    if (Status st = CreerDossierCommande(dossier); !st) {
        err << prefix << st.message() << "\n";
        return 1;
    }
    std::vector<std::string> ecartes;
    if (Status st = CopierFichiersCommande(folders.BaseWAV, dossier, names, &ecartes); !st) {
        err << prefix << st.message() << ".\n";
        return 1;
    }
    for (const std::string& e : ecartes)
        err << prefix << "fichier non copié, son nom n'est pas valable : " << e << "\n";
    out << "La commande a été générée dans le dossier\n" << dossier << "\n";
    return 0;
}

}  // namespace zib::cli

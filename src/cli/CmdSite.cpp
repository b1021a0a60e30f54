// zibulons site: shows the site's settings, or changes some of them.

#include <memory>
#include <ostream>

#include "cli/Cli.h"
#include "core/generation/SiteSettings.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/SiteConfig.h"
#include "core/settings/StartupSettings.h"

namespace zib::cli {

namespace {

const char* const kHelp =
    "Usage : zibulons site [--set NOM=VALEUR ...]\n"
    "\n"
    "Sans option, affiche les réglages du site, un par ligne (NOM=VALEUR). Avec --set,\n"
    "change les réglages nommés, comme le dialogue « Réglages du site » de la fenêtre\n"
    "principale ; chaque valeur est vérifiée d'abord, et rien n'est enregistré si l'une\n"
    "d'elles n'est pas valable. Les autres réglages restent tels quels, même si la fenêtre\n"
    "est ouverte en même temps.\n"
    "\n"
    "Réglages :\n"
    "  AdresseWebmestre  adresse électronique du webmestre (pied de chaque page)\n"
    "  SiteAmi1..3       les trois autres sites de la page d'accueil (http://...)\n"
    "  AdressePublique   adresse publique du site, sans http:// (titre de la fenêtre)\n"
    "  DomaineHebergeur  domaine de l'hébergeur (titre de l'application)\n"
    "  Serveur           ftps://hôte[:port], sftp://hôte[:port] ou ftp://hôte[:port]\n"
    "  Identifiant       nom de connexion au serveur (vide : celui de ~/.netrc)\n"
    "  DossierServeur    dossier du site sur le serveur (par défaut : /)\n"
    "  BudgetDisque      espace disque des sons publiés, en octets (par défaut : 9909043)\n"
    "\n"
    "Code de retour : 0 terminé, 1 réglages illisibles ou non enregistrés, 2 mauvais usage\n"
    "ou valeur refusée.\n";

void Print(const SiteSettings& site, std::ostream& out) {
    for (const SiteField& f : SiteFields()) {
        std::string value;
        GetSiteField(site, f.name, value);
        out << f.name << "=" << value << "\n";
    }
}

}  // namespace

int RunSite(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* const prefix = "zibulons site : ";
    std::vector<std::string> assignments;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << kHelp;
            return 0;
        }
        if (a == "--set") {
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                err << prefix << "l'option --set attend NOM=VALEUR.\n\n" << kHelp;
                return 2;
            }
            // Every word up to the next option is one NOM=VALEUR.
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
                assignments.push_back(args[++i]);
        } else if (a.rfind("--set=", 0) == 0) {
            assignments.push_back(a.substr(6));
        } else {
            err << prefix << "argument inattendu « " << a << " ».\n\n" << kHelp;
            return 2;
        }
    }

    std::string problem;
    std::unique_ptr<RegistryStore> store = OpenUserSettingsStore(problem);
    if (!problem.empty()) {
        err << prefix << problem << "\n";
        return 1;
    }
    std::vector<std::string> problems;
    const SiteSettings before = ReadSiteSettings(*store, &problems);
    for (const std::string& p : problems) err << prefix << p << "\n";

    if (assignments.empty()) {
        Print(before, out);
        return 0;
    }
    // Every value is checked before anything is written.
    SiteSettings after = before;
    for (const std::string& a : assignments) {
        const std::size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) {
            err << prefix << "« " << a << " » : NOM=VALEUR attendu.\n";
            return 2;
        }
        if (Status st = SetSiteField(after, a.substr(0, eq), a.substr(eq + 1)); !st) {
            err << prefix << st.message() << "\n";
            return 2;
        }
    }
    if (Status st = WriteSiteSettings(*store, after, before); !st) {
        err << prefix << st.message() << "\n";
        return 1;
    }
    Print(after, out);
    return 0;
}

}  // namespace zib::cli

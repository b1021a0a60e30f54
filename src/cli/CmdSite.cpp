// zibulons site: shows the site's settings, or changes some of them.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliSupport.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/SiteConfig.h"
#include "core/settings/SiteSettings.h"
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
    "  Serveur           ftps://hôte[:port], sftp://hôte[:port] ou ftp://hôte[:port] ;\n"
    "                    un hôte seul se lit ftps://hôte\n"
    "  Identifiant       nom de connexion au serveur (vide : celui de ~/.netrc)\n"
    "  DossierServeur    dossier du site sur le serveur (par défaut : /)\n"
    "  BudgetDisque      espace disque des sons publiés : des octets (9909043, 9 909 043)\n"
    "                    ou une taille en ko, Mo ou Go (9,45 Mo) ; par défaut 9909043\n"
    "\n";

// Follows the order of SiteFields(). A field for which GetSiteField gives no value still gets its
// line, with nothing after the equals sign.
void Print(const SiteSettings& site, std::ostream& out) {
    for (const SiteField& f : SiteFields())
        out << f.name << "=" << GetSiteField(site, f.name).value_or("") << "\n";
}

int Run(const Arguments& args, std::ostream& out, std::ostream& err) {
    SiteSettings before;
    // The store is kept beyond the reading because WriteSiteSettings needs it at the end; a null
    // store means the settings could not be opened.
    std::unique_ptr<RegistryStore> store = OpenSiteSettings(args, err, before);
    if (!store) return kExitBadInput;

    const std::vector<std::string>& assignments = args.Values("--set");
    if (assignments.empty()) {
        Print(before, out);
        return kExitDone;
    }
    // Every value is checked before anything is written.
    SiteSettings after = before;
    // What each value was taken as, when that is not plain from the value typed.
    std::vector<std::string> understood;
    // Assignments are applied in the order typed, to the copy only. A refusal halfway leaves the
    // function before WriteSiteSettings, so the good values before it are dropped along with the
    // copy.
    for (const std::string& a : assignments) {
        // Only the first equals sign separates, so a value may contain others: "A=b=c" gives the
        // name "A" and the value "b=c". "=x" is refused for its empty name, while "A=" goes on
        // with an empty value.
        const std::size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) {
            Report(err, args, "« " + a + " » : NOM=VALEUR attendu.");
            return kExitBadInput;
        }
        if (Status st = SetSiteField(after, a.substr(0, eq), a.substr(eq + 1)); !st) {
            Report(err, args, st.message());
            return kExitBadInput;
        }
        // Asked after SetSiteField, since it looks at the value as `after` now holds it. An empty
        // note means there is nothing to explain.
        if (std::string note = SiteFieldUnderstood(after, a.substr(0, eq), a.substr(eq + 1));
            !note.empty())
            understood.push_back(std::move(note));
    }
    // Both copies go in, so that a field changed here can be told from one that was only read.
    if (Status st = WriteSiteSettings(*store, after, before); !st) {
        Report(err, args, st.message());
        return kExitFailed;
    }
    // The notes wait until the write has succeeded, and go to the error stream so that standard
    // output holds nothing but NOM=VALEUR lines.
    for (const std::string& note : understood) err << note << "\n";
    Print(after, out);
    return kExitDone;
}

}  // namespace

const Command& SiteCommand() {
    // Built on the first call and kept until the program ends, so the reference returned stays
    // valid.
    static const Command command{
        "site",
        "affiche ou change les réglages du site (adresses, serveur)",
        kHelp,
        "terminé",
        "réglages non enregistrés",
        "valeur refusée",
        {{"--set", OptionKind::List}},
        nullptr,
        Run,
    };
    return command;
}

}  // namespace zib::cli

/*
 * Gives each catalogue page its pair of file names or refuses it, so that no file is claimed
 * twice. One pass carries a map from file name to owner: each accepted page adds to it, and later
 * pages are tested against it. The result is one flag per page, by position; the reasons go to the
 * caller's list in French.
 */
#include "core/generation/SiteModel.h"

#include <map>

#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/text/VisibleControls.h"

namespace zib {

std::vector<bool> ChoosePages(const std::vector<TPageRec>& pages,
                              std::vector<std::string>& problems) {
    // The files of the run itself come first; then each page, in Pages.db order, takes its
    // two names unless they are taken: the first page keeps a name, the later ones are
    // reported.
    std::map<std::string, std::string> taken = {
        {"index.html", "l'index du site"},
        {"nouveautes.html", "la page des nouveautés"},
        {"vieilleries.html", "la page des vieilleries"},
    };
    std::vector<bool> written(pages.size(), false);
    for (std::size_t j = 0; j < pages.size(); ++j) {
        const TPageRec& page = pages[j];
        const std::string which = "Page n° " + std::to_string(j + 1) + " (« " +
                                  VisibleControls(Cp1252ToUtf8(page.Emplacement)) + " »)";
        // A refused stem reserves no name, and its title is not checked.
        if (Status st = CheckLocation(page.Emplacement); !st) {
            problems.push_back(which + " : " + st.message() + " Ses fichiers ne sont pas écrits.");
            continue;
        }
        if (Status st = CheckText(page.Titre, "Titre"); !st)
            problems.push_back(which + " : " + st.message());  // shown as it is
        const std::string current = page.Emplacement + ".html";
        const std::string old = page.Emplacement + "-old.html";
        // Both names are looked up before either is claimed: after a page "a", a page "a-old" is
        // refused, since "a-old.html" is taken.
        auto already = taken.find(current);
        if (already == taken.end()) already = taken.find(old);
        if (already != taken.end()) {
            problems.push_back(which + " : le fichier « " + Cp1252ToUtf8(already->first) +
                               " » est déjà celui de " + already->second +
                               ". Ses fichiers ne sont pas écrits.");
            continue;
        }
        const std::string owner = "la page n° " + std::to_string(j + 1) + " (« " +
                                  VisibleControls(Cp1252ToUtf8(page.Emplacement)) + " »)";
        // Keys keep the catalogue's bytes, so names differing only in case are distinct; the owner
        // text is UTF-8.
        taken.emplace(current, owner);
        taken.emplace(old, owner);
        written[j] = true;
    }
    return written;
}

}  // namespace zib

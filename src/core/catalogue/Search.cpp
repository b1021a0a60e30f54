/*
 * Searches the clip records for a text or an author, starting after a given record and wrapping
 * round. Both searches hand a test on raw record bytes to Chercher, which makes one walk over the
 * file and then sets the cursor.
 */
#include "core/catalogue/Search.h"

#include <vector>

#include "core/catalogue/Records.h"
#include "core/text/Fold.h"

namespace zib {

namespace {

// The first record after `depart`, going round, that `match` accepts.
template <class Match>
ResultatRecherche Chercher(CSonFile& sons, std::int32_t depart, Match match) {
    const std::int32_t courant = sons.Current();
    const std::int32_t count = sons.Count();
    ResultatRecherche r;
    if (count <= 0) return r;
    // An out-of-range start counts as the last record, so the search begins at the first.
    if (depart < 0 || depart >= count) depart = count - 1;
    // One walk in large blocks: the first match after `depart`, else the first one at or
    // before it.
    std::int32_t apres = -1, avant = -1;
    // With five records, depart 2 and matches at 1 and 4, the result is 4; with matches at 1 and 2
    // it is 1, marked as wrapped.
    sons.ForEachRecordRaw([&](std::int32_t index, const std::uint8_t* raw) {
        if (index > depart ? apres >= 0 : avant >= 0) return;
        if (!match(raw)) return;
        (index > depart ? apres : avant) = index;
    });
    if (apres >= 0) {
        r.index = apres;
    } else if (avant >= 0) {
        r.index = avant;
        r.aReboucle = true;
    }
    sons.GoToRecord(r.index >= 0 ? r.index : (courant >= 0 && courant < count ? courant : 0));
    return r;
}

}  // namespace

ResultatRecherche ChercherTexte(CSonFile& sons, std::string_view texte, std::int32_t depart) {
    const std::string cherche = PlierTexte(texte);
    // An empty string would be found in every clip.
    if (cherche.empty()) return {};
    return Chercher(sons, depart, [&](const std::uint8_t* raw) {
        // The byte at 4 is the length; the characters follow it.
        const std::string_view fichier(reinterpret_cast<const char*>(raw + 5), raw[4]);
        const std::string_view description(reinterpret_cast<const char*>(raw + 261), raw[260]);
        if (PlierTexte(fichier).find(cherche) != std::string::npos) return true;
        std::string d = PlierTexte(description);
        // Tags are removed so that a word split by italics still matches.
        for (std::string_view tag : {std::string_view("<i>"), std::string_view("</i>")})
            for (std::size_t at; (at = d.find(tag)) != std::string::npos;) d.erase(at, tag.size());
        return d.find(cherche) != std::string::npos;
    });
}

ResultatRecherche ChercherAuteur(CSonFile& sons, std::int32_t auteur, std::int32_t depart) {
    return Chercher(sons, depart,
                    [&](const std::uint8_t* raw) { return GetInt32LE(raw) == auteur; });
}

}  // namespace zib

#include "core/generation/GenerationRun.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/text/Cp1252.h"
#include "core/text/ShortString.h"

namespace zib {

std::string GenerationResult::Message() const {
    if (outcome != Outcome::Completed) return error;
    if (failures.empty()) return "Génération terminée";
    std::string text = failures.size() == 1
                           ? "Génération terminée, mais ce fichier n'a pas pu être écrit :"
                           : "Génération terminée, mais ces " + std::to_string(failures.size()) +
                                 " fichiers n'ont pas pu être écrits :";
    for (const GenerationFailure& f : failures) text += "\n" + f.path + " : " + f.reason;
    return text;
}

GenerationRun::GenerationRun(Catalogue& catalogue, RegionalSettings regional, SiteSettings site,
                             Progress progress)
    : catalogue_(catalogue),
      regional_(std::move(regional)),
      site_(std::move(site)),
      progress_(std::move(progress)) {
    DatePremier.fill(DateMax);
    DateDernier.fill(DateMin);
}

void GenerationRun::Status(const std::string& utf8Text) const {
    if (progress_) progress_(utf8Text);
}

std::string GenerationRun::PageText(std::string text) {
    for (unsigned char c : text)
        if (c >= 0x80) return Cp1252(text);
    return text;
}

GenerationResult GenerationRun::Run(std::string_view dateText) {
    GenerationResult result;
    result.dateText = std::string(dateText);

    // The publication date comes first: a text that is not a date stops the run before
    // anything is read or written.
    if (Trim(dateText).empty()) {
        result.dateText = FormatShortDate(Today(), regional_);
        result.dateTextFilled = true;
    }
    const std::optional<TDateTime> limite = StrToDateTime(result.dateText, regional_);
    if (!limite) {
        result.outcome = GenerationResult::Outcome::BadDate;
        result.error = DateConversionError(result.dateText);
        return result;
    }

    // A catalogue that could not be read would give an empty site over the real one.
    if (!catalogue_.IsOpen() || !catalogue_.AuteurFile || !catalogue_.PageFile ||
        catalogue_.SonFile->Count() < 0 || catalogue_.AuteurFile->Count() < 0 ||
        catalogue_.PageFile->Count() < 0) {
        result.outcome = GenerationResult::Outcome::CatalogueUnavailable;
        for (const std::string& line : catalogue_.OpenErrors())
            result.error += (result.error.empty() ? "" : "\n") + line;
        if (result.error.empty()) result.error = "Le catalogue n'est pas ouvert.";
        return result;
    }
    // Authors beyond the per-author tables would have no first and last dates.
    if (catalogue_.AuteurFile->Count() > MaxAuteurs) {
        result.outcome = GenerationResult::Outcome::TooManyAuthors;
        result.error = "Constantes mal dimensionnées";
        return result;
    }

    DateLimite = *limite;
    DateDuJour = Today();
    failures_.clear();

    Status("Recherche des premiers et derniers sons pour chaque auteur");
    LireAuteursEtPages();
    LireSons();
    Status("Sélection des sons à publier en fonction de l'espace disque");
    TrierListes();
    SelectionnerSons();

    GenererMacros();
    GenererScriptEnvoi(result);
    decltype(TousLesSons)().swap(TousLesSons);

    for (std::size_t j = 0; j < Pages.size(); ++j) GenererPage(static_cast<std::int32_t>(j), Pages[j], true);
    NombreSons = 0;
    TailleTotale = 0;
    for (std::size_t j = 0; j < Pages.size(); ++j) GenererPage(static_cast<std::int32_t>(j), Pages[j], false);

    // The news and archive pages go before the index, which shows their sizes; the index's
    // totals stay those of the current pages.
    const std::int32_t nombreCourant = NombreSons;
    const std::int64_t tailleCourante = TailleTotale;
    GenererNouveautes();
    GenererVieilleries();
    NombreSons = nombreCourant;
    TailleTotale = tailleCourante;
    GenererIndex();

    Vider();
    result.failures = failures_;
    return result;
}

void GenerationRun::LireAuteursEtPages() {
    Auteurs.clear();
    CAuteurFile& auteurs = *catalogue_.AuteurFile;
    auteurs.First();
    for (std::int32_t i = 0; i < auteurs.Count(); ++i) {
        Auteurs.push_back(auteurs.Buffer());
        auteurs.Next();
    }
    Pages.clear();
    CPageFile& pages = *catalogue_.PageFile;
    pages.First();
    for (std::int32_t j = 0; j < pages.Count(); ++j) {
        Pages.push_back(pages.Buffer());
        pages.Next();
    }
}

std::uint32_t GenerationRun::AjouterSon(const TSonRec& son) {
    SonEntry e;
    // A date that is not a number would break the ordering of the lists.
    e.DateAjout = std::isfinite(son.DateAjout) ? son.DateAjout : 0.0;
    e.Auteur = son.Auteur;
    e.Taille = son.Taille;
    e.texte = textes_.size();
    e.rang = static_cast<std::uint32_t>(sons_.size());
    const std::string_view fichier = std::string_view(son.Fichier).substr(0, kShortStringMax);
    const std::string_view description = std::string_view(son.Description).substr(0, kShortStringMax);
    e.longFichier = static_cast<std::uint8_t>(fichier.size());
    e.longDescription = static_cast<std::uint8_t>(description.size());
    // Within the reserved room: no copy of what is already there, no filling.
    textes_.resize(e.texte + fichier.size() + description.size());
    std::memcpy(textes_.data() + e.texte, fichier.data(), fichier.size());
    std::memcpy(textes_.data() + e.texte + fichier.size(), description.data(), description.size());
    sons_.push_back(e);
    return static_cast<std::uint32_t>(sons_.size() - 1);
}

void GenerationRun::LireSons() {
    DatePremier.fill(DateMax);
    DateDernier.fill(DateMin);
    sons_.clear();
    textes_.clear();
    TousLesSons.clear();
    SonsParAuteur.fill({});

    CSonFile& file = *catalogue_.SonFile;
    const std::int32_t count = file.Count();
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    sons_.reserve(n);
    // Room for the longest texts: only the part written to is ever taken from memory.
    try {
        textes_.reserve(n * 2 * kShortStringMax);
    } catch (const std::bad_alloc&) {
        textes_.reserve(n * 64);  // the texts then grow as they come
    }
    file.First();
    for (std::int32_t k = 0; k < count; ++k) {
        const SonEntry& e = sons_[AjouterSon(file.Buffer())];
        // A clip without an author slot is on no page; it still takes part in the disk
        // selection and gets its removal line.
        if (e.Auteur >= 0 && e.Auteur < MaxAuteurs) {
            if (e.DateAjout >= DateDernier[e.Auteur]) DateDernier[e.Auteur] = e.DateAjout;
            if (e.DateAjout <= DatePremier[e.Auteur]) DatePremier[e.Auteur] = e.DateAjout;
        }
        file.Next();
    }
}

void GenerationRun::TrierListes() {
    // The entries are laid out again, author after author (the clips without an author
    // slot last), each author's clips newest first, with their texts in the same order:
    // every pass over the clips then reads memory in order instead of jumping across all
    // of it for every clip. Each step below reads and writes in order; the sorts work on
    // one author's clips at a time.
    constexpr std::size_t kSansAuteur = MaxAuteurs;
    constexpr std::size_t kGroupes = kSansAuteur + 1;
    auto groupe = [](std::int32_t auteur) {
        return auteur >= 0 && auteur < MaxAuteurs ? static_cast<std::size_t>(auteur) : kSansAuteur;
    };
    TousLesSons.clear();
    SonsParAuteur.fill({});
    const std::size_t n = sons_.size();
    if (n == 0) return;

    std::array<std::size_t, kGroupes> compte{}, octets{};
    for (const SonEntry& e : sons_) {
        ++compte[groupe(e.Auteur)];
        octets[groupe(e.Auteur)] += e.longFichier + e.longDescription;
    }
    std::array<std::size_t, kGroupes> debut{}, texte{};
    for (std::size_t g = 1; g < kGroupes; ++g) {
        debut[g] = debut[g - 1] + compte[g - 1];
        texte[g] = texte[g - 1] + octets[g - 1];
    }

    // Author by author, in file order.
    Entrees ranges(n);
    std::vector<char, BigAllocator<char>> textes(texte[kSansAuteur] + octets[kSansAuteur]);
    {
        std::array<std::size_t, kGroupes> suivant = debut, texteSuivant = texte;
        for (const SonEntry& lu : sons_) {
            const std::size_t g = groupe(lu.Auteur);
            SonEntry e = lu;
            const std::size_t longueur = e.longFichier + e.longDescription;
            std::memcpy(textes.data() + texteSuivant[g], textes_.data() + e.texte, longueur);
            e.texte = texteSuivant[g];
            texteSuivant[g] += longueur;
            ranges[suivant[g]++] = e;
        }
    }
    sons_.swap(ranges);
    textes_.swap(textes);
    decltype(ranges)().swap(ranges);
    decltype(textes)().swap(textes);

    // Newest first within each author; clips of equal date keep their Sons.db order, so
    // that a run gives the same files every time.
    auto plusRecent = [](const SonEntry& a, const SonEntry& b) {
        return a.DateAjout > b.DateAjout || (a.DateAjout == b.DateAjout && a.rang < b.rang);
    };
    std::vector<char, BigAllocator<char>> brouillon(*std::max_element(octets.begin(), octets.end()));
    // What the merge below compares, side by side in the order of the entries.
    struct Cle {
        TDateTime date;
        std::uint32_t rang;
    };
    std::vector<Cle, BigAllocator<Cle>> cles(n);
    for (std::size_t g = 0; g < kGroupes; ++g) {
        const auto premier = sons_.begin() + static_cast<std::ptrdiff_t>(debut[g]);
        const auto dernier = premier + static_cast<std::ptrdiff_t>(compte[g]);
        std::sort(premier, dernier, plusRecent);
        std::size_t position = 0;
        for (auto it = premier; it != dernier; ++it) {
            cles[static_cast<std::size_t>(it - sons_.begin())] = {it->DateAjout, it->rang};
            const std::size_t longueur = it->longFichier + it->longDescription;
            std::memcpy(brouillon.data() + position, textes_.data() + it->texte, longueur);
            it->texte = texte[g] + position;
            position += longueur;
        }
        if (position > 0) std::memcpy(textes_.data() + texte[g], brouillon.data(), position);
    }
    for (std::size_t a = 0; a < kSansAuteur; ++a) SonsParAuteur[a] = std::span(sons_.data() + debut[a], compte[a]);

    // Every clip, newest first: the authors' lists merged. The heap holds the next clip of
    // every author that has clips left, the one that comes first on top.
    struct Tete {
        TDateTime date;
        std::uint32_t rang;
        std::uint32_t position;
        std::uint32_t fin;
    };
    auto avant = [](const Tete& a, const Tete& b) {
        return a.date > b.date || (a.date == b.date && a.rang < b.rang);
    };
    std::vector<Tete> tas;
    for (std::size_t g = 0; g < kGroupes; ++g)
        if (compte[g] > 0)
            tas.push_back({cles[debut[g]].date, cles[debut[g]].rang, static_cast<std::uint32_t>(debut[g]),
                           static_cast<std::uint32_t>(debut[g] + compte[g])});
    auto descendre = [&](std::size_t i) {
        const std::size_t taille = tas.size();
        const Tete t = tas[i];
        for (;;) {
            std::size_t enfant = 2 * i + 1;
            if (enfant >= taille) break;
            if (enfant + 1 < taille && avant(tas[enfant + 1], tas[enfant])) ++enfant;
            if (!avant(tas[enfant], t)) break;
            tas[i] = tas[enfant];
            i = enfant;
        }
        tas[i] = t;
    };
    for (std::size_t i = tas.size(); i-- > 0;) descendre(i);
    TousLesSons.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        Tete& haut = tas.front();
        TousLesSons[k] = haut.position++;
        if (haut.position == haut.fin) {
            haut = tas.back();
            tas.pop_back();
        } else {
            haut.date = cles[haut.position].date;
            haut.rang = cles[haut.position].rang;
            // This author's next keys, asked for before they are needed.
            if (haut.position + 4 < haut.fin) __builtin_prefetch(&cles[haut.position + 4]);
        }
        if (!tas.empty()) descendre(0);
    }
}

void GenerationRun::SelectionnerSons() {
    TailleTotale = 0;
    DateCoupure = DateMax;
    std::size_t taken = 0;
    while (taken < TousLesSons.size() && static_cast<double>(TailleTotale) < EspaceDisque) {
        const SonEntry& e = sons_[TousLesSons[taken]];
        TailleTotale += e.Taille;
        DateCoupure = e.DateAjout;
        ++taken;
    }
    if (!TousLesSons.empty() && taken == TousLesSons.size() &&
        static_cast<double>(TailleTotale) < EspaceDisque) {
        // Every clip fits: all are published, the oldest clip's day included.
        DateCoupure = std::trunc(DateCoupure);
    } else {
        // The clip that crossed the budget, and every clip of its day, are not published.
        DateCoupure = std::trunc(DateCoupure + 1);
    }
}

void GenerationRun::Vider() {
    decltype(TousLesSons)().swap(TousLesSons);
    SonsParAuteur.fill({});
    decltype(sons_)().swap(sons_);
    decltype(textes_)().swap(textes_);
    std::string().swap(tampon_);
}

}  // namespace zib

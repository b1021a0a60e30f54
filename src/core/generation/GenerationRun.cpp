#include "core/generation/GenerationRun.h"

#include <algorithm>
#include <cmath>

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
    std::vector<std::uint32_t>().swap(TousLesSons);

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
    const std::string_view fichier = std::string_view(son.Fichier).substr(0, kShortStringMax);
    const std::string_view description = std::string_view(son.Description).substr(0, kShortStringMax);
    e.longFichier = static_cast<std::uint8_t>(fichier.size());
    e.longDescription = static_cast<std::uint8_t>(description.size());
    textes_.append(fichier);
    textes_.append(description);
    sons_.push_back(e);
    return static_cast<std::uint32_t>(sons_.size() - 1);
}

void GenerationRun::LireSons() {
    DatePremier.fill(DateMax);
    DateDernier.fill(DateMin);
    sons_.clear();
    textes_.clear();
    TousLesSons.clear();
    for (auto& list : SonsParAuteur) list.clear();

    CSonFile& file = *catalogue_.SonFile;
    const std::int32_t count = file.Count();
    sons_.reserve(static_cast<std::size_t>(std::max(count, 0)));
    TousLesSons.reserve(static_cast<std::size_t>(std::max(count, 0)));
    textes_.reserve(static_cast<std::size_t>(std::max(count, 0)) * 64);
    file.First();
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint32_t index = AjouterSon(file.Buffer());
        TousLesSons.push_back(index);
        const SonEntry& e = sons_[index];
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
    // Newest first; clips of equal date keep their Sons.db order, so that a run gives the
    // same files every time.
    std::stable_sort(TousLesSons.begin(), TousLesSons.end(), [this](std::uint32_t a, std::uint32_t b) {
        return sons_[a].DateAjout > sons_[b].DateAjout;
    });
    std::array<std::size_t, kMaxAuteurs> counts{};
    for (std::uint32_t index : TousLesSons) {
        const std::int32_t a = sons_[index].Auteur;
        if (a >= 0 && a < MaxAuteurs) ++counts[a];
    }
    for (std::int32_t a = 0; a < MaxAuteurs; ++a) {
        SonsParAuteur[a].clear();
        SonsParAuteur[a].reserve(counts[a]);
    }
    for (std::uint32_t index : TousLesSons) {
        const std::int32_t a = sons_[index].Auteur;
        if (a >= 0 && a < MaxAuteurs) SonsParAuteur[a].push_back(index);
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
    std::vector<std::uint32_t>().swap(TousLesSons);
    for (auto& list : SonsParAuteur) std::vector<std::uint32_t>().swap(list);
    std::vector<SonEntry>().swap(sons_);
    std::string().swap(textes_);
}

}  // namespace zib

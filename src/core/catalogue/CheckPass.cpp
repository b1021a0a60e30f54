#include "core/catalogue/CheckPass.h"

#include "core/audio/WavInfo.h"
#include "core/catalogue/Records.h"
#include "core/text/Cp1252.h"
#include "core/text/ShortString.h"

namespace zib {

namespace {

void RemoveAll(std::string& text, std::string_view tag) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, from)) {
        out.append(text, from, at - from);
        from = at + tag.size();
    }
    out.append(text, from);
    text.swap(out);
}

constexpr std::int32_t kPasProgres = 1024;

}  // namespace

bool DescriptionMalEspacee(std::string_view description) {
    std::string d(description);
    RemoveAll(d, "<i>");
    RemoveAll(d, "</i>");
    if (d.find("  ") != std::string::npos) return true;
    return !d.empty() && (static_cast<unsigned char>(d.front()) <= 32 ||
                          static_cast<unsigned char>(d.back()) <= 32);
}

RapportVerification VerifierSons(CSonFile& sons, const RegionalSettings& regional,
                                 const ProgresVerification& progres) {
    RapportVerification r;
    const std::int32_t courant = sons.Current();
    const std::int32_t total = std::max<std::int32_t>(sons.Count(), 0);
    const std::string& baseWav = sons.BaseWAV();
    std::unordered_set<std::string> noms;
    noms.reserve(static_cast<std::size_t>(total));
    if (progres && !progres(0, total)) {
        r.interrompu = true;
        return r;
    }

    std::string chemin;
    sons.ForEachRecordRaw([&](std::int32_t index, const std::uint8_t* raw) {
        if (r.interrompu) return;
        const std::string_view fichier(reinterpret_cast<const char*>(raw + 5), raw[4]);
        const std::string_view description(reinterpret_cast<const char*>(raw + 261), raw[260]);
        const std::int32_t taille = GetInt32LE(raw + 524);
        noms.emplace(fichier);
        ++r.nombreSons;
        auto defaut = [&](GenreDefaut genre, std::string texte) {
            r.defauts.push_back(
                {index, std::string(fichier), std::string(description), genre, std::move(texte)});
        };
        if (DescriptionMalEspacee(description))
            defaut(GenreDefaut::Espaces, "La description contient des espaces erronés");

        // Only names that stay inside the sound folder are looked up; the path is cut as
        // the program cuts it everywhere.
        bool dansLeDossier = !fichier.empty() && fichier != "." && fichier != "..";
        for (unsigned char c : fichier)
            if (c == '/' || c < 32 || c == 127) dansLeDossier = false;
        if (!dansLeDossier) {
            defaut(GenreDefaut::NomRefuse,
                   "Nom de fichier refusé : " + RaisonNomRefuse(fichier, baseWav));
        } else {
            chemin.assign(baseWav);
            chemin.append(fichier);
            WavFacts facts;
            std::int64_t surDisque = -1;
            Status lu = ReadWavFacts(ToFsPath(CutShort(chemin)), facts, &surDisque);
            if (surDisque < 0) {
                defaut(GenreDefaut::FichierIntrouvable, "Le fichier est introuvable");
            } else {
                if (taille != 0 && taille != surDisque)
                    defaut(GenreDefaut::TailleChangee,
                           "La taille du fichier a changé : " + GroupThousands(taille) +
                               " octets enregistrés, " + GroupThousands(surDisque) +
                               " octets sur le disque");
                if (!lu)
                    defaut(GenreDefaut::WavIllisible, "Fichier WAV illisible : " + lu.message());
                else if (!facts.IsSiteFormat())
                    defaut(GenreDefaut::FormatNonStandard,
                           "Format non standard : " + DescribeWav(facts, regional) + " (" +
                               GroupThousands(facts.BytesPerSecond()) +
                               " octets par seconde au lieu de 11 025)");
            }
        }
        if (progres && (index + 1) % kPasProgres == 0 && !progres(index + 1, total))
            r.interrompu = true;
    });
    if (courant >= 0 && courant < sons.Count()) sons.GoToRecord(courant);
    if (r.interrompu) return r;
    if (progres) progres(total, total);
    r.nonCatalogues = ChercherWavNonCatalogues(noms, baseWav, true);
    return r;
}

}  // namespace zib

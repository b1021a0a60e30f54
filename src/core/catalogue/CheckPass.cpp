#include "core/catalogue/CheckPass.h"

#include <sys/stat.h>

#include <atomic>

#include "core/audio/WavInfo.h"
#include "core/catalogue/Records.h"
#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/text/ShortString.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

constexpr std::int32_t kPasProgres = 1024;

std::atomic<void (*)(std::int32_t)> gHook{nullptr};

}  // namespace

void detail::SetCheckPassHookForTesting(void (*hook)(std::int32_t)) { gHook = hook; }

RapportVerification VerifierSons(CSonFile& sons, std::int32_t authors,
                                 const RegionalSettings& regional,
                                 const ProgresVerification& progres) {
    RapportVerification r;
    if (authors > 0) r.clipsPerAuthor.assign(static_cast<std::size_t>(authors), 0);
    const std::int32_t courant = sons.Current();
    const std::int32_t total = std::max<std::int32_t>(sons.Count(), 0);
    const std::string& baseWav = sons.BaseWAV();
    std::unordered_set<std::string> noms;
    noms.reserve(static_cast<std::size_t>(total));
    if (progres && !progres(0, total)) {
        r.interrompu = true;
        return r;
    }

    void (*const hook)(std::int32_t) = gHook.load();
    sons.ForEachRecordRaw([&](std::int32_t index, const std::uint8_t* raw) {
        if (r.interrompu) return;
        if (hook) hook(index);
        const std::string_view fichier(reinterpret_cast<const char*>(raw + 5), raw[4]);
        const std::string_view description(reinterpret_cast<const char*>(raw + 261), raw[260]);
        const std::int32_t auteur = GetInt32LE(raw);
        const std::int32_t taille = GetInt32LE(raw + 524);
        noms.emplace(fichier);
        ++r.nombreSons;
        auto defaut = [&](GenreDefaut genre, std::string texte) {
            r.defauts.push_back(
                {index, std::string(fichier), std::string(description), genre, std::move(texte)});
        };
        if (DescriptionHasBadSpaces(description))
            defaut(GenreDefaut::Espaces, "La description contient des espaces erronés");
        if (auteur >= 0 && auteur < authors) ++r.clipsPerAuthor[static_cast<std::size_t>(auteur)];
        if (Status st = CheckClipAuthor(auteur, authors); !st)
            defaut(GenreDefaut::AuthorMissing,
                   st.message() + " Il n'est sur aucune page : la génération ne le publie pas.");

        // Only names that stay inside the sound folder are looked up; the path is cut as
        // the program cuts it everywhere.
        bool dansLeDossier = !fichier.empty() && fichier != "." && fichier != "..";
        for (unsigned char c : fichier)
            if (c == '/' || c < 32 || c == 127) dansLeDossier = false;
        if (!dansLeDossier) {
            defaut(GenreDefaut::NomRefuse,
                   "Nom de fichier refusé : " + RaisonNomRefuse(fichier, baseWav));
        } else {
            WavFacts facts;
            std::int64_t surDisque = -1;
            Status lu = ReadWavFacts(ToFsPath(WavPath(baseWav, fichier)), facts, &surDisque);
            struct stat st {};
            if (surDisque < 0 && ::stat(ToFsPath(WavPath(baseWav, fichier)).c_str(), &st) == 0) {
                defaut(GenreDefaut::FichierIntrouvable, std::string("Le chemin désigne ") +
                                                            KindOfFile(st.st_mode) +
                                                            ", pas un fichier");
            } else if (surDisque < 0) {
                defaut(GenreDefaut::FichierIntrouvable, "Le fichier est introuvable");
            } else {
                if (Status fits = CheckWavSizeFits(surDisque, fichier); !fits)
                    defaut(GenreDefaut::TailleChangee,
                           fits.message() + " La génération ne publie pas ce son.");
                else if (taille == -1)
                    defaut(GenreDefaut::TailleChangee,
                           "La taille enregistrée n'est pas connue (-1) : la génération ne "
                           "publie pas ce son. Validez-le dans « Gestion des sons » pour la "
                           "mesurer.");
                else if (taille != 0 && taille != surDisque)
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
    if (progres && !progres(total, total)) {
        r.interrompu = true;
        return r;
    }
    std::function<bool()> keepGoing;
    if (progres) keepGoing = [&] { return progres(total, total); };
    r.nonCatalogues = ChercherWavNonCatalogues(noms, baseWav, true, keepGoing);
    if (progres && !progres(total, total)) r.interrompu = true;
    return r;
}

std::vector<CatalogueRecordNote> CheckPagesAndAuthors(
    CPageFile& pages, CAuteurFile& auteurs, const std::vector<std::int32_t>& clipsPerAuthor) {
    using Kind = CatalogueRecordNote::Kind;
    std::vector<CatalogueRecordNote> notes;
    std::vector<std::string> titres, descriptions;
    pages.FillComboBox(titres);
    auteurs.FillComboBox(descriptions);
    std::vector<std::int32_t> authorsPerPage(titres.size(), 0);
    std::vector<std::int32_t> pageOf(descriptions.size(), -1);
    auteurs.ForEachRecordRawIn(0, static_cast<std::int32_t>(descriptions.size()),
                               [&](std::int32_t index, const std::uint8_t* raw) {
                                   pageOf[static_cast<std::size_t>(index)] = GetInt32LE(raw);
                               });
    for (std::size_t a = 0; a < descriptions.size(); ++a) {
        const std::int32_t page = pageOf[a];
        const auto index = static_cast<std::int32_t>(a);
        if (a < clipsPerAuthor.size() && clipsPerAuthor[a] == 0)
            notes.push_back({Kind::UnusedAuthor, index, descriptions[a],
                             "Aucun son ne nomme cet auteur : il peut être supprimé"});
        if (page >= 0 && page < static_cast<std::int32_t>(titres.size()))
            ++authorsPerPage[static_cast<std::size_t>(page)];
        else
            notes.push_back({Kind::AuthorWithoutPage, index, descriptions[a],
                             "La page n° " + std::to_string(static_cast<long long>(page) + 1) +
                                 " de cet auteur n'existe pas"});
    }
    for (std::size_t p = 0; p < titres.size(); ++p)
        if (authorsPerPage[p] == 0)
            notes.push_back({Kind::UnusedPage, static_cast<std::int32_t>(p), titres[p],
                             "Aucun auteur n'est rattaché à cette page : elle peut être "
                             "supprimée"});
    return notes;
}

}  // namespace zib

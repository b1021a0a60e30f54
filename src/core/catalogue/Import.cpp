#include "core/catalogue/Import.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/catalogue/Rules.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/text/ShortString.h"
#include "core/text/VisibleControls.h"

namespace zib {

namespace {

bool FinitParWav(std::string_view nom) {
    if (nom.size() < 4) return false;
    std::string_view ext = nom.substr(nom.size() - 4);
    return ext[0] == '.' && (ext[1] | 0x20) == 'w' && (ext[2] | 0x20) == 'a' &&
           (ext[3] | 0x20) == 'v';
}

}  // namespace

std::string RaisonNomRefuse(std::string_view fichier, const std::string& baseWav) {
    if (fichier.empty()) return "le nom est vide";
    if (fichier == "." || fichier == "..") return "le nom désigne un dossier";
    for (unsigned char c : fichier) {
        if (c == '/') return "le nom contient une barre oblique « / »";
        if (c < 32 || c == 127) return "le nom contient un caractère de contrôle";
    }
    if (static_cast<unsigned char>(fichier.front()) <= 32 ||
        static_cast<unsigned char>(fichier.back()) <= 32)
        return "le nom commence ou finit par une espace";
    if (fichier.size() > kShortStringMax) return "le nom dépasse 255 caractères";
    if (baseWav.size() + fichier.size() > kShortStringMax)
        return "le chemin du fichier dépasse 255 caractères";
    return {};
}

std::unordered_set<std::string> NomsCatalogues(CSonFile& sons) {
    const std::int32_t courant = sons.Current();
    std::unordered_set<std::string> noms;
    if (sons.Count() > 0) noms.reserve(static_cast<std::size_t>(sons.Count()));
    sons.ForEachRecordRaw([&](std::int32_t, const std::uint8_t* raw) {
        noms.emplace(reinterpret_cast<const char*>(raw + 5), raw[4]);
    });
    if (courant >= 0 && courant < sons.Count()) sons.GoToRecord(courant);
    return noms;
}

WavNonCatalogues ChercherWavNonCatalogues(const std::unordered_set<std::string>& catalogues,
                                          const std::string& baseWav, bool lireFormats,
                                          const std::function<bool()>& keepGoing) {
    WavNonCatalogues out;
    const std::string dossier = ToFsPath(baseWav);
    DIR* d = ::opendir(dossier.empty() ? "." : dossier.c_str());
    if (!d) {
        out.erreur = "Impossible de lire le dossier des sons « " + Cp1252ToUtf8(baseWav) + " ».";
        return out;
    }
    std::vector<std::string> noms;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n(e->d_name);
        if (n == "." || n == ".." || !FinitParWav(n)) continue;
        noms.emplace_back(n);
    }
    ::closedir(d);
    std::sort(noms.begin(), noms.end());

    std::string fichier;
    std::size_t seen = 0;
    for (const std::string& nom : noms) {
        if (keepGoing && ++seen % 256 == 0 && !keepGoing()) break;
        std::string raison;
        Result<std::string> converted = Utf8ToCp1252(nom);
        // A valid name a clip holds is never listed: it needs no look at the disk.
        if (converted && catalogues.count(*converted) &&
            RaisonNomRefuse(*converted, baseWav).empty())
            continue;
        struct stat st {};
        if (::lstat((dossier + nom).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!converted) {
            raison = converted.message() == "Le texte n'est pas un texte UTF-8 valide."
                         ? "le nom n'est pas un texte UTF-8 valide"
                         : "le nom contient un caractère que le catalogue (Windows-1252) ne peut "
                           "pas contenir";
        } else {
            fichier = std::move(converted).value();
            raison = RaisonNomRefuse(fichier, baseWav);
        }
        if (!raison.empty()) {
            out.refuses.push_back({VisibleControls(nom), raison});
            continue;
        }
        WavNonCatalogue w;
        w.nom = nom;
        w.fichier = fichier;
        w.taille = static_cast<std::int64_t>(st.st_size);
        if (lireFormats) {
            Status lu = ReadWavFacts(dossier + nom, w.format);
            w.lisible = lu.ok();
            w.erreur = lu.message();
        }
        out.fichiers.push_back(std::move(w));
    }
    return out;
}

WavNonCatalogues ChercherWavNonCatalogues(CSonFile& sons, bool lireFormats) {
    return ChercherWavNonCatalogues(NomsCatalogues(sons), sons.BaseWAV(), lireFormats);
}

std::string DescriptionProposee(std::string_view fichier) {
    std::string d(fichier);
    if (FinitParWav(d)) d.resize(d.size() - 4);
    std::replace(d.begin(), d.end(), '_', ' ');
    d = CollapseSpaces(Trim(d));
    // A description is HTML, which the pages show as it is: a name is made text there.
    std::string out;
    out.reserve(d.size());
    for (char c : d) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
        // Cut as a record cuts, but between references, never inside one.
        if (out.size() > kShortStringMax) {
            out.resize(out.size() - (c == '<' ? 4 : c == '>' ? 4 : c == '&' ? 5 : 1));
            break;
        }
    }
    return out;
}

ResultatImport ImporterSons(Catalogue& catalogue, std::int32_t auteur,
                            const std::vector<SonAImporter>& sons, DateImport date) {
    ResultatImport r;
    if (!catalogue.IsOpen() || catalogue.SonFile->Count() < 0 ||
        catalogue.AuteurFile->Count() < 0) {
        const std::vector<std::string> errors = catalogue.OpenErrors();
        r.etat = Status::Fail(errors.empty() ? "Le catalogue n'est pas ouvert." : errors.front());
        return r;
    }
    if (auteur < 0 || auteur >= catalogue.AuteurFile->Count()) {
        r.etat = Status::Fail("L'auteur n° " + std::to_string(auteur) + " n'existe pas.");
        return r;
    }
    CSonFile& sonFile = *catalogue.SonFile;
    std::unordered_set<std::string> pris = NomsCatalogues(sonFile);
    for (const SonAImporter& s : sons) {
        const std::string nom = VisibleControls(Cp1252ToUtf8(s.fichier));
        std::string raison = RaisonNomRefuse(s.fichier, sonFile.BaseWAV());
        struct stat st {};
        if (raison.empty() &&
            (::lstat(ToFsPath(WavPath(sonFile.BaseWAV(), s.fichier)).c_str(), &st) != 0 ||
             !S_ISREG(st.st_mode)))
            raison = "ce n'est pas un fichier du dossier des sons";
        if (raison.empty() && pris.count(s.fichier)) raison = "un son porte déjà ce nom de fichier";
        if (raison.empty() && static_cast<std::int64_t>(st.st_size) > kMaxClipSize)
            raison = "il fait " + ReadableSize(static_cast<std::int64_t>(st.st_size)) + " (" +
                     ExactSize(static_cast<std::int64_t>(st.st_size)) +
                     ") : un son du catalogue ne peut pas dépasser " + ExactSize(kMaxClipSize);
        const std::string description = CollapseSpaces(Trim(CutShort(s.description)));
        if (raison.empty() && description.empty()) raison = "la description est vide";
        if (raison.empty() && std::any_of(description.begin(), description.end(), [](char c) {
                return static_cast<unsigned char>(c) < 32 || c == 127;
            }))
            raison = "la description contient un caractère de contrôle";
        std::optional<TDateTime> dateAjout = Now();
        if (raison.empty() && date == DateImport::DateDuFichier) {
            dateAjout = LocalDateTimeOf(st.st_mtime);
            if (!dateAjout) raison = "la date de modification du fichier n'est pas lisible";
        }
        if (!raison.empty()) {
            r.refuses.push_back({nom, raison});
            continue;
        }
        TSonRec rec;
        rec.Auteur = auteur;
        rec.Fichier = s.fichier;
        rec.Description = description;
        rec.DateAjout = *dateAjout;
        rec.Taille = 0;  // measured from the file by the sound file
        if (Status st2 = sonFile.AddRecord(rec); !st2) {
            r.etat = st2;
            return r;
        }
        pris.insert(s.fichier);
        r.ajoutes.push_back(nom);
    }
    return r;
}

}  // namespace zib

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

bool EndsWithWav(std::string_view name) {
    if (name.size() < 4) return false;
    std::string_view ext = name.substr(name.size() - 4);
    return ext[0] == '.' && (ext[1] | 0x20) == 'w' && (ext[2] | 0x20) == 'a' &&
           (ext[3] | 0x20) == 'v';
}

}  // namespace

std::string RefusedNameReason(std::string_view fichier, const std::string& baseWav) {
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

std::unordered_set<std::string> CataloguedNames(CSonFile& sons) {
    const std::int32_t current = sons.Current();
    std::unordered_set<std::string> names;
    if (sons.Count() > 0) names.reserve(static_cast<std::size_t>(sons.Count()));
    sons.ForEachRecordRaw([&](std::int32_t, const std::uint8_t* raw) {
        names.emplace(reinterpret_cast<const char*>(raw + 5), raw[4]);
    });
    if (current >= 0 && current < sons.Count()) sons.GoToRecord(current);
    return names;
}

WavNonCatalogues FindUncataloguedWavs(const std::unordered_set<std::string>& catalogues,
                                      const std::string& baseWav, bool readFormats,
                                      const std::function<bool()>& keepGoing) {
    WavNonCatalogues out;
    const std::string dossier = ToFsPath(baseWav);
    DIR* d = ::opendir(dossier.empty() ? "." : dossier.c_str());
    if (!d) {
        out.erreur = "Impossible de lire le dossier des sons « " + Cp1252ToUtf8(baseWav) + " ».";
        return out;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n(e->d_name);
        if (n == "." || n == ".." || !EndsWithWav(n)) continue;
        names.emplace_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());

    std::string fichier;
    std::size_t seen = 0;
    for (const std::string& name : names) {
        if (keepGoing && ++seen % 256 == 0 && !keepGoing()) break;
        std::string reason;
        Result<std::string> converted = Utf8ToCp1252(name);
        // A valid name a clip holds is never listed: it needs no look at the disk.
        if (converted && catalogues.count(*converted) &&
            RefusedNameReason(*converted, baseWav).empty())
            continue;
        struct stat st {};
        if (::lstat((dossier + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!converted) {
            reason = converted.message() == "Le texte n'est pas un texte UTF-8 valide."
                         ? "le nom n'est pas un texte UTF-8 valide"
                         : "le nom contient un caractère que le catalogue (Windows-1252) ne peut "
                           "pas contenir";
        } else {
            fichier = std::move(converted).value();
            reason = RefusedNameReason(fichier, baseWav);
        }
        if (!reason.empty()) {
            out.refuses.push_back({VisibleControls(name), reason});
            continue;
        }
        WavNonCatalogue w;
        w.name = name;
        w.fichier = fichier;
        w.size = static_cast<std::int64_t>(st.st_size);
        if (readFormats) {
            Status read = ReadWavFacts(dossier + name, w.format);
            w.lisible = read.ok();
            w.erreur = read.message();
        }
        out.fichiers.push_back(std::move(w));
    }
    return out;
}

WavNonCatalogues FindUncataloguedWavs(CSonFile& sons, bool readFormats) {
    return FindUncataloguedWavs(CataloguedNames(sons), sons.BaseWAV(), readFormats);
}

std::string ProposedDescription(std::string_view fichier) {
    std::string d(fichier);
    if (EndsWithWav(d)) d.resize(d.size() - 4);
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

ImportResult ImportClips(Catalogue& catalogue, std::int32_t auteur,
                         const std::vector<ClipToImport>& sons, DateImport date) {
    ImportResult r;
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
    std::unordered_set<std::string> taken = CataloguedNames(sonFile);
    for (const ClipToImport& s : sons) {
        const std::string name = VisibleControls(Cp1252ToUtf8(s.fichier));
        std::string reason = RefusedNameReason(s.fichier, sonFile.BaseWAV());
        struct stat st {};
        if (reason.empty() &&
            (::lstat(ToFsPath(WavPath(sonFile.BaseWAV(), s.fichier)).c_str(), &st) != 0 ||
             !S_ISREG(st.st_mode)))
            reason = "ce n'est pas un fichier du dossier des sons";
        if (reason.empty() && taken.count(s.fichier))
            reason = "un son porte déjà ce nom de fichier";
        if (reason.empty() && static_cast<std::int64_t>(st.st_size) > kMaxClipSize)
            reason = "il fait " + ReadableSize(static_cast<std::int64_t>(st.st_size)) + " (" +
                     ExactSize(static_cast<std::int64_t>(st.st_size)) +
                     ") : un son du catalogue ne peut pas dépasser " + ExactSize(kMaxClipSize);
        const std::string description = CollapseSpaces(Trim(CutShort(s.description)));
        if (reason.empty() && description.empty()) reason = "la description est vide";
        if (reason.empty() && std::any_of(description.begin(), description.end(), [](char c) {
                return static_cast<unsigned char>(c) < 32 || c == 127;
            }))
            reason = "la description contient un caractère de contrôle";
        std::optional<TDateTime> dateAjout = Now();
        if (reason.empty() && date == DateImport::DateDuFichier) {
            dateAjout = LocalDateTimeOf(st.st_mtime);
            if (!dateAjout) reason = "la date de modification du fichier n'est pas lisible";
        }
        if (!reason.empty()) {
            r.refuses.push_back({name, reason});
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
        taken.insert(s.fichier);
        r.added.push_back(name);
    }
    return r;
}

}  // namespace zib

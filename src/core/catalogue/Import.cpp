/*
 * Lists the WAV files of the sound folder that no clip names, and turns chosen ones into clips.
 * The search compares the folder's names, converted to Windows-1252, with the set built by
 * CataloguedNames, and sorts them into usable files and refused names. ImportClips does not rely
 * on an earlier search: it checks each file again, since the folder or the list may have changed.
 * Both apply RefusedNameReason, so a name is judged by the same rules in each.
 */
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

// Setting bit 0x20 lowers an ASCII letter: 'W' (0x57) becomes 'w' (0x77). The length test comes
// first because the subtraction below would wrap round on a shorter name.
bool EndsWithWav(std::string_view name) {
    if (name.size() < 4) return false;
    std::string_view ext = name.substr(name.size() - 4);
    return ext[0] == '.' && (ext[1] | 0x20) == 'w' && (ext[2] | 0x20) == 'a' &&
           (ext[3] | 0x20) == 'v';
}

}  // namespace

// The first rule broken gives the reason. The empty name must be caught first, as front() and
// back() need at least one character.
std::string RefusedNameReason(std::string_view fileName, const std::string& baseWav) {
    if (fileName.empty()) return "le nom est vide";
    if (fileName == "." || fileName == "..") return "le nom désigne un dossier";
    // Read as unsigned, an accented letter such as 0xE9 is 233; as a signed char it could be
    // negative and pass for a control character.
    for (unsigned char c : fileName) {
        if (c == '/') return "le nom contient une barre oblique « / »";
        if (c < 32 || c == 127) return "le nom contient un caractère de contrôle";
    }
    if (static_cast<unsigned char>(fileName.front()) <= 32 ||
        static_cast<unsigned char>(fileName.back()) <= 32)
        return "le nom commence ou finit par une espace";
    if (fileName.size() > kShortStringMax) return "le nom dépasse 255 caractères";
    // Windows-1252 has one byte per character, so sizes count characters. A folder of 200 and a
    // name of 56 make 256 and are refused, though the name alone would fit.
    if (baseWav.size() + fileName.size() > kShortStringMax)
        return "le chemin du fichier dépasse 255 caractères";
    return {};
}

std::unordered_set<std::string> CataloguedNames(CSonFile& clips) {
    // The walk below ends on the last record, so the position is remembered here.
    const std::int32_t current = clips.Current();
    std::unordered_set<std::string> names;
    // Count is -1 when the file is not open, which would become a huge size once converted.
    if (clips.Count() > 0) names.reserve(static_cast<std::size_t>(clips.Count()));
    // Takes the name from the stored bytes without decoding the record: byte 4 is its length and
    // the text starts at byte 5. A length of 8 takes bytes 5 to 12.
    clips.ForEachRecordRaw([&](std::int32_t, const std::uint8_t* raw) {
        names.emplace(reinterpret_cast<const char*>(raw + 5), raw[4]);
    });
    if (current >= 0 && current < clips.Count()) clips.GoToRecord(current);
    return names;
}

WavNonCatalogues FindUncataloguedWavs(const std::unordered_set<std::string>& catalogues,
                                      const std::string& baseWav, bool readFormats,
                                      const std::function<bool()>& keepGoing) {
    WavNonCatalogues out;
    // File names are appended to this text as it stands, so it must end with its separator. When
    // it is empty, the current directory is opened and the bare names are looked up there too.
    const std::string folder = ToFsPath(baseWav);
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) {
        out.error = "Impossible de lire le dossier des sons « " + Cp1252ToUtf8(baseWav) + " ».";
        return out;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n(e->d_name);
        if (n == "." || n == ".." || !EndsWithWav(n)) continue;
        names.emplace_back(n);
    }
    ::closedir(d);
    // readdir gives no particular order; sorting here puts both result lists in order by name.
    std::sort(names.begin(), names.end());

    // Kept across the loop, but a name that fails to convert always gets a reason, so the value of
    // an earlier file never reaches the result.
    std::string fileName;
    std::size_t seen = 0;
    for (const std::string& name : names) {
        // The count covers catalogued names too. The first question comes at the 256th name, so a
        // folder of 200 files is never interrupted.
        if (keepGoing && ++seen % 256 == 0 && !keepGoing()) break;
        std::string reason;
        // Clips hold Windows-1252, so only the converted name can be compared with theirs. A name
        // that a clip holds but that breaks a rule is not skipped below: it ends up among the
        // refused ones.
        Result<std::string> converted = Utf8ToCp1252(name);
        // A valid name a clip holds is never listed: it needs no look at the disk.
        if (converted && catalogues.count(*converted) &&
            RefusedNameReason(*converted, baseWav).empty())
            continue;
        struct stat st {};
        // lstat does not follow links, so a symbolic link to a WAV file is passed over, as are a
        // folder named like one and a file that has just vanished.
        if (::lstat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!converted) {
            // The cause is told apart by the exact text of the message: if that wording changes in
            // the conversion, invalid UTF-8 would be reported as an unsupported character.
            reason = converted.message() == "Le texte n'est pas un texte UTF-8 valide."
                         ? "le nom n'est pas un texte UTF-8 valide"
                         : "le nom contient un caractère que le catalogue (Windows-1252) ne peut "
                           "pas contenir";
        } else {
            fileName = std::move(converted).value();
            reason = RefusedNameReason(fileName, baseWav);
        }
        if (!reason.empty()) {
            out.refuses.push_back({VisibleControls(name), reason});
            continue;
        }
        WavNonCatalogue w;
        w.name = name;
        w.fileName = fileName;
        w.size = static_cast<std::int64_t>(st.st_size);
        // A file whose header cannot be read stays in the list with its error. When formats are
        // not asked for, `readable` is false and `error` is empty.
        if (readFormats) {
            Status read = ReadWavFacts(folder + name, w.format);
            w.readable = read.ok();
            w.error = read.message();
        }
        out.fileNames.push_back(std::move(w));
    }
    return out;
}

WavNonCatalogues FindUncataloguedWavs(CSonFile& clips, bool readFormats) {
    return FindUncataloguedWavs(CataloguedNames(clips), clips.BaseWAV(), readFormats);
}

std::string ProposedDescription(std::string_view fileName) {
    std::string d(fileName);
    if (EndsWithWav(d)) d.resize(d.size() - 4);
    // Done before trimming and collapsing, so that underscores count as spaces there:
    // "_Le_chat__noir.wav" gives "Le chat noir".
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
            // Takes back the whole of what was just added. At 253 characters, "&amp;" makes 258,
            // and removing its 5 returns to 253 rather than leaving part of it.
            out.resize(out.size() - (c == '<' ? 4 : c == '>' ? 4 : c == '&' ? 5 : 1));
            break;
        }
    }
    return out;
}

ImportResult ImportClips(Catalogue& catalogue, std::int32_t author,
                         const std::vector<ClipToImport>& clips, DateImport date) {
    ImportResult r;
    if (!catalogue.IsOpen() || catalogue.SonFile->Count() < 0 ||
        catalogue.AuteurFile->Count() < 0) {
        const std::vector<std::string> errors = catalogue.OpenErrors();
        r.etat = Status::Fail(errors.empty() ? "Le catalogue n'est pas ouvert." : errors.front());
        return r;
    }
    // One author serves the whole list, so a bad index stops the import before any file is looked
    // at.
    if (author < 0 || author >= catalogue.AuteurFile->Count()) {
        r.etat = Status::Fail("L'auteur n° " + std::to_string(author) + " n'existe pas.");
        return r;
    }
    CSonFile& sonFile = *catalogue.SonFile;
    // Names are added to this set as clips are written, so a file listed twice is imported once
    // and refused the second time.
    std::unordered_set<std::string> taken = CataloguedNames(sonFile);
    for (const ClipToImport& s : clips) {
        const std::string name = VisibleControls(Cp1252ToUtf8(s.fileName));
        std::string reason = RefusedNameReason(s.fileName, sonFile.BaseWAV());
        // Filled only when the name is acceptable. The size and date below are read only while
        // `reason` is empty, which means that lstat succeeded.
        struct stat st {};
        if (reason.empty() &&
            (::lstat(ToFsPath(WavPath(sonFile.BaseWAV(), s.fileName)).c_str(), &st) != 0 ||
             !S_ISREG(st.st_mode)))
            reason = "ce n'est pas un fichier du dossier des sons";
        if (reason.empty() && taken.count(s.fileName))
            reason = "un son porte déjà ce nom de fichier";
        if (reason.empty() && static_cast<std::int64_t>(st.st_size) > kMaxClipSize)
            reason = "il " + TooLargeReason(static_cast<std::int64_t>(st.st_size));
        // The cut comes before the trim, so that a space left at the cut is removed too.
        const std::string description = CollapseSpaces(Trim(CutShort(s.description)));
        if (reason.empty() && description.empty()) reason = "la description est vide";
        if (reason.empty() && std::any_of(description.begin(), description.end(), [](char c) {
                return static_cast<unsigned char>(c) < 32 || c == 127;
            }))
            reason = "la description contient un caractère de contrôle";
        // LocalDateTimeOf may give no date; that case sets a reason, so `dateAjout` always holds a
        // value when the record is filled.
        std::optional<TDateTime> dateAjout = Now();
        if (reason.empty() && date == DateImport::FileDate) {
            dateAjout = LocalDateTimeOf(st.st_mtime);
            if (!dateAjout) reason = "la date de modification du fichier n'est pas lisible";
        }
        // A refusal leaves out this file alone and the loop goes on, unlike a failed write.
        if (!reason.empty()) {
            r.refuses.push_back({name, reason});
            continue;
        }
        TSonRec rec;
        rec.Auteur = author;
        rec.Fichier = s.fileName;
        rec.Description = description;
        rec.DateAjout = *dateAjout;
        rec.Taille = 0;  // measured from the file by the sound file
        // On failure, the clips already added stay in the catalogue and in `added`, so the caller
        // can tell how far the import went.
        if (Status st2 = sonFile.AddRecord(rec); !st2) {
            r.etat = st2;
            return r;
        }
        taken.insert(s.fileName);
        r.added.push_back(name);
    }
    return r;
}

}  // namespace zib

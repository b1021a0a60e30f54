/*
 * Turns a publication record into text and back, reads it from disk, and decides whether it still
 * matches the catalogue files and the settings. Formatting and parsing mirror each other: one line
 * per value, its kind before the first tab, so a new kind of line has to be added to both. The
 * reader chains the raw file read, the parser and a check of the names, and turns each failure
 * into a French message. Staleness is judged by taking the identities and the digest afresh and
 * comparing them with the recorded ones.
 */
#include "core/generation/PublicationRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "core/util/Digest.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

// The leading "#" makes the parser skip this line, so its wording can change without touching the
// format.
const char* const kHeader =
    "# Publication du site des zibulons : écrite par la génération, lue par l'envoi.";
// The parser compares a whole line with this text, so changing it makes it reject every record
// already on disk.
const char* const kVersion = "publication 1";

// The fields of one line: the first `count - 1` up to a tab each, the last the rest.
bool Fields(std::string_view line, std::size_t count, std::vector<std::string_view>& out) {
    out.clear();
    while (out.size() + 1 < count) {
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) return false;
        out.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    // The last field keeps its own tabs: with a count of 4, a path "/a<tab>b" comes back whole.
    // The fields are views into the caller's text and live no longer than it does.
    out.push_back(line);
    return true;
}

// The whole text must be the number: "12x", an empty field and a value out of the type's range all
// fail. A minus sign is accepted only where Number is signed, so "-1" is good for a size but not
// for an inode.
template <class Number>
bool ToNumber(std::string_view text, Number& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity id;
    id.path = path;
    struct stat st {};
    // Any failure of stat, not just a missing file, gives the same identity: absent, with zeros.
    // Two such identities of one path therefore compare equal.
    if (::stat(path.c_str(), &st) != 0) return id;
    id.exists = true;
    id.size = st.st_size;
    // The seconds are widened before the product, so that it is computed in 64 bits: 1718000000 s
    // and 123456789 ns give 1718000000123456789.
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.inode = st.st_ino;
    return id;
}

// The names, their order and the separators all enter the digest, so altering any of them makes
// every existing record look stale.
std::string SiteSettingsDigest(const SiteSettings& site) {
    Digest digest;
    auto add = [&](std::string_view name, std::string_view value) {
        digest.Add(name);
        digest.Add("=");
        digest.Add(value);
        digest.Add("\n");
    };
    add("AdresseWebmestre", site.webmasterEmail);
    for (std::size_t k = 0; k < site.otherSites.size(); ++k)
        add("SiteAmi" + std::to_string(k + 1), site.otherSites[k]);
    add("AdressePublique", site.publicAddress);
    add("BudgetDisque", std::to_string(site.diskBudget));
    return digest.Hex();
}

std::string FormatPublicationRecord(const PublicationRecord& r) {
    std::string s = std::string(kHeader) + "\n" + kVersion + "\n";
    s += "dossier-html\t" + r.htmlFolder + "\n";
    s += "dossier-sons\t" + r.wavFolder + "\n";
    // An absent file is written with size -1, which tells it from an empty one of size 0; the
    // parser turns it back into absent with size 0.
    for (const FileIdentity& id : r.catalogue)
        s += "catalogue\t" + std::to_string(id.exists ? id.size : -1) + "\t" +
             std::to_string(id.mtimeNs) + "\t" + std::to_string(id.inode) + "\t" + id.path + "\n";
    s += "reglages\t" + r.settingsDigest + "\n";
    for (const std::string& f : r.siteFiles) s += "fichier\t" + f + "\n";
    for (const PublicationRecord::Clip& c : r.clips)
        s += "son\t" + std::to_string(c.size) + "\t" + c.name + "\n";
    for (const std::string& e : r.leftOut) s += "ecarte\t" + e + "\n";
    for (const std::string& e : r.refused) s += "refuse\t" + e + "\n";
    return s;
}

Result<PublicationRecord> ParsePublicationRecord(std::string_view text) {
    PublicationRecord r;
    std::vector<std::string_view> f;
    std::size_t lineNo = 0;
    bool versioned = false;
    auto bad = [&] {
        return Result<PublicationRecord>::Fail(
            "l'enregistrement de la publication n'a pas la "
            "forme attendue (ligne " +
            std::to_string(lineNo) + ")");
    };
    while (!text.empty()) {
        ++lineNo;
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a line break is taken whole and ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line[0] == '#') continue;
        if (line == kVersion) {
            versioned = true;
            continue;
        }
        // Only blank and "#" lines may come before the version line.
        if (!versioned) return bad();
        const std::string_view kind = line.substr(0, line.find('\t'));
        // A line without a tab is all kind and has an empty rest, which "fichier" refuses but
        // "ecarte" accepts.
        const std::string_view rest =
            kind.size() < line.size() ? line.substr(kind.size() + 1) : std::string_view();
        if (kind == "dossier-html") {
            r.htmlFolder = rest;
        } else if (kind == "dossier-sons") {
            r.wavFolder = rest;
        } else if (kind == "catalogue") {
            FileIdentity id;
            if (!Fields(rest, 4, f) || !ToNumber(f[0], id.size) || !ToNumber(f[1], id.mtimeNs) ||
                !ToNumber(f[2], id.inode) || f[3].empty())
                return bad();
            id.exists = id.size >= 0;
            if (!id.exists) id.size = 0;
            id.path = f[3];
            r.catalogue.push_back(id);
        } else if (kind == "reglages") {
            r.settingsDigest = rest;
        } else if (kind == "fichier") {
            if (rest.empty()) return bad();
            r.siteFiles.emplace_back(rest);
        } else if (kind == "son") {
            PublicationRecord::Clip clip;
            if (!Fields(rest, 2, f) || !ToNumber(f[0], clip.size) || f[1].empty()) return bad();
            clip.name = f[1];
            r.clips.push_back(clip);
        } else if (kind == "ecarte") {
            r.leftOut.emplace_back(rest);
        } else if (kind == "refuse") {
            r.refused.emplace_back(rest);
        } else {
            return bad();
        }
    }
    // A record cut short before its folders is refused here, with the number of the last line
    // read.
    if (!versioned || r.htmlFolder.empty() || r.wavFolder.empty()) return bad();
    return r;
}

int ReadPublicationRecordText(const std::string& path, std::string& text) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st {};
    // The check is made on the open descriptor, so it concerns the very file that is then read,
    // even if the path is replaced meanwhile.
    int failure = ::fstat(fd, &st) != 0 ? errno : 0;
    if (failure == 0 && !S_ISREG(st.st_mode)) failure = EISDIR;
    if (failure == 0) failure = ReadToEnd(fd, text, std::size_t{64} << 20);
    ::close(fd);
    return failure;
}

Result<PublicationRecord> ReadPublicationRecord(const std::string& htmlFolder) {
    const std::string path = htmlFolder + kPublicationRecordName;
    const std::string again =
        "Relancez la génération (« zibulons generate » ou le bouton « Générer »), puis l'envoi.";
    std::string text;
    const int failure = ReadPublicationRecordText(path, text);
    // ENOENT gets its own message because it means no generation has been made there yet, rather
    // than a failed read.
    if (failure == ENOENT)
        return Result<PublicationRecord>::Fail(
            "le site n'a pas encore été généré dans « " + htmlFolder + " » (« " +
            kPublicationRecordName +
            " », l'enregistrement de la dernière génération, est absent). " + again);
    if (failure != 0)
        return Result<PublicationRecord>::Fail("impossible de lire « " + path +
                                               " » : " + FrenchReason(failure) + ". " + again);
    Result<PublicationRecord> record = ParsePublicationRecord(text);
    if (!record)
        return Result<PublicationRecord>::Fail(path + " : " + record.message() + ". " + again);
    // Lines are cut at "\n" only, so a carriage return can still be inside a parsed name.
    for (const std::string& name : record->siteFiles)
        if (HasLineBreak(name)) return Result<PublicationRecord>::Fail(path + " : nom illisible.");
    return record;
}

// The catalogue is checked before the settings and the first difference is returned, so when
// several things changed only one is named.
std::string StaleReason(const PublicationRecord& record, const SiteSettings& site) {
    for (const FileIdentity& then : record.catalogue) {
        const FileIdentity now = IdentityOf(then.path);
        if (!(now == then)) {
            const std::string name = then.path.substr(then.path.rfind('/') + 1);
            return "le catalogue (" + name + ") a changé depuis la dernière génération";
        }
    }
    if (record.settingsDigest != SiteSettingsDigest(site))
        return "les réglages du site que montrent les pages (adresses, budget disque) ont changé "
               "depuis la dernière génération";
    return {};
}

}  // namespace zib

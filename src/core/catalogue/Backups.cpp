/*
 * Copies the three catalogue files into dated folders, lists those folders and puts one back in
 * place of the live files. Explicit backups, the guard before a first write and the safety copy
 * before a restore share one routine, which fills a temporary folder and then renames it, so a
 * listed backup is complete. Restoring checks the chosen backup, locks the live files, saves them,
 * prepares copies next to them and renames these into place. The set of folders already saved in
 * this process is shared between threads under a mutex.
 */
#include "core/catalogue/Backups.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include "core/text/Cp1252.h"
#include "core/time/DateTime.h"
#include "core/util/Posix.h"

namespace zib {

namespace fs = std::filesystem;

namespace {

// The order matters to a restore, which pairs the i-th prepared copy with the i-th name here.
const char* const kFichiers[] = {"Pages.db", "Auteurs.db", "Sons.db"};
// A name with this prefix fails the test of SuffixeSauvegarde, so a folder still being filled is
// never listed or offered for a restore.
constexpr const char* kEnCours = ".en-cours-";

std::string Quoted(const std::string& utf8) { return "« " + utf8 + " »"; }

// "YYYY-MM-DD_HH-MM-SS", optionally followed by "_N" (N from 2): the suffix, 1 without one,
// or 0 when the name is not a backup's.
int SuffixeSauvegarde(const std::string& nom) {
    // Here "d" stands for one digit and any other character for itself, 19 characters in all. Only
    // the shape is checked: a month of 99 passes.
    static const char kForme[] = "dddd-dd-dd_dd-dd-dd";
    const std::size_t base = sizeof kForme - 1;
    if (nom.size() < base) return 0;
    for (std::size_t i = 0; i < base; ++i) {
        const char c = nom[i];
        if (kForme[i] == 'd' ? (c < '0' || c > '9') : c != kForme[i]) return 0;
    }
    if (nom.size() == base) return 1;
    // At most five digits may follow the "_", which keeps n at 99999 or less, far from overflow.
    if (nom[base] != '_' || nom.size() == base + 1 || nom.size() > base + 6) return 0;
    int n = 0;
    for (std::size_t i = base + 1; i < nom.size(); ++i) {
        if (nom[i] < '0' || nom[i] > '9') return 0;
        // For "_12", n goes from 0 to 1, then 1 * 10 + 2 = 12.
        n = n * 10 + (nom[i] - '0');
    }
    // "_0" and "_1" are refused, since numbering starts at 2 and the bare name already counts as
    // 1.
    return n >= 2 ? n : 0;
}

// Zero-padded fields from year to second make the text order of these names their order in time,
// which Lister relies on.
std::string NomDeMaintenant() {
    const CalendarDateTime t = DecodeDateTime(Now());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d-%02d-%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

// Copies `from` into a new file `to` (which must not exist) and flushes it to disk.
bool CopierFichier(const std::string& from, const std::string& to, std::string& error) {
    // Without O_NONBLOCK, opening a named pipe could wait forever for a writer; the fstat below
    // then turns away anything but a regular file.
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        error = "impossible de lire " + Quoted(from) + " : " + FrenchReason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = Quoted(from) + " n'est pas un fichier";
        ::close(in);
        return false;
    }
    // O_EXCL makes the call fail when `to` exists, so an existing file is never overwritten, nor
    // removed by the cleanup at the end.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        error = "impossible de créer " + Quoted(to) + " : " + FrenchReason(errno);
        ::close(in);
        return false;
    }
    std::vector<char> buf(256 * 1024);
    bool ok = true;
    for (;;) {
        int err = 0;
        const std::size_t n = ReadFull(in, buf.data(), buf.size(), &err);
        if (err != 0) {
            error = "impossible de lire " + Quoted(from) + " : " + FrenchReason(err);
            ok = false;
            break;
        }
        if (n == 0) break;
        if (const int w = WriteFull(out, buf.data(), n); w != 0) {
            error = "impossible d'écrire " + Quoted(to) + " : " + FrenchReason(w);
            ok = false;
            break;
        }
    }
    // The bytes must be on disk before a caller renames the copy or its folder; otherwise a power
    // cut could leave the final name on incomplete contents.
    if (ok && ::fsync(out) != 0) {
        error = "impossible d'écrire " + Quoted(to) + " : " + FrenchReason(errno);
        ok = false;
    }
    ::close(in);
    // Closing can still report a write error; it counts as a failure, unless an earlier one
    // already gave its message.
    if (::close(out) != 0 && ok) {
        error = "impossible d'écrire " + Quoted(to) + " : " + FrenchReason(errno);
        ok = false;
    }
    // A partial copy is removed, so callers only have to clean up copies that succeeded.
    if (!ok) ::unlink(to.c_str());
    return ok;
}

bool CreerFichierVide(const std::string& to, std::string& error) {
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0 || ::fsync(out) != 0) {
        error = "impossible de créer " + Quoted(to) + " : " + FrenchReason(errno);
        if (out >= 0) ::close(out);
        return false;
    }
    ::close(out);
    return true;
}

// Copies the three files of `db` into `dossier` (a new folder); an absent file becomes an
// empty one.
bool CopierLesTrois(const std::string& db, const std::string& dossier, std::string& error) {
    for (const char* f : kFichiers) {
        const std::string from = db + f, to = dossier + f;
        struct stat st {};
        const bool present = ::stat(from.c_str(), &st) == 0;
        if (!(present ? CopierFichier(from, to, error) : CreerFichierVide(to, error))) return false;
    }
    // `dossier` ends with "/", which is taken off here. The sync makes the new directory entries
    // durable, as the fsync of each file covers only its contents.
    return SyncDirectory(dossier.substr(0, dossier.size() - 1));
}

// Removes only the leftovers of interrupted backups; the limit on finished ones is applied by the
// callers of Lister. It must run before a new temporary folder is made, or it would delete that
// one too.
void Elaguer(const std::string& racine) {
    std::error_code ec;
    // Folders of a backup that was stopped half-way.
    for (const auto& e : fs::directory_iterator(racine, ec))
        if (e.path().filename().string().rfind(kEnCours, 0) == 0) fs::remove_all(e.path(), ec);
}

// Gives the newest first, and an empty list when the folder cannot be read. A plain file with a
// backup's name is passed over.
std::vector<std::string> Lister(const std::string& racine) {
    std::vector<std::pair<std::string, int>> trouves;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(racine, ec)) {
        const std::string nom = e.path().filename().string();
        const int suffixe = SuffixeSauvegarde(nom);
        std::error_code ec2;
        if (suffixe > 0 && e.is_directory(ec2)) trouves.emplace_back(nom, suffixe);
    }
    // The first 19 characters are the date and time; the suffix is compared as a number, because
    // as text "_10" would sort as older than "_2".
    std::sort(trouves.begin(), trouves.end(), [](const auto& a, const auto& b) {
        const std::string ba = a.first.substr(0, 19), bb = b.first.substr(0, 19);
        if (ba != bb) return ba > bb;
        return a.second > b.second;
    });
    std::vector<std::string> noms;
    for (auto& t : trouves) noms.push_back(std::move(t.first));
    return noms;
}

// `db` is a disk path ending with "/" or empty. With `elaguer` false nothing finished is removed,
// which a restore needs: the backup it is about to read might be the oldest.
Status Sauvegarder(const std::string& db, std::string* nom, bool elaguer) {
    const std::string racine = db + kDossierSauvegardes;
    if (::mkdir(racine.c_str(), 0755) != 0 && errno != EEXIST)
        return Status::Fail("Impossible de créer le dossier " + Quoted(racine) + " : " +
                            FrenchReason(errno));
    Elaguer(racine);
    const std::string base = NomDeMaintenant();
    std::string choisi = base;
    struct stat st {};
    // If the bare name and "_2" are taken, the loop stops at "_3". lstat also sees a dangling
    // symbolic link, so that name counts as taken.
    for (int n = 2; ::lstat((racine + "/" + choisi).c_str(), &st) == 0; ++n)
        choisi = base + "_" + std::to_string(n);
    // The temporary folder sits beside its final place, hence on the same file system, where one
    // rename makes the whole backup appear at once.
    const std::string enCours = racine + "/" + kEnCours + choisi;
    if (::mkdir(enCours.c_str(), 0755) != 0)
        return Status::Fail("Impossible de créer le dossier " + Quoted(enCours) + " : " +
                            FrenchReason(errno));
    std::string error;
    if (!CopierLesTrois(db, enCours + "/", error)) {
        std::error_code ec;
        fs::remove_all(enCours, ec);
        return Status::Fail("Impossible de sauvegarder le catalogue : " + error);
    }
    if (::rename(enCours.c_str(), (racine + "/" + choisi).c_str()) != 0) {
        // errno is kept first, since remove_all may change it before the message is built.
        const int err = errno;
        std::error_code ec;
        fs::remove_all(enCours, ec);
        return Status::Fail("Impossible de sauvegarder le catalogue : " + FrenchReason(err));
    }
    SyncDirectory(racine);
    if (elaguer) {
        const std::vector<std::string> noms = Lister(racine);
        std::error_code ec;
        // The list is newest first, so with 23 backups the indices 20, 21 and 22, the three
        // oldest, are removed.
        for (std::size_t i = kSauvegardesGardees; i < noms.size(); ++i)
            fs::remove_all(racine + "/" + noms[i], ec);
    }
    if (nom) *nom = choisi;
    return Status::Ok();
}

// The folder part of a path, with its final "/" ("./" for a bare name).
std::string DossierDe(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Guards gFaites, the resolved folders that need no further backup in this process.
std::mutex gMutex;
std::set<std::string> gFaites;

}  // namespace

std::vector<std::string> ListerSauvegardes(const std::string& baseDB) {
    return Lister(ToFsPath(baseDB) + kDossierSauvegardes);
}

Status CreerSauvegarde(const std::string& baseDB, std::string* nom) {
    return Sauvegarder(ToFsPath(baseDB), nom, true);
}

Status RestaurerSauvegarde(const std::string& baseDB, const std::string& nom,
                           std::string* sauvegardeAvant) {
    const std::string db = ToFsPath(baseDB);
    const std::vector<std::string> noms = ListerSauvegardes(baseDB);
    // The name must be one that was listed, so a text such as "../x" can never lead outside the
    // backup folder.
    if (std::find(noms.begin(), noms.end(), nom) == noms.end())
        return Status::Fail("La sauvegarde " + Quoted(nom) + " n'existe pas.");
    const std::string source = db + kDossierSauvegardes + "/" + nom + "/";
    // All three files are checked before anything is locked or changed, so an incomplete backup
    // leaves the catalogue as it was.
    for (const char* f : kFichiers) {
        struct stat st {};
        if (::stat((source + f).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return Status::Fail("La sauvegarde " + Quoted(nom) + " est incomplète : " + Quoted(f) +
                                " manque.");
    }

    // Hold the files as the record files do, so that no window opens them meanwhile, and
    // refuse while another program holds one.
    std::vector<int> verrous;
    // Closing a descriptor drops its flock, so every exit from here on must call this.
    auto liberer = [&] {
        for (int fd : verrous) ::close(fd);
    };
    for (const char* f : kFichiers) {
        const int fd = ::open((db + f).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // An absent live file has nothing to lock; the restore will create it.
            if (errno == ENOENT) continue;
            const int err = errno;
            liberer();
            return Status::Fail("Impossible d'ouvrir le fichier " + Quoted(db + f) + " : " +
                                FrenchReason(err));
        }
        // Recorded before the lock is tried, so that liberer also closes this descriptor when the
        // lock is refused.
        verrous.push_back(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            liberer();
            if (err == EWOULDBLOCK)
                return Status::Fail(
                    "Le catalogue est ouvert par un autre programme : le fichier " +
                    Quoted(db + f) +
                    " est déjà ouvert en écriture. Fermez-le avant de restaurer une sauvegarde.");
            return Status::Fail("Impossible de verrouiller le fichier " + Quoted(db + f) + " : " +
                                FrenchReason(err));
        }
    }

    std::string avant;
    if (Status st = Sauvegarder(db, &avant, false); !st) {
        liberer();
        return st;
    }
    // Every copy is made beside its place first; only then are the three renamed.
    std::string error;
    std::vector<std::string> copies;
    auto nettoyer = [&] {
        for (const std::string& c : copies) ::unlink(c.c_str());
    };
    for (const char* f : kFichiers) {
        // A copy left by an interrupted restore would make CopierFichier fail, as it only creates
        // new files.
        const std::string copie = db + f + ".restauration";
        ::unlink(copie.c_str());
        if (!CopierFichier(source + f, copie, error)) {
            nettoyer();
            liberer();
            return Status::Fail("Impossible de restaurer la sauvegarde : " + error);
        }
        copies.push_back(copie);
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
        // Renames already done are not undone when a later one fails, which is why the message
        // names the backup holding the previous files. nettoyer then finds only the copies not yet
        // renamed.
        if (::rename(copies[i].c_str(), (db + kFichiers[i]).c_str()) != 0) {
            const int err = errno;
            nettoyer();
            liberer();
            return Status::Fail(
                "Impossible de restaurer " + Quoted(db + kFichiers[i]) + " : " + FrenchReason(err) +
                ". Les fichiers d'avant sont dans la sauvegarde " + Quoted(avant) + ".");
        }
    }
    SyncDirectory(db.empty() ? "." : db.substr(0, db.size() - 1));
    liberer();
    const std::vector<std::string> apres = ListerSauvegardes(baseDB);
    std::error_code ec;
    // Pruning waits until the source has been read. With 20 backups, restoring the oldest first
    // adds a 21st and pushes the source to index 20: it is removed here, its contents now being
    // the live files.
    for (std::size_t i = kSauvegardesGardees; i < apres.size(); ++i)
        fs::remove_all(db + kDossierSauvegardes + "/" + apres[i], ec);
    if (sauvegardeAvant) *sauvegardeAvant = avant;
    return Status::Ok();
}

Status SauvegarderAvantPremiereModification(const std::string& fileName) {
    const std::string path = ToFsPath(fileName);
    const auto slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (std::find_if(std::begin(kFichiers), std::end(kFichiers),
                     [&](const char* f) { return base == f; }) == std::end(kFichiers))
        return Status::Ok();  // not a catalogue file
    const std::string db = DossierDe(path);
    char resolved[PATH_MAX];
    // Resolving the path gives one key to a folder reached by several spellings or links; the
    // plain text serves when it cannot be resolved.
    const std::string cle = ::realpath(db.c_str(), resolved) ? std::string(resolved) : db;

    // Held during the whole backup, so a second thread about to write waits until the copy is
    // finished instead of changing files being copied.
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFaites.count(cle)) return Status::Ok();
    bool rienAPerdre = true;
    for (const char* f : kFichiers) {
        struct stat st {};
        if (::stat((db + f).c_str(), &st) == 0 && st.st_size > 0) rienAPerdre = false;
    }
    if (!rienAPerdre) {
        if (Status st = Sauvegarder(db, nullptr, true); !st)
            return Status::Fail("Le catalogue n'a pas été modifié, faute de sauvegarde. " +
                                st.message());
    }
    // Reached only on success or when there was nothing to save. A catalogue that starts empty is
    // marked too, so filling it later in the run makes no backup.
    gFaites.insert(cle);
    return Status::Ok();
}

namespace detail {
// Only the memory of the process is cleared; the backups on disk stay.
void OublierSauvegardesFaitesForTesting() {
    std::lock_guard<std::mutex> lock(gMutex);
    gFaites.clear();
}
}  // namespace detail

}  // namespace zib

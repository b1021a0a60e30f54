#include "core/catalogue/Backups.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

#include "core/catalogue/Records.h"
#include "core/text/Cp1252.h"
#include "core/text/FrenchNumbers.h"
#include "core/time/DateTime.h"
#include "core/util/Posix.h"

namespace zib {

namespace fs = std::filesystem;

namespace {

const char* const kFiles[] = {"Pages.db", "Auteurs.db", "Sons.db"};
// The record size of each of kFiles.
const std::size_t kRecordSizes[] = {TPageRec::kSize, TAuteurRec::kSize, TSonRec::kSize};
constexpr const char* kEnCours = ".en-cours-";
constexpr const char* kCopySuffix = ".restauration";
// The journal's last line once every copy of a restore is on disk.
constexpr const char* kJournalComplete = "fin";

std::string Quoted(const std::string& utf8) { return "« " + utf8 + " »"; }

// "YYYY-MM-DD_HH-MM-SS", optionally followed by "_N" (N from 2): the suffix, 1 without one,
// or 0 when the name is not a backup's.
int BackupSuffix(const std::string& name) {
    static const char kForme[] = "dddd-dd-dd_dd-dd-dd";
    const std::size_t base = sizeof kForme - 1;
    if (name.size() < base) return 0;
    for (std::size_t i = 0; i < base; ++i) {
        const char c = name[i];
        if (kForme[i] == 'd' ? (c < '0' || c > '9') : c != kForme[i]) return 0;
    }
    if (name.size() == base) return 1;
    if (name[base] != '_' || name.size() == base + 1 || name.size() > base + 6) return 0;
    int n = 0;
    for (std::size_t i = base + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n >= 2 ? n : 0;
}

std::string FormatMade(TDateTime when, char between) {
    const CalendarDateTime t = DecodeDateTime(when);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d%c%02d%c%02d", t.year, t.month, t.day,
                  between, t.hour, between == '_' ? '-' : ':', t.minute, between == '_' ? '-' : ':',
                  t.second);
    return buf;
}

std::string NameForNow(TDateTime now) { return FormatMade(now, '_'); }

// Copies `from` into a new file `to` (which must not exist) and flushes it to disk; the
// reason, without a full stop, on failure. With `followLink` false, a symbolic link at
// `from` is refused.
Status CopyFileToNew(const std::string& from, const std::string& to, bool followLink = true) {
    const int in =
        ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (in < 0)
        return Status::Fail("impossible de lire " + Quoted(from) + " : " + FrenchReason(errno));
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return Status::Fail(Quoted(from) + " n'est pas un fichier");
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return Status::Fail("impossible de créer " + Quoted(to) + " : " + FrenchReason(err));
    }
    std::vector<char> buf(256 * 1024);
    Status result;
    for (;;) {
        int err = 0;
        const std::size_t n = ReadFull(in, buf.data(), buf.size(), &err);
        if (err != 0) {
            result = Status::Fail("impossible de lire " + Quoted(from) + " : " + FrenchReason(err));
            break;
        }
        if (n == 0) break;
        if (const int w = WriteFull(out, buf.data(), n); w != 0) {
            result = Status::Fail("impossible d'écrire " + Quoted(to) + " : " + FrenchReason(w));
            break;
        }
    }
    if (result && ::fsync(out) != 0)
        result = Status::Fail("impossible d'écrire " + Quoted(to) + " : " + FrenchReason(errno));
    ::close(in);
    if (::close(out) != 0 && result)
        result = Status::Fail("impossible d'écrire " + Quoted(to) + " : " + FrenchReason(errno));
    if (!result) ::unlink(to.c_str());
    return result;
}

// Writes `text` into a new file `to` and flushes it; the reason, without a full stop, on
// failure.
Status WriteNewFile(const std::string& to, const std::string& text) {
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    int err = out < 0 ? errno : WriteFull(out, text.data(), text.size());
    if (err == 0 && ::fsync(out) != 0) err = errno;
    if (out >= 0 && ::close(out) != 0 && err == 0) err = errno;
    if (err == 0) return Status::Ok();
    if (out >= 0) ::unlink(to.c_str());
    return Status::Fail("impossible de créer " + Quoted(to) + " : " + FrenchReason(err));
}

// Copies the three files of `db` into `folder` (a new folder); an absent file becomes an
// empty one. Then the backup's own file: its number and when it was made. The reason,
// without a full stop, on failure.
Status CopyAllThree(const std::string& db, const std::string& folder, std::int64_t number,
                    TDateTime made) {
    for (const char* f : kFiles) {
        const std::string from = db + f, to = folder + f;
        struct stat st {};
        const bool present = ::stat(from.c_str(), &st) == 0;
        if (Status copied = present ? CopyFileToNew(from, to) : WriteNewFile(to, {}); !copied)
            return copied;
    }
    const std::string info =
        "ordre " + std::to_string(number) + "\nfaite " + FormatMade(made, ' ') + "\n";
    if (Status st = WriteNewFile(folder + kBackupInfoFile, info); !st) return st;
    // The folder's entries reach the disk before the backup takes its name.
    if (!SyncDirectory(folder.substr(0, folder.size() - 1)))
        return Status::Fail("impossible d'écrire le dossier " + Quoted(folder) + " : " +
                            FrenchReason(errno));
    return Status::Ok();
}

// Whether the backups' folder `root` is a real folder (`exists`), absent, or neither
// (a link, a file...): then why it cannot hold backups.
Status CheckBackupFolder(const std::string& root, bool& exists) {
    struct stat st {};
    exists = false;
    if (::lstat(root.c_str(), &st) != 0) {
        if (errno == ENOENT) return Status::Ok();
        return Status::Fail("Impossible de lire le dossier des sauvegardes " + Quoted(root) +
                            " : " + FrenchReason(errno));
    }
    if (S_ISLNK(st.st_mode))
        return Status::Fail("Le dossier des sauvegardes " + Quoted(root) +
                            " est un lien symbolique : le programme n'y range et n'y retire "
                            "aucune sauvegarde. Remplacez-le par un vrai dossier.");
    if (!S_ISDIR(st.st_mode))
        return Status::Fail("Le chemin " + Quoted(root) + " désigne " +
                            std::string(KindOfFile(st.st_mode)) +
                            ", pas le dossier des sauvegardes.");
    exists = true;
    return Status::Ok();
}

// A real folder directly in `root`, not a link to one.
bool IsRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Prune(const std::string& root) {
    std::error_code ec;
    // Folders of a backup that was stopped half-way.
    for (const auto& e : fs::directory_iterator(root, ec))
        if (e.path().filename().string().rfind(kEnCours, 0) == 0 && IsRealFolder(e.path()))
            fs::remove_all(e.path(), ec);
}

// One backup as the order and the rotation see it.
struct BackupEntry {
    std::string name;
    int suffix = 1;
    std::int64_t number = 0;  // its number in the order of making; 0: unknown
    TDateTime made = 0.0;     // when it was made (its folder's time when unknown)
};

// The number and the making time that a backup's own file gives, when it gives them.
void ReadBackupInfo(const std::string& folder, BackupEntry& b) {
    const int fd = ::open((folder + "/" + kBackupInfoFile).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        char text[256] = {};
        std::size_t n = 0;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ReadFull(fd, text, sizeof text - 1);
        ::close(fd);
        text[n] = '\0';
        long long number = 0;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        if (std::sscanf(text, "ordre %18lld\nfaite %4d-%2d-%2d %2d:%2d:%2d", &number, &y, &mo, &d,
                        &h, &mi, &s) == 7 &&
            number > 0) {
            if (const std::optional<TDateTime> day = TryEncodeDate(y, mo, d)) {
                if (const std::optional<double> time = TryEncodeTime(h, mi, s)) {
                    b.number = number;
                    b.made = *day + *time;
                    return;
                }
            }
        }
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0)
        if (const std::optional<TDateTime> made = LocalDateTimeOf(st.st_mtime)) b.made = *made;
}

// The backups of `root` (a real folder), newest first: by number, those without one
// after, by their time; then by name.
std::vector<BackupEntry> List(const std::string& root) {
    std::vector<BackupEntry> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec)) {
        BackupEntry b;
        b.name = e.path().filename().string();
        b.suffix = BackupSuffix(b.name);
        if (b.suffix == 0 || !IsRealFolder(e.path())) continue;
        ReadBackupInfo(e.path(), b);
        found.push_back(std::move(b));
    }
    std::sort(found.begin(), found.end(), [](const BackupEntry& a, const BackupEntry& b) {
        if (a.number != b.number) return a.number > b.number;
        if (a.made != b.made) return a.made > b.made;
        const std::string ba = a.name.substr(0, 19), bb = b.name.substr(0, 19);
        if (ba != bb) return ba > bb;
        return a.suffix > b.suffix;
    });
    return found;
}

// Removes the backups `all` of `root` (a real folder; `all` as List gives them) that the
// rotation does not keep: the 20 newest, the newest of each of the last 30 days, and those
// of `kept`.
void RotateListed(const std::string& root, const std::vector<BackupEntry>& all,
                  const std::vector<std::string>& kept) {
    const double today = std::floor(Now());
    std::set<double> daysSeen;
    std::error_code ec;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const BackupEntry& b = all[i];
        const double day = std::floor(b.made);
        const bool recentDay = day <= today && day > today - kBackupDaysKept;
        bool keep = i < kBackupsKept || std::find(kept.begin(), kept.end(), b.name) != kept.end();
        if (recentDay && !daysSeen.count(day)) {
            daysSeen.insert(day);
            keep = true;
        }
        if (keep) continue;
        const std::string path = root + "/" + b.name;
        if (IsRealFolder(path)) fs::remove_all(path, ec);
    }
}

// The same, listing the backups of `root` first.
void Rotate(const std::string& root, const std::vector<std::string>& kept) {
    bool exists = false;
    if (!CheckBackupFolder(root, exists) || !exists) return;
    RotateListed(root, List(root), kept);
}

// Makes a backup of the three files of `db` and gives its name; with `rotate`, the
// rotation follows, keeping the new backup.
Status BackUp(const std::string& db, std::string* name, bool rotate) {
    const std::string root = db + kBackupFolder;
    bool exists = false;
    if (Status st = CheckBackupFolder(root, exists); !st) return st;
    if (!exists && ::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST)
        return Status::Fail("Impossible de créer le dossier " + Quoted(root) + " : " +
                            FrenchReason(errno));
    if (Status st = CheckBackupFolder(root, exists); !st) return st;
    Prune(root);
    std::vector<BackupEntry> listed = List(root);
    std::int64_t highest = 0;
    for (const BackupEntry& b : listed) highest = std::max(highest, b.number);
    const TDateTime now = Now();
    const std::string base = NameForNow(now);
    std::string chosen = base;
    struct stat st {};
    for (int n = 2; ::lstat((root + "/" + chosen).c_str(), &st) == 0; ++n)
        chosen = base + "_" + std::to_string(n);
    const std::string enCours = root + "/" + kEnCours + chosen;
    if (::mkdir(enCours.c_str(), 0755) != 0)
        return Status::Fail("Impossible de créer le dossier " + Quoted(enCours) + " : " +
                            FrenchReason(errno));
    if (Status copied = CopyAllThree(db, enCours + "/", highest + 1, now); !copied) {
        std::error_code ec;
        fs::remove_all(enCours, ec);
        return Status::Fail("Impossible de sauvegarder le catalogue : " + copied.message());
    }
    if (::rename(enCours.c_str(), (root + "/" + chosen).c_str()) != 0) {
        const int err = errno;
        std::error_code ec;
        fs::remove_all(enCours, ec);
        return Status::Fail("Impossible de sauvegarder le catalogue : " + FrenchReason(err));
    }
    SyncDirectory(root);
    if (rotate) {
        // The new backup has the highest number: it comes first, as List would give it.
        listed.insert(listed.begin(), BackupEntry{chosen, BackupSuffix(chosen), highest + 1, now});
        RotateListed(root, listed, {chosen});
    }
    if (name) *name = chosen;
    return Status::Ok();
}

// The folder part of a path, with its final "/" ("./" for a bare name).
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// `db` without its final "/", for the calls that take a folder.
std::string FolderPath(const std::string& db) {
    return db.empty() ? "." : db.substr(0, db.size() - 1);
}

// Holds the three files of `db` as the record files hold them for writing (`fds`), so that
// no window opens them meanwhile; refused while another program holds one. A file that
// does not exist is not held.
Status LockCatalogueFiles(const std::string& db, std::vector<int>& fds, const std::string& what) {
    for (const char* f : kFiles) {
        const int fd = ::open((db + f).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            return Status::Fail("Impossible d'ouvrir le fichier " + Quoted(db + f) + " : " +
                                FrenchReason(errno));
        }
        fds.push_back(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                return Status::Fail("Le catalogue est ouvert par un autre programme : le fichier " +
                                    Quoted(db + f) +
                                    " est déjà ouvert en écriture. Fermez-le avant " + what + ".");
            return Status::Fail("Impossible de verrouiller le fichier " + Quoted(db + f) + " : " +
                                FrenchReason(errno));
        }
    }
    return Status::Ok();
}

void CloseAll(std::vector<int>& fds) {
    for (int fd : fds) ::close(fd);
    fds.clear();
}

// What a restore's journal says.
struct Journal {
    std::string source;  // the backup put back
    std::string before;  // the backup of the files it replaces (complete journal only)
    bool complete = false;
    std::size_t sizes[3] = {};  // the copies' sizes (complete journal only)
};

Journal ParseJournal(const std::string& text) {
    Journal j;
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos) break;  // a last line without its end was cut
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    auto value = [&](std::size_t k, const std::string& key, std::string& out) {
        if (k >= lines.size() || lines[k].rfind(key + " ", 0) != 0) return false;
        out = lines[k].substr(key.size() + 1);
        return true;
    };
    value(0, "sauvegarde", j.source);
    if (lines.size() != 6 || lines[5] != kJournalComplete || !value(1, "avant", j.before)) return j;
    for (std::size_t f = 0; f < 3; ++f) {
        std::string size;
        if (!value(2 + f, kFiles[f], size) || size.empty() || size.size() > 15 ||
            size.find_first_not_of("0123456789") != std::string::npos)
            return j;
        j.sizes[f] = static_cast<std::size_t>(std::stoull(size));
    }
    j.complete = true;
    return j;
}

std::mutex gMutex;
std::set<std::string> gBackedUp;

}  // namespace

Result<std::vector<std::string>> ListBackups(const std::string& baseDB) {
    const std::string root = ToFsPath(baseDB) + kBackupFolder;
    bool exists = false;
    if (Status st = CheckBackupFolder(root, exists); !st) return st;
    std::vector<std::string> names;
    if (exists)
        for (BackupEntry& b : List(root)) names.push_back(std::move(b.name));
    return names;
}

Status CreateBackup(const std::string& baseDB, std::string* name) {
    return BackUp(ToFsPath(baseDB), name, true);
}

Result<std::string> FinishInterruptedRestore(const std::string& baseDB) {
    const std::string db = ToFsPath(baseDB);
    const std::string path = db + kRestoreJournal;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const std::string unfinished =
        "Une restauration du catalogue avait été interrompue et n'a pas pu être terminée : ";
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        return Status::Fail(unfinished + "impossible d'ouvrir " + Quoted(path) + " (" +
                            FrenchReason(errno) + ").");
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Status::Fail(unfinished + Quoted(path) + " n'est pas un fichier ordinaire.");
    // A restore under way in another program holds its journal until it is done.
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return Status::Fail(unfinished + "impossible de verrouiller " + Quoted(path) + " (" +
                                FrenchReason(errno) + ").");
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) return std::string();  // done meanwhile
    char text[4096];
    int readError = 0;
    const std::size_t n = ReadFull(fd, text, sizeof text, &readError);
    if (readError != 0)
        return Status::Fail(unfinished + "impossible de lire " + Quoted(path) + " (" +
                            FrenchReason(readError) + ").");
    const Journal journal = ParseJournal(std::string(text, n));

    std::vector<int> held;
    if (Status locked = LockCatalogueFiles(db, held, "de l'ouvrir"); !locked) {
        CloseAll(held);
        return Status::Fail(unfinished + locked.message());
    }
    std::string notice;
    if (journal.complete) {
        // Every copy was whole before the first rename: the ones left go into place.
        for (std::size_t f = 0; f < 3; ++f) {
            const std::string copy = db + kFiles[f] + kCopySuffix;
            struct stat cs {};
            if (::lstat(copy.c_str(), &cs) != 0) {
                if (errno == ENOENT) continue;  // renamed already
                CloseAll(held);
                return Status::Fail(unfinished + "impossible de lire " + Quoted(copy) + " (" +
                                    FrenchReason(errno) + ").");
            }
            if (!S_ISREG(cs.st_mode) || static_cast<std::size_t>(cs.st_size) != journal.sizes[f]) {
                CloseAll(held);
                return Status::Fail(unfinished + "la copie " + Quoted(copy) +
                                    " n'est plus celle que la restauration a faite. Vérifiez le "
                                    "catalogue, supprimez " +
                                    Quoted(path) +
                                    ", puis remettez une sauvegarde avec « zibulons restore » "
                                    "si besoin.");
            }
            if (::rename(copy.c_str(), (db + kFiles[f]).c_str()) != 0) {
                const int err = errno;
                CloseAll(held);
                return Status::Fail(unfinished + "impossible de remplacer " +
                                    Quoted(db + kFiles[f]) + " (" + FrenchReason(err) + ").");
            }
        }
        SyncDirectory(FolderPath(db));
        notice =
            "Une restauration du catalogue avait été interrompue : elle a été terminée. Le "
            "catalogue est celui de la sauvegarde " +
            Quoted(journal.source) +
            " ; les fichiers qu'elle a remplacés sont dans la "
            "sauvegarde " +
            Quoted(journal.before) + ".";
    } else {
        // Stopped before every copy was whole: nothing was replaced; the copies go.
        for (const char* f : kFiles) {
            const std::string copy = db + f + kCopySuffix;
            struct stat cs {};
            if (::lstat(copy.c_str(), &cs) == 0 && S_ISREG(cs.st_mode)) ::unlink(copy.c_str());
        }
        notice = "Une restauration du catalogue" +
                 (journal.source.empty() ? std::string()
                                         : " (sauvegarde " + Quoted(journal.source) + ")") +
                 " avait été interrompue avant de remplacer les fichiers : elle a été annulée, "
                 "le catalogue est resté tel qu'il était.";
    }
    if (::unlink(path.c_str()) != 0) {
        const int err = errno;
        CloseAll(held);
        return Status::Fail(unfinished + "impossible de supprimer " + Quoted(path) + " (" +
                            FrenchReason(err) + ").");
    }
    SyncDirectory(FolderPath(db));
    CloseAll(held);
    return notice;
}

Status RestoreBackup(const std::string& baseDB, const std::string& name,
                     std::string* backupBefore) {
    const std::string db = ToFsPath(baseDB);
    if (Result<std::string> before = FinishInterruptedRestore(baseDB); !before)
        return before.status();
    const std::string root = db + kBackupFolder;
    bool exists = false;
    if (Status st = CheckBackupFolder(root, exists); !st) return st;
    const std::string shown = "La sauvegarde " + Quoted(name);
    struct stat st {};
    if (!exists || BackupSuffix(name) == 0 || ::lstat((root + "/" + name).c_str(), &st) != 0)
        return Status::Fail(shown + " n'existe pas.");
    if (S_ISLNK(st.st_mode))
        return Status::Fail(shown +
                            " est un lien symbolique, pas une sauvegarde du programme : elle "
                            "n'est pas remise en place.");
    if (!S_ISDIR(st.st_mode))
        return Status::Fail(shown + " désigne " + std::string(KindOfFile(st.st_mode)) +
                            ", pas un dossier de sauvegarde.");
    const std::string source = root + "/" + name + "/";
    for (std::size_t f = 0; f < 3; ++f) {
        const std::string file = kFiles[f];
        if (::lstat((source + file).c_str(), &st) != 0)
            return Status::Fail(shown + " est incomplète : " + Quoted(file) + " manque.");
        if (!S_ISREG(st.st_mode))
            return Status::Fail(shown + " ne peut pas être remise en place : " + Quoted(file) +
                                " y est " + KindOfFile(st.st_mode) + ", pas un fichier.");
        if (static_cast<std::size_t>(st.st_size) % kRecordSizes[f] != 0)
            return Status::Fail(shown + " ne peut pas être remise en place : " + Quoted(file) +
                                " n'y est pas fait d'enregistrements entiers (" +
                                ExactSize(st.st_size) + ", alors qu'un enregistrement en fait " +
                                std::to_string(kRecordSizes[f]) +
                                ") : ce n'est pas un fichier du catalogue.");
    }

    std::vector<int> locks;
    if (Status locked = LockCatalogueFiles(db, locks, "de restaurer une sauvegarde"); !locked) {
        CloseAll(locks);
        return locked;
    }
    // The journal exists from here to the end: a restore stopped at any point is finished
    // or undone at the next opening (FinishInterruptedRestore).
    const std::string journalPath = db + kRestoreJournal;
    const int journal = ::open(journalPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (journal < 0) {
        const int err = errno;
        CloseAll(locks);
        return Status::Fail(err == EEXIST ? "Une autre restauration du catalogue est en cours."
                                          : "Impossible de créer " + Quoted(journalPath) + " : " +
                                                FrenchReason(err));
    }
    std::vector<std::string> copies;
    auto abandon = [&](Status failure) {
        for (const std::string& c : copies) ::unlink(c.c_str());
        ::unlink(journalPath.c_str());
        SyncDirectory(FolderPath(db));
        ::close(journal);
        CloseAll(locks);
        return failure;
    };
    const std::string head = "sauvegarde " + name + "\n";
    int werr =
        ::flock(journal, LOCK_EX) != 0 ? errno : WriteFull(journal, head.data(), head.size());
    if (werr == 0 && ::fdatasync(journal) != 0) werr = errno;
    if (werr != 0 || !SyncDirectory(FolderPath(db)))
        return abandon(Status::Fail("Impossible d'écrire " + Quoted(journalPath) + " : " +
                                    FrenchReason(werr != 0 ? werr : EIO)));

    std::string beforeName;
    if (Status saved = BackUp(db, &beforeName, false); !saved) return abandon(saved);
    // Every copy is made beside its place first; only then are the three renamed.
    std::string complete = "avant " + beforeName + "\n";
    for (std::size_t f = 0; f < 3; ++f) {
        const std::string copied = db + kFiles[f] + kCopySuffix;
        ::unlink(copied.c_str());
        if (Status done = CopyFileToNew(source + kFiles[f], copied, false); !done)
            return abandon(
                Status::Fail("Impossible de restaurer la sauvegarde : " + done.message()));
        copies.push_back(copied);
        struct stat cs {};
        if (::stat(copied.c_str(), &cs) != 0)
            return abandon(
                Status::Fail("Impossible de restaurer la sauvegarde : " + FrenchReason(errno)));
        complete += std::string(kFiles[f]) + " " + std::to_string(cs.st_size) + "\n";
    }
    complete += std::string(kJournalComplete) + "\n";
    werr = WriteFullAt(journal, complete.data(), complete.size(), static_cast<off_t>(head.size()));
    if (werr == 0 && ::fdatasync(journal) != 0) werr = errno;
    if (werr != 0)
        return abandon(Status::Fail("Impossible d'écrire " + Quoted(journalPath) + " : " +
                                    FrenchReason(werr)));
    for (std::size_t f = 0; f < 3; ++f) {
        if (::rename(copies[f].c_str(), (db + kFiles[f]).c_str()) != 0) {
            // The journal is complete: the next opening of the catalogue finishes the restore.
            const int err = errno;
            ::close(journal);
            CloseAll(locks);
            return Status::Fail("Impossible de restaurer " + Quoted(db + kFiles[f]) + " : " +
                                FrenchReason(err) +
                                ". La restauration sera reprise à la prochaine ouverture du "
                                "catalogue ; les fichiers d'avant sont dans la sauvegarde " +
                                Quoted(beforeName) + ".");
        }
    }
    SyncDirectory(FolderPath(db));
    ::unlink(journalPath.c_str());
    SyncDirectory(FolderPath(db));
    ::close(journal);
    CloseAll(locks);
    Rotate(root, {name, beforeName});
    if (backupBefore) *backupBefore = beforeName;
    return Status::Ok();
}

Status BackUpBeforeFirstChange(const std::string& fileName) {
    const std::string path = ToFsPath(fileName);
    const auto slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (std::find_if(std::begin(kFiles), std::end(kFiles),
                     [&](const char* f) { return base == f; }) == std::end(kFiles))
        return Status::Ok();  // not a catalogue file
    const std::string db = FolderOf(path);
    char resolved[PATH_MAX];
    const std::string resolvedKey = ::realpath(db.c_str(), resolved) ? std::string(resolved) : db;

    std::lock_guard<std::mutex> lock(gMutex);
    if (gBackedUp.count(resolvedKey)) return Status::Ok();
    bool nothingToLose = true;
    for (const char* f : kFiles) {
        struct stat st {};
        if (::stat((db + f).c_str(), &st) == 0 && st.st_size > 0) nothingToLose = false;
    }
    if (!nothingToLose) {
        if (Status st = BackUp(db, nullptr, true); !st)
            return Status::Fail("Le catalogue n'a pas été modifié, faute de sauvegarde. " +
                                st.message());
    }
    gBackedUp.insert(resolvedKey);
    return Status::Ok();
}

namespace detail {
void ForgetBackupsMadeForTesting() {
    std::lock_guard<std::mutex> lock(gMutex);
    gBackedUp.clear();
}
}  // namespace detail

}  // namespace zib

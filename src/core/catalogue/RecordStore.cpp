/*
 * Keeps fixed-size records in one catalogue file behind a single descriptor, record i starting at
 * byte i times the record size. The constructor cannot return a failure, so it leaves fd_ at -1
 * and the reason in openError_, which the writing calls and Sync hand back while the reads just
 * yield nothing. Single reads go through a read-ahead window, bulk reads bypass it, and each
 * change empties it. A change passes WritableNow, then the backup step, and only then touches the
 * file. WriteRecord and Truncate flush before returning; WritePart leaves that to a later Sync.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/catalogue/Backups.h"
#include "core/catalogue/RecordFile.h"
#include "core/text/Cp1252.h"
#include "core/util/Posix.h"

namespace zib::detail {

namespace {

// About 64 KiB of records are read at once when a walk needs the next one.
constexpr std::size_t kWindowBytes = 64 * 1024;

std::string Quoted(const std::string& cp1252Path) { return "« " + Cp1252ToUtf8(cp1252Path) + " »"; }

// Purely textual: "Pages.db" gives ".", "/Pages.db" gives "/" and "/data/Pages.db" gives "/data".
// The root needs its own case because cutting at slash 0 would leave an empty path.
std::string FolderOf(const std::string& fsPath) {
    auto slash = fsPath.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : fsPath.substr(0, slash);
}

// Null unless a test sets it. It runs after a change has succeeded, so a failed write never
// reaches it.
void (*gAfterWrite)() = nullptr;

// Why a path that exists is not a catalogue file, or "" for a regular file.
std::string NotARegularFile(const std::string& fileName, mode_t mode) {
    if (S_ISREG(mode)) return {};
    return "Le chemin " + Quoted(fileName) + " désigne " + KindOfFile(mode) +
           ", pas un fichier ordinaire : il ne peut pas servir de fichier du catalogue.";
}

}  // namespace

void SetAfterWriteHookForTesting(void (*hook)()) { gAfterWrite = hook; }

RecordStore::RecordStore(const std::string& fileName, std::size_t recordSize, Access access)
    : fileName_(fileName), recordSize_(recordSize), access_(access) {
    const std::string path = ToFsPath(fileName);
    // Whatever the path names, opening never waits: a named pipe without a writer or a
    // device would otherwise hold the program (O_NONBLOCK), and a terminal never becomes
    // the program's (O_NOCTTY). Anything but a regular file is refused before it is
    // opened, and again after (the path may have changed in between).
    struct stat st {};
    // A stat that fails for whatever reason counts as "not there"; open then decides and gives the
    // real reason. The flag also picks the wording of an open failure and tells whether the folder
    // needs syncing.
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed) {
        if (std::string why = NotARegularFile(fileName, st.st_mode); !why.empty()) {
            openError_ = std::move(why);
            return;
        }
    }
    const int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (access == Access::ReadOnly) {
        fd_ = ::open(path.c_str(), O_RDONLY | flags);
        if (fd_ < 0) {
            openError_ =
                "Impossible d'ouvrir le fichier " + Quoted(fileName) + " : " + FrenchReason(errno);
            return;
        }
    } else {
        // Opening for writing creates a missing file, which then simply holds zero records;
        // opening read-only reports it as an error instead.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | flags, 0644);
        if (fd_ < 0) {
            int err = errno;
            openError_ =
                (existed ? "Impossible d'ouvrir le fichier " : "Impossible de créer le fichier ") +
                Quoted(fileName) + " : " + FrenchReason(err);
            return;
        }
    }
    // The caller's message is fully built before this body runs, so the errno it quotes is not
    // disturbed by close. Resetting fd_ keeps the destructor from closing the same number twice.
    auto fail = [&](std::string reason) {
        openError_ = std::move(reason);
        ::close(fd_);
        fd_ = -1;
    };
    if (::fstat(fd_, &st) != 0) {
        fail("Impossible de lire la taille du fichier " + Quoted(fileName) + " : " +
             FrenchReason(errno));
        return;
    }
    if (std::string why = NotARegularFile(fileName, st.st_mode); !why.empty()) {
        fail(std::move(why));
        return;
    }
    // A regular file: reads and writes block as usual from here on.
    const int status = ::fcntl(fd_, F_GETFL);
    if (status < 0 || ::fcntl(fd_, F_SETFL, status & ~O_NONBLOCK) != 0) {
        fail("Impossible d'ouvrir le fichier " + Quoted(fileName) + " : " + FrenchReason(errno));
        return;
    }
    if (access == Access::ReadWrite) {
        // Only writers take this lock, so a second writer is turned away at once while read-only
        // stores can still open the file.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            fail(err == EWOULDBLOCK ? "Le fichier " + Quoted(fileName) +
                                          " est déjà ouvert en écriture par un autre programme."
                                    : "Impossible de verrouiller le fichier " + Quoted(fileName) +
                                          " : " + FrenchReason(err));
            return;
        }
        // A new file's name is an entry in its folder, which flushing the file's own data does not
        // cover.
        if (!existed) SyncDirectory(FolderOf(path));
    }
    // The count is a signed 32-bit number, and one more record must still be countable.
    const auto records = static_cast<std::uint64_t>(st.st_size) / recordSize_;
    if (records >= static_cast<std::uint64_t>(INT32_MAX)) {
        fail("Le fichier " + Quoted(fileName) + " compte trop d'enregistrements (" +
             std::to_string(records) + ").");
        return;
    }
    // The division drops an incomplete record at the end: 1300 bytes of 512-byte records count as
    // 2, and the last 276 bytes are ignored.
    initialCount_ = static_cast<std::int32_t>(records);
}

RecordStore::~RecordStore() {
    if (fd_ >= 0) ::close(fd_);  // closing also releases the lock
}

bool RecordStore::ReadRecord(std::int32_t index, std::uint8_t* out) {
    if (fd_ < 0 || index < 0) return false;
    // The window holds windowCount_ whole records starting at windowFirst_. A count of 0 makes
    // this test fail for every index, which is how the writing methods discard it.
    if (index >= windowFirst_ && index < windowFirst_ + windowCount_) {
        std::memcpy(out,
                    window_.data() + static_cast<std::size_t>(index - windowFirst_) * recordSize_,
                    recordSize_);
        return true;
    }
    // With 532-byte records this gives 65536 / 532 = 123 records. The minimum of 1 keeps a record
    // larger than the window readable.
    const std::size_t perWindow = std::max<std::size_t>(1, kWindowBytes / recordSize_);
    window_.resize(perWindow * recordSize_);
    const off_t offset = static_cast<off_t>(index) * static_cast<off_t>(recordSize_);
    const std::size_t got = ReadFullAt(fd_, window_.data(), window_.size(), offset);
    windowFirst_ = index;
    windowCount_ = static_cast<std::int32_t>(got / recordSize_);
    // No whole record at this place, as at the end of the file: `out` is left untouched. Near the
    // end a shorter window is normal and still serves the records it got.
    if (windowCount_ == 0) return false;
    std::memcpy(out, window_.data(), recordSize_);
    return true;
}

// Fills `out` directly, so it must have room for `count` records. The result can be smaller than
// `count` at the end of the file; bytes of an incomplete record may then follow the last one
// counted.
std::int32_t RecordStore::ReadRecords(std::int32_t first, std::int32_t count, std::uint8_t* out) {
    if (fd_ < 0 || first < 0 || count <= 0) return 0;
    const std::size_t bytes = static_cast<std::size_t>(count) * recordSize_;
    const off_t offset = static_cast<off_t>(first) * static_cast<off_t>(recordSize_);
    const std::size_t got = ReadFullAt(fd_, out, bytes, offset);
    return static_cast<std::int32_t>(got / recordSize_);
}

Status RecordStore::WriteFailure(int err) const {
    return Status::Fail("Impossible d'écrire dans le fichier " + Quoted(fileName_) + " : " +
                        FrenchReason(err));
}

// The checks run anew before each change, because the file can lose its name at any moment while
// it is open.
Status RecordStore::WritableNow() const {
    if (fd_ < 0) return Status::Fail(openError_);
    if (access_ == Access::ReadOnly)
        return Status::Fail("Le fichier " + Quoted(fileName_) + " est ouvert en lecture seule.");
    // A file removed (or replaced) since it was opened has no name left: what is written
    // into it would vanish when it is closed.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return WriteFailure(errno);
    if (st.st_nlink == 0)
        return Status::Fail("Le fichier " + Quoted(fileName_) +
                            " a été supprimé ou remplacé depuis son ouverture : rien n'y est "
                            "écrit, car ce serait perdu. Rouvrez le catalogue.");
    return Status::Ok();
}

Status RecordStore::WriteRecord(std::int32_t index, const std::uint8_t* data) {
    if (Status st = WritableNow(); !st) return st;
    // This comes before the first byte changes, so when it fails the file is still as it was.
    if (Status st = BackUpBeforeFirstChange(fileName_); !st) return st;
    // Emptied before the write rather than after it, so that a write failing halfway cannot leave
    // old bytes to be served.
    windowCount_ = 0;  // the read-ahead no longer matches the file
    const off_t offset = static_cast<off_t>(index) * static_cast<off_t>(recordSize_);
    if (const int err = WriteFullAt(fd_, data, recordSize_, offset); err != 0)
        return WriteFailure(err);
    if (::fdatasync(fd_) != 0) return WriteFailure(errno);
    if (gAfterWrite) gAfterWrite();
    return Status::Ok();
}

// Keeps the first `count` records: 3 records of 260 bytes leave 780 bytes. Flushing follows as in
// WriteRecord, since the new length must reach the disk too.
Status RecordStore::Truncate(std::int32_t count) {
    if (Status st = WritableNow(); !st) return st;
    if (Status st = BackUpBeforeFirstChange(fileName_); !st) return st;
    windowCount_ = 0;
    if (::ftruncate(fd_, static_cast<off_t>(count) * static_cast<off_t>(recordSize_)) != 0)
        return WriteFailure(errno);
    if (::fdatasync(fd_) != 0) return WriteFailure(errno);
    if (gAfterWrite) gAfterWrite();
    return Status::Ok();
}

// Changes some bytes inside one record and leaves its other fields alone. For Taille of record 2
// in Sons.db, the place is 2 * 532 + 524 = 1588. There is no flush here, so a caller can change
// many records and pay for one Sync.
Status RecordStore::WritePart(std::int32_t index, std::size_t offset, const std::uint8_t* data,
                              std::size_t size) {
    if (Status st = WritableNow(); !st) return st;
    if (Status st = BackUpBeforeFirstChange(fileName_); !st) return st;
    windowCount_ = 0;
    const off_t at =
        static_cast<off_t>(index) * static_cast<off_t>(recordSize_) + static_cast<off_t>(offset);
    if (const int err = WriteFullAt(fd_, data, size, at); err != 0) return WriteFailure(err);
    if (gAfterWrite) gAfterWrite();
    return Status::Ok();
}

// Until this succeeds, what WritePart wrote may be lost if the machine stops.
Status RecordStore::Sync() {
    if (fd_ < 0) return Status::Fail(openError_);
    if (::fdatasync(fd_) != 0) return WriteFailure(errno);
    return Status::Ok();
}

}  // namespace zib::detail

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string FolderOf(const std::string& fsPath) {
    auto slash = fsPath.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : fsPath.substr(0, slash);
}

void (*gAfterWrite)() = nullptr;

}  // namespace

void SetAfterWriteHookForTesting(void (*hook)()) { gAfterWrite = hook; }

RecordStore::RecordStore(const std::string& fileName, std::size_t recordSize, Access access)
    : fileName_(fileName), recordSize_(recordSize), access_(access) {
    const std::string path = ToFsPath(fileName);
    if (access == Access::ReadOnly) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            openError_ =
                "Impossible d'ouvrir le fichier " + Quoted(fileName) + " : " + ErrnoText(errno);
            return;
        }
    } else {
        struct stat st {};
        bool existed = ::stat(path.c_str(), &st) == 0;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            int err = errno;
            openError_ =
                (existed ? "Impossible d'ouvrir le fichier " : "Impossible de créer le fichier ") +
                Quoted(fileName) + " : " + ErrnoText(err);
            return;
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            int err = errno;
            ::close(fd_);
            fd_ = -1;
            openError_ = err == EWOULDBLOCK
                             ? "Le fichier " + Quoted(fileName) +
                                   " est déjà ouvert en écriture par un autre programme."
                             : "Impossible de verrouiller le fichier " + Quoted(fileName) + " : " +
                                   ErrnoText(err);
            return;
        }
        if (!existed) SyncDirectory(FolderOf(path));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        openError_ = "Impossible de lire la taille du fichier " + Quoted(fileName) + " : " +
                     ErrnoText(errno);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        openError_ = "Le chemin " + Quoted(fileName) + " ne désigne pas un fichier.";
        ::close(fd_);
        fd_ = -1;
        return;
    }
    initialCount_ = static_cast<std::int32_t>(static_cast<std::size_t>(st.st_size) / recordSize_);
}

RecordStore::~RecordStore() {
    if (fd_ >= 0) ::close(fd_);  // closing also releases the lock
}

bool RecordStore::ReadRecord(std::int32_t index, std::uint8_t* out) {
    if (fd_ < 0 || index < 0) return false;
    if (index >= windowFirst_ && index < windowFirst_ + windowCount_) {
        std::memcpy(out,
                    window_.data() + static_cast<std::size_t>(index - windowFirst_) * recordSize_,
                    recordSize_);
        return true;
    }
    const std::size_t perWindow = std::max<std::size_t>(1, kWindowBytes / recordSize_);
    window_.resize(perWindow * recordSize_);
    const off_t offset = static_cast<off_t>(index) * static_cast<off_t>(recordSize_);
    std::size_t got = 0;
    while (got < window_.size()) {
        ssize_t n = ::pread(fd_, window_.data() + got, window_.size() - got,
                            offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    windowFirst_ = index;
    windowCount_ = static_cast<std::int32_t>(got / recordSize_);
    if (windowCount_ == 0) return false;
    std::memcpy(out, window_.data(), recordSize_);
    return true;
}

std::int32_t RecordStore::ReadRecords(std::int32_t first, std::int32_t count, std::uint8_t* out) {
    if (fd_ < 0 || first < 0 || count <= 0) return 0;
    const std::size_t bytes = static_cast<std::size_t>(count) * recordSize_;
    const off_t offset = static_cast<off_t>(first) * static_cast<off_t>(recordSize_);
    std::size_t got = 0;
    while (got < bytes) {
        ssize_t n = ::pread(fd_, out + got, bytes - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int32_t>(got / recordSize_);
}

Status RecordStore::WriteFailure(int err) const {
    return Status::Fail("Impossible d'écrire dans le fichier " + Quoted(fileName_) + " : " +
                        ErrnoText(err));
}

Status RecordStore::WriteRecord(std::int32_t index, const std::uint8_t* data) {
    if (fd_ < 0) return Status::Fail(openError_);
    if (access_ == Access::ReadOnly)
        return Status::Fail("Le fichier " + Quoted(fileName_) + " est ouvert en lecture seule.");
    if (Status st = SauvegarderAvantPremiereModification(fileName_); !st) return st;
    windowCount_ = 0;  // the read-ahead no longer matches the file
    const off_t offset = static_cast<off_t>(index) * static_cast<off_t>(recordSize_);
    std::size_t done = 0;
    while (done < recordSize_) {
        ssize_t n =
            ::pwrite(fd_, data + done, recordSize_ - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return WriteFailure(n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    if (::fdatasync(fd_) != 0) return WriteFailure(errno);
    if (gAfterWrite) gAfterWrite();
    return Status::Ok();
}

Status RecordStore::Truncate(std::int32_t count) {
    if (fd_ < 0) return Status::Fail(openError_);
    if (access_ == Access::ReadOnly)
        return Status::Fail("Le fichier " + Quoted(fileName_) + " est ouvert en lecture seule.");
    if (Status st = SauvegarderAvantPremiereModification(fileName_); !st) return st;
    windowCount_ = 0;
    if (::ftruncate(fd_, static_cast<off_t>(count) * static_cast<off_t>(recordSize_)) != 0)
        return WriteFailure(errno);
    if (::fdatasync(fd_) != 0) return WriteFailure(errno);
    if (gAfterWrite) gAfterWrite();
    return Status::Ok();
}

}  // namespace zib::detail

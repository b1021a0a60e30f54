#include "core/generation/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>

#include "core/generation/LinkCheck.h"
#include "core/text/Cp1252.h"
#include "core/util/Posix.h"
#include "core/util/Threads.h"

namespace zib {

void TextWriter::PutInt(std::int64_t value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void TextWriter::MakeRoom(std::size_t size) {
    Spill();
    if (size > buffer_.size() - used_) buffer_.resize(std::max(2 * buffer_.size(), used_ + size));
}

bool TextWriter::PutFromFile(int fd, std::uint64_t offset, std::size_t length) {
    if (length == 0) return true;
    if (length > buffer_.size() - used_) MakeRoom(length);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, buffer_.data() + used_ + got, length - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    used_ += length;
    if (used_ >= kBlock) Spill();
    return true;
}

namespace {

std::atomic<unsigned> tempCounter{0};

// The temporary names: ".zibulons-<process>-<number>.tmp".
constexpr std::string_view kTempPrefix = ".zibulons-";
constexpr std::string_view kTempSuffix = ".tmp";
// The character reference of every byte from 0x80 on: "&#" + decimal code point + ";",
// at most 7 characters ("&#8364;"), kept in 8 so that one fixed-size copy writes it.
struct Reference {
    char text[8];
    std::uint8_t size;
};

const std::array<Reference, 128> kReferences = [] {
    std::array<Reference, 128> table{};
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        Reference& r = table[b - 0x80];
        const std::string text = "&#" +
                                 std::to_string(static_cast<unsigned long>(
                                     Cp1252CodePoint(static_cast<unsigned char>(b)))) +
                                 ";";
        std::memcpy(r.text, text.data(), text.size());
        r.size = static_cast<std::uint8_t>(text.size());
    }
    return table;
}();

constexpr std::size_t kLongestReference = sizeof(Reference::text);

}  // namespace

void TextWriter::PutWithReferences(std::string_view piece) {
    // Room for every byte as a reference, eight bytes each: the steps below write eight
    // bytes at once, and a byte read before gives at most seven, so no step writes past it.
    if (piece.size() > (buffer_.size() - used_) / kLongestReference)
        MakeRoom(piece.size() * kLongestReference);
    char* out = buffer_.data() + used_;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(piece.data());
    const unsigned char* const end = p + piece.size();
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    while (p < end) {
        if (std::endian::native == std::endian::little && end - p >= 8) {
            // Eight bytes copied as they are; only those before the first byte outside
            // ASCII are kept.
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            std::memcpy(out, &word, 8);
            const std::uint64_t high = word & kHighBits;
            const int ascii = high ? std::countr_zero(high) / 8 : 8;
            out += ascii;
            p += ascii;
            if (ascii == 8) continue;
        } else {  // the last bytes (or a big-endian machine): one at a time
            while (p < end && *p < 0x80) *out++ = static_cast<char>(*p++);
            if (p == end) break;
        }
        const Reference& r = kReferences[*p++ - 0x80];
        std::memcpy(out, r.text, kLongestReference);
        out += r.size;
    }
    used_ = static_cast<std::size_t>(out - buffer_.data());
    if (used_ >= kBlock) Spill();
}

OutputFile::OutputFile(const std::string& folder, const std::string& name, TextBuffer buffer)
    : TextWriter(std::move(buffer)), path_(folder + name) {
    if (buffer_.size() < kBlock + kBlock / 4) buffer_.resize(kBlock + kBlock / 4);
    // A page's name comes from the catalogue: it must stay a file of the HTML folder.
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        error_ = "nom de fichier incorrect";
        return;
    }
    // A short name of its own, so that a target name near the length limit still works;
    // it ends with neither ".html" nor ".wav", so no upload ever takes a stray one.
    const std::string base =
        ToFsPath(folder) + std::string(kTempPrefix) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = base + std::to_string(tempCounter++) + std::string(kTempSuffix);
        fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            tmpPath_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) break;
    }
    error_ = "impossible de créer le fichier : " + FrenchReason(errno);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !tmpPath_.empty()) ::unlink(tmpPath_.c_str());
}

void OutputFile::Fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason);
}

void OutputFile::ScanLinks(LinkScanner& scanner, std::string_view name) {
    links_ = &scanner;
    links_->BeginPage(name);
}

void OutputFile::Spill() {
    if (links_) links_->Feed(std::string_view(buffer_.data(), used_));
    spilled_ += used_;
    if (fd_ < 0 || !error_.empty()) {
        used_ = 0;
        return;
    }
    if (const int err = WriteFull(fd_, buffer_.data(), used_); err != 0)
        Fail("erreur d'écriture : " + FrenchReason(err));
    used_ = 0;
}

bool OutputFile::CopyFromFile(int fd, std::uint64_t offset, std::size_t length) {
    if (length == 0) return true;
    Spill();  // what comes before goes first, to the file and to the scanner
    // The scanner must stand between two tags for the bytes to be left out of its reading.
    if (fd_ < 0 || !error_.empty() || (links_ && !links_->BetweenTags())) return false;
    auto from = static_cast<off_t>(offset);
    std::size_t copied = 0;
    while (copied < length) {
        const ssize_t n = ::copy_file_range(fd, &from, fd_, nullptr, length - copied, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            copied += static_cast<std::size_t>(n);
            continue;
        }
        // Nothing copied (a system or file system without the call, say): the caller reads
        // the bytes instead. Stopped halfway: the file is not what it should be.
        if (copied == 0) return false;
        Fail("erreur d'écriture : " + FrenchReason(n < 0 ? errno : EIO));
        break;
    }
    spilled_ += length;
    return true;
}

int OutputFile::ReadBack() const {
    if (fd_ < 0 || !error_.empty()) return -1;
    return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

Status OutputFile::Commit() {
    Spill();
    if (fd_ >= 0) {
        if (::close(fd_) != 0) Fail("erreur d'écriture : " + FrenchReason(errno));
        fd_ = -1;
    }
    if (links_) {
        links_->EndPage();
        links_ = nullptr;
    }
    if (error_.empty() && keepExisting_) return CommitIfAbsent();
    if (error_.empty() && remover_ && Exchange()) return Status::Ok();
    if (error_.empty() && ::rename(tmpPath_.c_str(), ToFsPath(path_).c_str()) != 0)
        Fail("impossible de remplacer le fichier : " + FrenchReason(errno));
    if (!error_.empty()) return Status::Fail(error_);
    committed_ = true;
    return Status::Ok();
}

bool OutputFile::Exchange() {
    // Only a file (or a link) is exchanged: a folder of the target's name must make the
    // replacement fail, as a rename does.
    const std::string target = ToFsPath(path_);
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        return false;
#ifdef RENAME_EXCHANGE
    // After the exchange, the temporary name holds the old copy.
    if (::renameat2(AT_FDCWD, tmpPath_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        return false;  // not supported here: the rename does it
    remover_->Remove(std::move(tmpPath_));
    tmpPath_.clear();
    committed_ = true;
    return true;
#else
    return false;
#endif
}

OldCopyRemover::~OldCopyRemover() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    for (const std::string& path : paths_) ::unlink(path.c_str());  // no thread could start
}

void OldCopyRemover::Remove(std::string path) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        paths_.push_back(std::move(path));
        if (!thread_.joinable()) {
            try {
                thread_ = StartThreadAside([this] { Work(); });
            } catch (const std::system_error&) {
                // No thread: the destructor removes them.
            }
        }
    }
    wake_.notify_one();
}

void OldCopyRemover::Work() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
        wake_.wait(hold, [this] { return stop_ || !paths_.empty(); });
        if (paths_.empty()) return;  // stopped, nothing left
        std::vector<std::string> batch;
        batch.swap(paths_);
        hold.unlock();
        for (const std::string& path : batch) ::unlink(path.c_str());
        hold.lock();
    }
}

bool IsOutputTemporaryName(std::string_view name) {
    if (name.size() <= kTempPrefix.size() + kTempSuffix.size() || !name.starts_with(kTempPrefix) ||
        !name.ends_with(kTempSuffix))
        return false;
    const std::string_view middle =
        name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
    const std::size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == middle.size()) return false;
    for (std::size_t k = 0; k < middle.size(); ++k)
        if (k != dash && (middle[k] < '0' || middle[k] > '9')) return false;
    return true;
}

void RemoveLeftoverTemporaries(const std::string& folder) {
    const std::string fsFolder = ToFsPath(folder);
    DIR* dir = ::opendir(fsFolder.empty() ? "." : fsFolder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsOutputTemporaryName(entry->d_name)) continue;
        // Only files: a folder of that name is none of the program's.
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

FolderLock::FolderLock(const std::string& folder) : path_(ToFsPath(folder) + kGenerationLockName) {
    // The lock file is removed when a hold ends, so a lock taken on a file that was just
    // removed (or replaced) holds nothing: then the current file is tried again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd_ < 0) return;  // Unavailable
        struct stat held {};
        if (::fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode)) break;
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd_);
            fd_ = -1;
            if (err == EWOULDBLOCK) state_ = State::Busy;
            return;
        }
        struct stat named {};
        if (::stat(path_.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            state_ = State::Held;
            return;
        }
        ::close(fd_);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock() {
    if (fd_ < 0) return;
    // Removed while still held: whoever opened it meanwhile finds it gone and starts over.
    ::unlink(path_.c_str());
    ::close(fd_);
}

Status OutputFile::CommitIfAbsent() {
    // A second name for the complete file, which the system refuses when the target exists;
    // the temporary name then goes (the destructor removes it).
    const std::string target = ToFsPath(path_);
    if (::link(tmpPath_.c_str(), target.c_str()) == 0) return Status::Ok();
    const int err = errno;
    if (err == EEXIST) return Status::Ok();
    if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS) {
        // A file system without links: a check, then the rename.
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0) return Status::Ok();
        if (::rename(tmpPath_.c_str(), target.c_str()) == 0) {
            committed_ = true;
            return Status::Ok();
        }
    }
    return Status::Fail("impossible de créer le fichier : " + FrenchReason(errno));
}

}  // namespace zib

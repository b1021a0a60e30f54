/*
 * Wraps system calls for whole transfers, atomic file replacement and finding folders. The
 * transfer loops retry when a signal interrupts them and advance by what each call moved. The
 * sized readers return a count and report the errno value aside, since a short count alone does
 * not tell the end of the file from a failure. WriteFileAtomically builds on WriteFull and
 * SyncDirectory, and ConfigFolder falls back on HomeFolder.
 */
#include "core/util/Posix.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/util/Errors.h"

namespace zib {

int WriteFull(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno and would repeat forever, so it ends the loop as
        // ENOSPC.
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int WriteFullAt(int fd, const void* data, std::size_t size, off_t offset) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        p += n;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::size_t ReadFull(int fd, void* data, std::size_t size, int* error) {
    char* p = static_cast<char*>(data);
    std::size_t got = 0;
    if (error) *error = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && error) *error = errno;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::size_t ReadFullAt(int fd, void* data, std::size_t size, off_t offset, int* error) {
    char* p = static_cast<char*>(data);
    std::size_t got = 0;
    if (error) *error = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, p + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && error) *error = errno;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

int ReadToEnd(int fd, std::string& out, std::size_t limit) {
    char buf[65536];
    // What `out` already holds counts towards the limit, which is checked only between reads: from
    // empty with a limit of 10, `out` may end with up to 65536 bytes.
    while (out.size() <= limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return 0;
}

const char* KindOfFile(mode_t mode) {
    if (S_ISREG(mode)) return "un fichier ordinaire";
    if (S_ISDIR(mode)) return "un dossier";
    if (S_ISFIFO(mode)) return "un tube nommé";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "un périphérique";
    if (S_ISSOCK(mode)) return "une prise réseau (socket)";
    if (S_ISLNK(mode)) return "un lien symbolique";
    return "un objet spécial";
}

std::string CodeFolder() {
    Dl_info info{};
    // Looks up the loaded file that contains this function's own address.
    if (::dladdr(reinterpret_cast<void*>(&CodeFolder), &info) == 0 || !info.dli_fname) return {};
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SyncDirectory(const std::string& dirPath) {
    int fd = ::open(dirPath.empty() ? "." : dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
static std::string ParentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Status WriteFileAtomically(const std::string& path, const std::string& data, unsigned mode) {
    // In the same folder, because rename cannot move a file across file systems.
    std::string tmpl = path + ".tmpXXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return Status::Fail(FrenchReason(errno));
    // mkostemp creates the file for its owner alone; fchmod sets `mode` exactly, without the
    // umask.
    int err = ::fchmod(fd, mode) != 0 ? errno : 0;
    if (err == 0) err = WriteFull(fd, data.data(), data.size());
    // Flushed before the rename, or a crash could leave the new name on incomplete data.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    // Closes even after a failure, but keeps the first error.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmpl.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmpl.c_str());
        return Status::Fail(FrenchReason(err));
    }
    // The new file is already in place, so a failed flush here does not change the result.
    SyncDirectory(ParentOf(path));
    return Status::Ok();
}

// "/home/a//" gives "/home/a", and "/" gives an empty text, so that appending "/.config" never
// doubles the slash.
static std::string WithoutFinalSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

std::string HomeFolder() {
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') return WithoutFinalSlashes(h);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return WithoutFinalSlashes(pw->pw_dir);
    return "/tmp";
}

std::string ConfigFolder() {
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
        return WithoutFinalSlashes(x);
    }
    return HomeFolder() + "/.config";
}

}  // namespace zib

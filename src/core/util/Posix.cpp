#include "core/util/Posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/util/Errors.h"

namespace zib {

std::string ErrnoText(int err) { return FrenchReason(err); }

bool SyncDirectory(const std::string& dirPath) {
    int fd = ::open(dirPath.empty() ? "." : dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

static std::string ParentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool WriteFileAtomically(const std::string& path, const std::string& data, unsigned mode,
                         std::string& error) {
    std::string tmpl = path + ".tmpXXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    auto fail = [&](int err) {
        error = ErrnoText(err);
        ::close(fd);
        ::unlink(tmpl.c_str());
        return false;
    };
    if (::fchmod(fd, mode) != 0) return fail(errno);
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        error = ErrnoText(errno);
        ::unlink(tmpl.c_str());
        return false;
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        error = ErrnoText(errno);
        ::unlink(tmpl.c_str());
        return false;
    }
    SyncDirectory(ParentOf(path));
    return true;
}

}  // namespace zib

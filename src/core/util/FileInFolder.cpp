#include "core/util/FileInFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "core/util/Errors.h"
#include "core/util/Posix.h"

namespace zib {

namespace {

// The real path of `path` (links and ".." resolved), or "" when it has none.
std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Whether the real path `real` lies inside the real folder `base` (both known).
bool Inside(const std::string& real, const std::string& base) {
    if (real.empty() || base.empty()) return false;
    const std::string prefix = base.back() == '/' ? base : base + "/";
    return real.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

FileInFolder CheckFileInFolder(const std::string& folder, const std::string& name) {
    FileInFolder out;
    const std::string path = folder + name;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return out;
        out.state = FileInFolder::State::Refused;
        out.reason = "est illisible (" + FrenchReason(errno) + ")";
        return out;
    }
    struct stat target = link;
    if (S_ISLNK(link.st_mode)) {
        if (::stat(path.c_str(), &target) != 0) return out;  // a link to nothing
        // A link is followed only where it stays inside the folder.
        const std::string real = RealPath(path);
        if (!Inside(real, RealPath(folder))) {
            out.state = FileInFolder::State::Refused;
            out.reason = "est un lien symbolique qui mène hors du dossier (vers « " +
                         (real.empty() ? std::string("?") : real) + " »)";
            return out;
        }
    } else if (name.find('/') != std::string::npos) {
        // A folder on the way may itself be a link out.
        const std::string real = RealPath(path);
        if (!Inside(real, RealPath(folder))) {
            out.state = FileInFolder::State::Refused;
            out.reason = "se trouve hors du dossier (dans « " + real + " »)";
            return out;
        }
    }
    if (!S_ISREG(target.st_mode)) {
        out.state = FileInFolder::State::Refused;
        out.reason = std::string("n'est pas un fichier ordinaire : c'est ") +
                     KindOfFile(target.st_mode) +
                     (S_ISLNK(link.st_mode) ? " (par un lien symbolique)" : "");
        return out;
    }
    out.state = FileInFolder::State::Regular;
    out.size = target.st_size;
    return out;
}

}  // namespace zib

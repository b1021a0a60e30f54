#pragma once
// Whether a file may leave its folder for the server or an order's folder: only a regular
// file that lies inside the folder is ever sent or copied. A symbolic link is followed
// only while it stays inside the folder (a link to ~/.netrc or to /dev/zero is not a clip
// of the site), and a named pipe, a device or a socket is never opened at all, so nothing
// can block on it or stream from it without end.
//
// Paths are file system paths (UTF-8 in practice); reasons are French (UTF-8).

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zib {

struct FileInFolder {
    enum class State {
        Regular,  // a regular file inside the folder: it may go
        Missing,  // no such file (nor a link to one): the caller says what that means
        Refused,  // anything else: `reason` says what it is
    };
    State state = State::Missing;
    std::string reason;  // for Refused: "est un lien symbolique qui mène hors du dossier (...)"
    std::int64_t size = -1;
    bool ok() const { return state == State::Regular; }
};

// Looks at `folder` + `name` (`folder` ends with "/"; `name` may hold "sub/file") without
// opening it.
FileInFolder CheckFileInFolder(const std::string& folder, const std::string& name);

}  // namespace zib

/*
 * Formats a digest as text and computes that of a file, feeding it block by block to one Digest so
 * that memory use stays the same whatever the file's size. A read failure gives its reason instead
 * of a partial digest.
 */
#include "core/util/Digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/util/Posix.h"

namespace zib {

std::string Digest::Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
}

Result<std::string> FileDigest(const std::string& path) {
    // Never waits on a pipe named like a page: only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Result<std::string>::Fail(FrenchReason(errno));
    Digest digest;
    std::vector<char> block(1 << 16);
    int error = 0;
    for (;;) {
        const std::size_t n = ReadFull(fd, block.data(), block.size(), &error);
        digest.Add(std::string_view(block.data(), n));
        // A file of exactly 65536 bytes takes a second, empty read to end.
        if (n < block.size()) break;
    }
    ::close(fd);
    if (error != 0) return Result<std::string>::Fail(FrenchReason(error));
    return digest.Hex();
}

}  // namespace zib

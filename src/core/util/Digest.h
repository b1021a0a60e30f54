#pragma once
// A digest of some bytes, to tell whether a file changed since it was last seen: FNV-1a
// over 64 bits. It is no defence against someone who wants two files to look alike (the
// webmaster's own files are compared with what the program itself sent), only against
// the changes a site goes through.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/Status.h"

namespace zib {

class Digest {
public:
    void Add(std::string_view bytes) {
        for (unsigned char c : bytes) {
            hash_ ^= c;
            hash_ *= 1099511628211ull;
        }
    }
    // Sixteen lower-case hexadecimal digits.
    std::string Hex() const;

private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

// The digest of a file's bytes (a file system path), read in blocks; the French reason
// when it cannot be read.
Result<std::string> FileDigest(const std::string& path);

}  // namespace zib

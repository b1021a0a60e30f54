/*
 * Finds a block in two steps, from the author to a page and byte range, then from the page to its
 * open descriptor; AddPage fills both tables and CopyInto only reads them, until Close.
 */
#include "core/generation/OldBlocks.h"

#include <unistd.h>

#include "core/generation/OutputFile.h"

namespace zib {

OldBlocks::OldBlocks(std::size_t pages) : files_(pages, -1) {}

OldBlocks::~OldBlocks() { Close(); }

void OldBlocks::AddPage(std::size_t page, int fd, const std::vector<OldBlockSpan>& blocks) {
    if (page >= files_.size()) {
        // Ownership of the descriptor passes here even for a page out of range, so it would leak
        // if left open.
        if (fd >= 0) ::close(fd);
        return;
    }
    files_[page] = fd;
    // The authors of a page without a file keep page -1, so CopyInto returns false for them.
    if (fd < 0) return;
    for (const OldBlockSpan& b : blocks)
        if (b.author >= 0 && b.author < kMaxAuteurs)
            authors_[static_cast<std::size_t>(b.author)] = {static_cast<std::int32_t>(page),
                                                            b.begin, b.length};
}

bool OldBlocks::CopyInto(std::int32_t author, TextWriter& out) const {
    if (author < 0 || author >= kMaxAuteurs) return false;
    const Where& w = authors_[static_cast<std::size_t>(author)];
    if (w.page < 0) return false;
    const int fd = files_[static_cast<std::size_t>(w.page)];
    // Its links were scanned in the old page, which the run's link check takes first.
    return fd >= 0 && out.PutScannedFromFile(fd, w.begin, w.length);
}

void OldBlocks::Close() {
    for (int& fd : files_)
        if (fd >= 0) {
            ::close(fd);
            // Close may run again from the destructor: the -1 keeps it from closing a number the
            // system has since reused.
            fd = -1;
        }
}

}  // namespace zib

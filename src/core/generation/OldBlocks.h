#pragma once
// The archive page lists every author's block of old clips (DateMin to DateCoupure), the
// very bytes that the author's "-old.html" page shows: both are EcrireAuteur over the same
// window of the same model. Rather than make each block twice, the archive has the system
// copy it from the old page's file. OldBlocks holds, by author, where each block lies: the
// old pages fill it as they are written, the archive asks it, and writes the block itself
// where no copy can be had (an old page that could not be written, or read back).
//
// Each old page fills only the slots of its own authors and its own file, so old pages
// written at once need no lock; the archive asks once every old page is done.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/catalogue/Records.h"
#include "core/generation/PageWriters.h"

namespace zib {

class TextWriter;

class OldBlocks {
public:
    explicit OldBlocks(std::size_t pages);
    ~OldBlocks();
    OldBlocks(const OldBlocks&) = delete;
    OldBlocks& operator=(const OldBlocks&) = delete;

    // Old page `page` was written with these blocks; `fd` reads its file back and is
    // closed by this object (-1 when the page could not be written: its blocks are then
    // made again where they are asked for).
    void AddPage(std::size_t page, int fd, const std::vector<OldBlockSpan>& blocks);
    // Copies author `author`'s block into `out`; false, with nothing written, when no old
    // page holds it or it cannot be read back.
    bool CopyInto(std::int32_t author, TextWriter& out) const;
    // Closes the old pages' files (once the archive page is written).
    void Close();

private:
    struct Where {
        std::int32_t page = -1;
        std::uint64_t begin = 0;
        std::size_t length = 0;
    };
    std::array<Where, kMaxAuteurs> authors_{};
    std::vector<int> files_;  // by page, -1: none
};

}  // namespace zib

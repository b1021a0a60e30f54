#pragma once
// Dealing the blocks of a file to two readers at once, from both ends.
//
// The first reader takes the blocks from the first on, the second from the last one back,
// each the next block left when it is ready for one, until the two meet. Where one
// processor is slower than the other (on a shared machine one often is), the faster reader
// reads more blocks instead of waiting for the slower one at the end of a fixed half.

#include <cstdint>
#include <mutex>

namespace zib {

namespace detail {

// Test seam: called each time a reader asks for a block, with true for the reader from the
// end, so that a test can slow one reader down and see the other read nearly everything.
void SetBlockDealerHookForTesting(void (*hook)(bool fromEnd));

}  // namespace detail

class BlockDealer {
public:
    explicit BlockDealer(std::int32_t blocks) : back_(blocks > 0 ? blocks : 0) {}

    // The next block for the reader from the start (`fromEnd` false) or from the end; -1
    // once every block is taken.
    std::int32_t Take(bool fromEnd);

private:
    std::mutex mutex_;        // guards front_ and back_
    std::int32_t front_ = 0;  // the first block left
    std::int32_t back_;       // one past the last block left
};

}  // namespace zib

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/util/BigAllocator.h"

namespace {

using Big = std::vector<char, zib::BigAllocator<char>>;
constexpr std::size_t kMiB = std::size_t{1} << 20;

// Whether the page at `p` is mapped in this process (mincore refuses an unmapped one).
bool Mapped(const void* p) {
    const long page = ::sysconf(_SC_PAGESIZE);
    auto* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) /
                                          static_cast<std::uintptr_t>(page) *
                                          static_cast<std::uintptr_t>(page));
    unsigned char in = 0;
    return ::mincore(start, static_cast<std::size_t>(page), &in) == 0 || errno != ENOMEM;
}

// Without a keeper, a block given back is unmapped at once.
TEST(BigAllocator, BlocksGivenBackAreUnmappedWhenNothingKeepsThem) {
    const char* where = nullptr;
    {
        Big a(3 * kMiB);
        std::memset(a.data(), 1, a.size());
        where = a.data();
    }
    EXPECT_FALSE(Mapped(where));
}

// While a keeper lives, a block given back goes to the next block that fits in it (the
// smallest that does), with what was written there; a larger one is mapped anew. When
// the keeper goes, every block kept is unmapped, and a block handed out larger than asked
// is unmapped whole when it is given back.
TEST(BigAllocator, KeptBlocksAreHandedOutAgainTheSmallestThatFits) {
    const char* small = nullptr;
    const char* large = nullptr;
    const char* reused = nullptr;
    {
        const zib::KeepBigBlocks keep;
        {
            Big a(1 * kMiB), b(7 * kMiB);
            std::memset(a.data(), 'a', a.size());
            std::memset(b.data(), 'b', b.size());
            small = a.data();
            large = b.data();
        }
        EXPECT_TRUE(Mapped(small));
        EXPECT_TRUE(Mapped(large + 7 * kMiB - 1));
        {
            Big c(kMiB / 2);  // fits in both: the smaller one
            EXPECT_EQ(c.data(), small);
            EXPECT_EQ(c[0], 'a');
            Big d(9 * kMiB);  // fits in neither
            EXPECT_NE(d.data(), large);
        }
        Big e(3 * kMiB);  // the 8 MiB block (7 rounded up to whole huge pages)
        EXPECT_EQ(e.data(), large);
        reused = e.data();
        {
            const zib::KeepBigBlocks second;  // keepers count: the first still keeps
        }
        EXPECT_TRUE(Mapped(small));
        e = Big();  // back to the blocks kept
        EXPECT_TRUE(Mapped(reused + 7 * kMiB));
    }
    EXPECT_FALSE(Mapped(small));
    EXPECT_FALSE(Mapped(large));
    EXPECT_FALSE(Mapped(large + 7 * kMiB));

    // Lent larger than asked, given back after the keeper went: all of it goes.
    const char* lent = nullptr;
    Big f;
    {
        const zib::KeepBigBlocks keep;
        { Big g(6 * kMiB); }
        f.resize(kMiB);
        lent = f.data();
    }
    EXPECT_TRUE(Mapped(lent + 5 * kMiB));
    f = Big();
    EXPECT_FALSE(Mapped(lent));
    EXPECT_FALSE(Mapped(lent + 5 * kMiB));
}

}  // namespace

#include "core/util/HugePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zib {

void BackHeapWithHugePages(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (bytes < kHuge) return;
    const int size = bytes > (std::size_t{1} << 30) ? (1 << 30) : static_cast<int>(bytes);
    mallopt(M_MMAP_THRESHOLD, size);
    mallopt(M_TRIM_THRESHOLD, 2 * size);
    mallopt(M_TOP_PAD, size);
    const auto before = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    // One block makes the heap grow by `bytes` and the room for the pad; freed, it stays.
    // (Through a volatile pointer: a compiler may drop an allocation that nothing uses.)
    void* volatile block = std::malloc(static_cast<std::size_t>(size) / 2);
    std::free(block);
    const auto after = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const std::uintptr_t first = (before + kHuge - 1) / kHuge * kHuge;
    const std::uintptr_t last = after / kHuge * kHuge;
    if (before == static_cast<std::uintptr_t>(-1) || last <= first) return;
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)bytes;
#endif
}

}  // namespace zib

#pragma once
// An allocator for large arrays (the generation's entry per clip and texts, the blocks
// Sons.db is read into). A block of 64 KiB or more is mapped on its own, aligned on 2 MB
// and, unless `Huge` is false, marked for huge pages: a page fault costs tens of
// microseconds on a virtual machine, so one fault (and the zeroing of 2 MB) is cheaper
// than the sixteen or more small-page faults of such a block, and a walk that jumps all
// over a large array takes few address-translation misses. A block that is only filled
// from its start, a little at a time (an output buffer), is better without: a fresh huge
// page is taken from the system's free huge blocks, which a virtual machine's host may
// have taken back, and several threads faulting such pages at once were measured to wait
// up to 17 ms each for them, against 0.5 ms for the small pages of a 320 KiB buffer.
// Smaller blocks come from the ordinary heap. Pages are only used once written to, so
// reserving a generous block costs address space, not memory.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace zib {

namespace detail {

inline constexpr std::size_t kBigBlock = std::size_t{64} << 10;
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

inline std::size_t RoundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

// A block of its own: taken back from those kept (see KeepBigBlocks) when one is large
// enough, else mapped anew.
void* MapBig(std::size_t bytes, bool huge = true);
// Gives a block of MapBig back: kept while a KeepBigBlocks lives, else unmapped.
void UnmapBig(void* p, std::size_t bytes);

inline void* MapNew(std::size_t bytes, bool huge) {
    const std::size_t keep = RoundUp(bytes, kHugePage);
    const std::size_t len = keep + kHugePage;
    void* p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = RoundUp(start, kHugePage);
    if (aligned > start) ::munmap(p, aligned - start);
    const std::uintptr_t end = start + len;
    if (end > aligned + keep)
        ::munmap(reinterpret_cast<void*>(aligned + keep), end - (aligned + keep));
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    ::madvise(reinterpret_cast<void*>(aligned), keep, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

}  // namespace detail

// While one of these lives, the blocks of BigAllocator given back are kept, already backed
// by memory, and handed out again for the next blocks that fit in them (the smallest that
// does), instead of being unmapped and new ones mapped: a new block costs the system a
// page fault and zeroing per page, and a virtual machine's host may have to back it first
// (milliseconds per 2 MB, measured). The last one to go unmaps every block kept. For the
// steps of one job that free arrays while others are made (a generation run).
class KeepBigBlocks {
public:
    KeepBigBlocks();
    ~KeepBigBlocks();
    KeepBigBlocks(const KeepBigBlocks&) = delete;
    KeepBigBlocks& operator=(const KeepBigBlocks&) = delete;
};

template <class T, bool Huge = true>
struct BigAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = BigAllocator<U, Huge>;
    };
    BigAllocator() = default;
    template <class U>
    BigAllocator(const BigAllocator<U, Huge>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < detail::kBigBlock) return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(detail::MapBig(bytes, Huge));
    }
    void deallocate(T* p, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < detail::kBigBlock)
            ::operator delete(p);
        else
            detail::UnmapBig(p, bytes);
    }
    // Elements made without a value are left uninitialised (characters, indices): every
    // array of the run is written in full before it is read.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const BigAllocator<U, Huge>&) const {
        return true;
    }
};

}  // namespace zib
